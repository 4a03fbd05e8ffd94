// Composition as browsers show an animation: each frame is drawn over the
// screen the frame before left once its disposal is done (2 clears its
// rectangle to transparent, 3 and 4 bring back what was there before it,
// the rest keep it), with its transparent index showing that screen
// through, cut to the screen.
#include "playback/animation_play.h"

#include <cstring>

#include "core/canvas_copy.h"
#include "image/draw_rows.h"
#include "image/image_decoder.h"
#include "image/lzw_decoder.h"
#include "playback/animation_open.h"
#include "playback/animation_walk.h"

namespace pelkin {

namespace {

inline uint32_t *screenRow(const Animation *animation, uint32_t *screen, int32_t y) {
    return screen + static_cast<int64_t>(y) * animation->width;
}

void fillRect(const Animation *animation, uint32_t *screen, ScreenRect rect) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        std::memset(screenRow(animation, screen, y) + rect.left, 0, static_cast<size_t>(rect.width) * 4);
}

void copyRect(const Animation *animation, uint32_t *to, const uint32_t *from, ScreenRect rect) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const int64_t offset = static_cast<int64_t>(y) * animation->width + rect.left;
        std::memcpy(to + offset, from + offset, static_cast<size_t>(rect.width) * 4);
    }
}

ScreenRect unite(ScreenRect a, ScreenRect b) {
    if (a.width == 0) return b;
    if (b.width == 0) return a;
    const int32_t left = a.left < b.left ? a.left : b.left;
    const int32_t top = a.top < b.top ? a.top : b.top;
    const int32_t right = a.left + a.width > b.left + b.width ? a.left + a.width : b.left + b.width;
    const int32_t bottom = a.top + a.height > b.top + b.height ? a.top + a.height : b.top + b.height;
    return ScreenRect{left, top, right - left, bottom - top};
}

// Decodes frame `index` and draws it over the screen; first keeps what its
// rectangle covers when a later restore needs it. 1 when every pixel of
// its screen part came from its data.
int32_t drawFrame(Animation *animation, uint32_t *screen, int32_t index) {
    const AnimationFrame *frame = &animation->frames[index];
    const ScreenRect rect = visibleRect(animation, frame);
    if (rect.width == 0) return 1;
    if (disposalRestores(frame->disposal)) copyRect(animation, animation->saved, screen, rect);

    const int64_t needed = indicesToDraw(animation, frame);
    ByteSource *source = animation->decoder->source;
    seekTo(source, frame->dataOffset);
    // The indices are read only as far as they were stored, never from the
    // spare bytes.
    const ImageData data =
        decodeImageData(animation->decoder, animation->indices,
                        needed < animation->indexCapacity ? needed : animation->indexCapacity, kIndexBufferSpare);

    ConvertedColours colours{animation->globalColours};
    if (frame->tableEntries) {
        convertColours(source->data + frame->tableOffset, frame->tableEntries, animation->frameColours);
        colours.entries = animation->frameColours;
    }
    // The screen's rows are found by a multiply in size_t, which cannot
    // wrap (the screen's canvas fits the address space).
    const int64_t width = frame->width;
    const int32_t transparent = frame->transparent;
    const size_t screenWidth = static_cast<size_t>(animation->width);
    auto draw = [&](int32_t y, int64_t from, int32_t count, int32_t rows, size_t outStride) {
        uint32_t *out = screen + static_cast<size_t>(rect.top + y) * screenWidth + static_cast<size_t>(rect.left);
        const uint8_t *indices = animation->indices + from;
        if (transparent < 0)
            drawRows(colours, out, outStride, indices, static_cast<size_t>(width), count, rows);
        else
            drawRowsOver(colours, out, outStride, indices, static_cast<size_t>(width), count, rows,
                         static_cast<uint8_t>(transparent));
    };
    if (!frame->interlaced) {
        // The rows whose indices were all stored in one call, then the one
        // the data ended in, as far as it goes.
        const int64_t whole = data.stored / width;
        const int32_t rows = whole < rect.height ? static_cast<int32_t>(whole) : rect.height;
        if (rows > 0) draw(0, 0, rect.width, rows, screenWidth);
        const int64_t rest = data.stored - rows * width;
        if (rows < rect.height && rest > 0)
            draw(rows, rows * width, rest < rect.width ? static_cast<int32_t>(rest) : rect.width, 1, 0);
        return data.stored >= needed;
    }
    // Row by row in stream order: `from` is where the row's indices begin.
    int64_t from = 0;
    for (int32_t pass = 0; pass < 4; ++pass) {
        for (int32_t y = kInterlacePassStart[pass]; y < frame->height; y += kInterlacePassStep[pass], from += width) {
            const int64_t stored = data.stored - from;
            if (stored <= 0) return data.stored >= needed;
            if (y < rect.height) draw(y, from, stored < rect.width ? static_cast<int32_t>(stored) : rect.width, 1, 0);
        }
    }
    return data.stored >= needed;
}

