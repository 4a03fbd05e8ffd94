// Bytes from the fuzzer go through the library and through the plain
// reference side by side (tests/reference/differential.h compares every
// result a caller can see, after every call). Any difference aborts, so
// the fuzzer keeps the input.
//
// The reference spells out every string, stored or dropped, so hostile LZW
// data costs it up to 4096 steps a code where the library pays one; it
// gives up after a budget of walked indices (the run then compares the
// frames before), so one input stays well inside the stage's timeout: 2^22
// indices take the instrumented reference about half a second.
//
// The seeks come from the input's last two bytes, so the fuzzer steers
// them along with the stream: frame indices -2 to 13, below, inside and
// past the list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "differential.h"
#include "stream/frame_scan.h"

namespace {

// The frame scan with each of its searches against the byte-by-byte
// reference on the raw input (the canvas size from its screen descriptor
// bytes, as the open rounds it): count, offsets, delay, end position; from
// `start` (past the header the SIMD search begins with the bytes before its
// first aligned block).
void compareScans(const uint8_t *data, size_t size, int32_t start) {
    if (size > static_cast<size_t>(INT32_MAX)) return;
    const int32_t width = size > 7 ? (data[6] | data[7] << 8) : 0;
    const int32_t height = size > 9 ? (data[8] | data[9] << 8) : 0;
    pelkin::Decoder plain = {};
    int32_t plainEnd = 0;
    for (int32_t search : {-1, int32_t(pelkin::kScanPlain), int32_t(pelkin::kScanSse2), int32_t(pelkin::kScanAvx2)}) {
        pelkin::Decoder d = {};
        pelkin::ByteSource source = {data, pelkin::kSourceMemory, static_cast<int32_t>(size), start};
        d.canvasWidth = (width + 1) / 2 * 2;
        d.canvasHeight = (height + 1) / 2 * 2;
        if (search < 0) {
            pelkin::reference::referenceScanFrames(&d, &source);
            plain = d;
            plainEnd = source.position;
            continue;
        }
        pelkin::scanFramesUsing(&d, &source, search);
        if (d.frameCount != plain.frameCount || d.delay != plain.delay || source.position != plainEnd ||
            std::memcmp(d.frameOffsets, plain.frameOffsets, sizeof(int32_t) * static_cast<size_t>(d.frameCount))) {
            std::fprintf(stderr, "frame scan, search %d from %d, differs from the reference\n", search, start);
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    compareScans(data, size, 0);
    compareScans(data, size, 13);  // where a header without a colour table ends
    std::vector<int32_t> seeks;
    if (size >= 2) {
        seeks.push_back(static_cast<int32_t>(data[size - 1] & 15) - 2);
        seeks.push_back(static_cast<int32_t>(data[size - 2] & 15) - 2);
    }
    differential::Limits limits;
    limits.maxCanvasPixels = int64_t(1) << 18;
    limits.pixelBudget = int64_t(1) << 21;
    limits.walkBudget = int64_t(1) << 22;
    std::string failure = differential::compare(data, size, seeks, limits);
    if (!failure.empty()) {
        std::fprintf(stderr, "fast path and reference differ: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
