// One stream run through the library (by its exports) and through the
// plain reference (on a Decoder of its own), step by step, comparing
// everything a caller can see and the state the next step depends on:
// open result and out-parameters, the frame list, every frame, the frame
// counter, the stream position after each call, indexBuffer, the frame
// geometry and transparency, previousCanvas and the local colour table.
//
// Shared by the differential test and the differential fuzz target, so
// both compare exactly the same things.
#ifndef PELKIN_REFERENCE_DIFFERENTIAL_H
#define PELKIN_REFERENCE_DIFFERENTIAL_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "guarded_frame.h"
#include "pelkin.h"
#include "reference_decoder.h"
#include "image/compose.h"
#include "image/image_decoder.h"
#include "stream/frame_walker.h"
#include "stream/frame_seek.h"

namespace differential {

struct Limits {
    int64_t maxCanvasPixels = int64_t(1) << 22;  // larger screens are skipped
    int64_t pixelBudget = int64_t(1) << 24;      // canvas words composed per run
    int32_t extraReads = 2;                      // reads past the listed frames
    // Indices the reference may walk per run (setWalkBudget); a run that
    // spends it stops and counts as skipped.
    int64_t walkBudget = INT64_MAX;
};

// What a run did, for tests that want to know the comparison had substance.
struct Summary {
    bool opened = false;
    bool skipped = false;
    int32_t framesCompared = 0;
};

namespace detail {

inline std::string describe(const char *what, int32_t step, int64_t fast, int64_t plain) {
    char text[160];
    std::snprintf(text, sizeof text, "%s differs at step %d: fast %lld, reference %lld", what, step,
                  static_cast<long long>(fast), static_cast<long long>(plain));
    return text;
}

template <typename T>
int64_t firstDifference(const T *a, const T *b, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        if (a[i] != b[i]) return i;
    return -1;
}

inline std::string compareState(const pelkin::Decoder *fast, const pelkin::Decoder *plain,
                                int32_t step) {
#define PELKIN_SAME(field) \
    if (fast->field != plain->field) return describe(#field, step, fast->field, plain->field)
    PELKIN_SAME(source->position);
    PELKIN_SAME(framePosition);
    PELKIN_SAME(frameLeft);
    PELKIN_SAME(frameTop);
    PELKIN_SAME(frameWidth);
    PELKIN_SAME(frameHeight);
    PELKIN_SAME(hasLocalColourTable);
    PELKIN_SAME(interlaced);
    PELKIN_SAME(transparentEnabled);
    PELKIN_SAME(transparentIndex);
#undef PELKIN_SAME
    const int64_t pixels = pelkin::canvasPixels(fast);
    // Where the last image left the cursor (null before the first image):
    // never past the buffer.
    const int64_t fastCursor = fast->writeCursor ? fast->writeCursor - fast->indexBuffer : -1;
    const int64_t plainCursor = plain->writeCursor ? plain->writeCursor - plain->indexBuffer : -1;
    if (fastCursor != plainCursor || fastCursor > pixels)
        return describe("writeCursor offset", step, fastCursor, plainCursor);
    int64_t at = firstDifference(fast->indexBuffer, plain->indexBuffer, pixels);
    if (at >= 0) return describe("indexBuffer at offset", step, at, plain->indexBuffer[at]);
    // The library writes previousCanvas only when a placed image needs it;
    // what it stands for must be the reference's words at every step.
    std::vector<uint32_t> previous(static_cast<size_t>(pixels) + 1);
    pelkin::copyPreviousFrame(fast, previous.data());
    at = firstDifference(previous.data(), plain->previousCanvas, pixels);
    if (at >= 0) return describe("previousCanvas at word", step, at, plain->previousCanvas[at]);
    if (!fast->localColourTable != !plain->localColourTable)
        return describe("localColourTable allocated", step, !!fast->localColourTable,
                        !!plain->localColourTable);
    if (fast->localColourTable) {
        at = firstDifference(fast->localColourTable->entries, plain->localColourTable->entries,
                             pelkin::kColourTableEntries);
        if (at >= 0) return describe("localColourTable entry", step, at, 0);
    }
    return std::string();
}

inline int32_t readU16At(const uint8_t *data, size_t size, size_t offset) {
    if (offset + 1 >= size) return -1;
    return data[offset] | (data[offset + 1] << 8);
}

}  // namespace detail

// Empty when both agree on everything; otherwise what differed first.
// `seeks` are frame indices sought to (and read once each) after the reads.
inline std::string compare(const uint8_t *data, size_t size, const std::vector<int32_t> &seeks,
                           const Limits &limits = Limits(), Summary *summary = nullptr) {
    using namespace pelkin;
    Summary local;
    if (!summary) summary = &local;
    *summary = Summary();
    if (size > static_cast<size_t>(INT32_MAX)) return std::string();
    // A screen too big to compose quickly is not worth comparing; an
    // unreadable one the open refuses anyway.
    int32_t width = detail::readU16At(data, size, 6);
    int32_t height = detail::readU16At(data, size, 8);
    if (width >= 0 && height >= 0 &&
        static_cast<int64_t>(width + 1) * (height + 1) > limits.maxCanvasPixels) {
        summary->skipped = true;
        return std::string();
    }

    const uint8_t *bytes = size ? data : reinterpret_cast<const uint8_t *>("");
    int32_t outFrames = -7, outDelay = -7, outWidth = -7, outHeight = -7;
    MorvanePelkinHandle handle = MorvanePelkinOpenByBuffer(
        bytes, static_cast<int32_t>(size), &outFrames, &outDelay, &outWidth, &outHeight);
    Decoder *plain = createDecoder();
    if (!plain) {
        if (handle) MorvanePelkinClose(handle);
        return std::string();
    }
    int32_t plainOpened = reference::referenceOpenStream(plain, bytes, static_cast<int32_t>(size));
    reference::setWalkBudget(limits.walkBudget);
    std::string failure;
    if ((handle != nullptr) != (plainOpened != 0)) {
        failure = detail::describe("open result", 0, handle != nullptr, plainOpened);
    } else if (handle) {
        summary->opened = true;
        Decoder *fast = reinterpret_cast<Decoder *>(handle);
        if (outFrames != plain->frameCount)
            failure = detail::describe("frame count", 0, outFrames, plain->frameCount);
        else if (outDelay != plain->delay * 10)
            failure = detail::describe("delay", 0, outDelay, plain->delay * 10);
        else if (outWidth != plain->canvasWidth || outHeight != plain->canvasHeight)
            failure = detail::describe("canvas width", 0, outWidth, plain->canvasWidth);
        else {
            int64_t at = detail::firstDifference(fast->frameOffsets, plain->frameOffsets,
                                                 static_cast<int64_t>(outFrames));
            if (at >= 0) failure = detail::describe("frame offset", 0, at, plain->frameOffsets[at]);
        }
        if (failure.empty()) failure = detail::compareState(fast, plain, 0);

        const int64_t pixels = canvasPixels(plain);
        pelkin_test::GuardedFrame fastFrame(static_cast<size_t>(pixels));
        pelkin_test::GuardedFrame plainFrame(static_cast<size_t>(pixels));
        int32_t reads = (outFrames > 1 ? outFrames : 1) + limits.extraReads;
        int32_t steps = reads + static_cast<int32_t>(seeks.size());
        int64_t budget = limits.pixelBudget;
        for (int32_t step = 1; failure.empty() && step <= steps && budget > 0; ++step) {
            if (step > reads) {
                int32_t target = seeks[static_cast<size_t>(step - reads - 1)];
                MorvanePelkinSetPositon(handle, target);
                seekFrame(plain, target);
            }
            fastFrame.poison();
            plainFrame.poison();
            int32_t fastResult = MorvanePelkinReadFrame(handle, fastFrame.data());
            int32_t plainResult = reference::referenceComposeFrame(plain, plainFrame.data());
            if (reference::walkBudgetExhausted()) {
                summary->skipped = true;
                break;
            }
            if (fastResult != plainResult) {
                failure = detail::describe("read result", step, fastResult, plainResult);
                break;
            }
            int64_t at = detail::firstDifference(fastFrame.data(), plainFrame.data(), pixels);
            if (at >= 0) {
                failure = detail::describe("frame word", step, at, plainFrame.data()[at]);
                break;
            }
            if (!fastFrame.guardsIntact() || !plainFrame.guardsIntact()) {
                failure = detail::describe("guards intact", step, fastFrame.guardsIntact(),
                                           plainFrame.guardsIntact());
                break;
            }
            failure = detail::compareState(fast, plain, step);
            ++summary->framesCompared;
            budget -= pixels + 1;
        }
        MorvanePelkinClose(handle);
    }
    releaseDecoder(plain);
    return failure;
}

}  // namespace differential

#endif