// The disposal of the frame before `index`, done on the screen; returns
// the rectangle it changed.
ScreenRect disposeBefore(Animation *animation, uint32_t *screen, int32_t index) {
    const AnimationFrame *before = &animation->frames[index - 1];
    const ScreenRect rect = visibleRect(animation, before);
    if (disposalClears(before->disposal)) {
        fillRect(animation, screen, rect);
        return rect;
    }
    if (disposalRestores(before->disposal)) {
        copyRect(animation, screen, animation->saved, rect);
        return rect;
    }
    return ScreenRect{0, 0, 0, 0};
}

// A frame the walk took to cover the screen whose data fell short depends
// on what came before it after all.
// The first frame is a key either way: it falls back to an empty screen.
int32_t drawAndLearn(Animation *animation, uint32_t *screen, int32_t index) {
    const int32_t complete = drawFrame(animation, screen, index);
    if (!complete && animation->frames[index].key == kKeyCovers)
        animation->frames[index].key = index == 0 ? kKeyBlank : kKeyNone;
    return complete;
}

// Brings the screen to frame `target` from the nearest point that needs
// nothing before it: the frame shown now when it lies on the way, else the
// last key frame at or before the target.
int32_t composeUpTo(Animation *animation, uint32_t *screen, int32_t target) {
    for (;;) {
        int32_t key = target;
        while (animation->frames[key].key == kKeyNone) --key;  // frame 0 is always a key
        int32_t from;
        if (animation->shownFrame >= key && animation->shownFrame < target) {
            from = animation->shownFrame + 1;
        } else {
            const int32_t covers = animation->frames[key].key == kKeyCovers;
            if (!covers) fillRect(animation, screen, ScreenRect{0, 0, animation->width, animation->height});
            animation->shownFrame = -1;
            const int32_t complete = drawAndLearn(animation, screen, key);
            if (covers && !complete) continue;  // begin again from an earlier key
            if (key == target) return complete;
            from = key + 1;
        }
        int32_t complete = 1;
        for (int32_t i = from; i <= target; ++i) {
            disposeBefore(animation, screen, i);
            complete = drawAndLearn(animation, screen, i);
            animation->shownFrame = i;
        }
        return complete;
    }
}

void fillReport(const Animation *animation, int32_t index, ScreenRect dirty, int32_t complete, FrameReport *report) {
    const AnimationFrame *frame = &animation->frames[index];
    report->index = index;
    report->delayMs = frame->delay * 10;
    report->disposal = frame->disposal;
    report->dirty = dirty;
    report->complete = complete;
}

}  // namespace

int32_t readAnimationFrame(Animation *animation, uint32_t *pixels, FrameReport *report) {
    const int32_t target = animation->nextFrame;
    if (target >= animation->frameCount) return 0;
    const bool keep = (animation->flags & kKeepFrameBuffer) != 0;
    // Without a canvas (a single frame, whole writes) the frame is composed
    // in the caller's pixels, and nothing of it is known at the next read.
    const bool direct = !keep && !animation->canvas;
    if (direct) animation->shownFrame = -1;
    uint32_t *screen = keep || direct ? pixels : animation->canvas;
    const ScreenRect whole = {0, 0, animation->width, animation->height};
    ScreenRect dirty = whole;
    int32_t complete;
    // A frame that covers the screen, before one that covers it too (or at
    // the end), needs nothing of the canvas and leaves nothing the next
    // frame needs: drawn straight into the pixels, it costs no copy, which
    // is what a full-frame animation is made of. Should its data fall short
    // it is no key any more, and is composed as any other frame.
    if (!keep && !direct && animation->frames[target].key == kKeyCovers &&
        (target + 1 == animation->frameCount || animation->frames[target + 1].key == kKeyCovers)) {
        // The canvas keeps the frame it held, which later reads may still
        // start from.
        complete = drawAndLearn(animation, pixels, target);
        if (complete) {
            animation->nextFrame = target + 1;
            animation->restart = 0;
            fillReport(animation, target, whole, complete, report);
            return 1;
        }
    }
    if (animation->restart && animation->shownFrame == target) {
        complete = animation->shownComplete;
    } else if (!animation->restart && animation->shownFrame == target - 1) {
        dirty = disposeBefore(animation, screen, target);
        complete = drawAndLearn(animation, screen, target);
        dirty = unite(dirty, visibleRect(animation, &animation->frames[target]));
    } else {
        complete = composeUpTo(animation, screen, target);
    }
    if (!keep && !direct)
        copyCanvas(pixels, screen, static_cast<size_t>(static_cast<int64_t>(animation->width) * animation->height) * 4);
    animation->shownFrame = direct ? -1 : target;
    animation->shownComplete = complete;
    animation->nextFrame = target + 1;
    animation->restart = 0;

    fillReport(animation, target, dirty, complete, report);
    return 1;
}

int32_t seekAnimation(Animation *animation, int32_t index) {
    if (index < 0 || index >= animation->frameCount) return 0;
    animation->nextFrame = index;
    animation->restart = 1;
    return 1;
}

}  // namespace pelkin
