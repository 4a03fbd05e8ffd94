#include "playback/animation_walk.h"

#include <cstring>

#include "core/memory.h"

namespace pelkin {

namespace {

// A bounded cursor over the stream for the walk: every read checks what is
// left first, in 64 bits, so no offset the stream holds can wrap.
struct Cursor {
    const uint8_t *data;
    int64_t size;
    int64_t position;
    bool has(int64_t count) const { return count >= 0 && size - position >= count; }
    uint8_t byte() { return data[position++]; }
    int32_t u16() {
        int32_t value = data[position] | data[position + 1] << 8;
        position += 2;
        return value;
    }
};

// A Graphic Control Extension waiting for its image.
struct Control {
    int32_t delay;
    int32_t transparent;
    uint8_t disposal;
};

const Control kNoControl = {0, -1, 0};

// The next sub-block of a chain, from its size byte: its size (0 for the
// terminator) with the cursor on its first byte, or -1 when the stream
// ends inside it (the cursor is then at the end).
int32_t nextSubBlock(Cursor &cursor) {
    if (!cursor.has(1)) return -1;
    const int32_t count = cursor.byte();
    if (!cursor.has(count)) {
        cursor.position = cursor.size;
        return -1;
    }
    return count;
}

// Skips a chain of sub-blocks from its first size byte; false when the
// stream ends inside it.
bool skipChain(Cursor &cursor) {
    for (;;) {
        const int32_t count = nextSubBlock(cursor);
        if (count <= 0) return count == 0;
        cursor.position += count;
    }
}

//  21 F9 | 04 | packed | delay:u16 | index | 00
//  packed: bits 2-4 disposal, bit 0 transparent index given.
//  A first sub-block shorter than 4 bytes says nothing: the extension is
//  passed over and the image keeps the defaults.
bool readControl(Cursor &cursor, Control *control) {
    if (cursor.has(1) && cursor.data[cursor.position] >= 4 && cursor.has(5)) {
        const uint8_t *block = cursor.data + cursor.position + 1;
        control->disposal = static_cast<uint8_t>((block[0] >> 2) & 7);
        control->delay = block[1] | block[2] << 8;
        control->transparent = (block[0] & 1) ? block[3] : -1;
    }
    return skipChain(cursor);
}

//  21 FF | 0B | "NETSCAPE2.0" or "ANIMEXTS1.0" | 03 | 01 | loops:u16 | 00
//  loops 0 is forever. Other sub-blocks of the extension (buffering hints)
//  are passed over; of several such extensions the last one counts.
bool readApplication(Cursor &cursor, int32_t *loopCount) {
    if (cursor.has(12) && cursor.data[cursor.position] == 11) {
        const char *name = reinterpret_cast<const char *>(cursor.data + cursor.position + 1);
        if (std::memcmp(name, "NETSCAPE2.0", 11) == 0 || std::memcmp(name, "ANIMEXTS1.0", 11) == 0) {
            cursor.position += 12;
            for (;;) {
                const int32_t count = nextSubBlock(cursor);
                if (count <= 0) return count == 0;
                if (count >= 3 && cursor.data[cursor.position] == 1) {
                    int32_t loops = cursor.data[cursor.position + 1] | cursor.data[cursor.position + 2] << 8;
                    *loopCount = loops == 0 ? -1 : loops;
                }
                cursor.position += count;
            }
        }
    }
    return skipChain(cursor);
}

bool growFrames(Animation *animation, int32_t *capacity) {
    int32_t grown = *capacity < 16 ? 16 : *capacity;
    // The stream is under 2^31 bytes and a frame takes at least 12 of them,
    // so the count stays far from the int32 limit; doubling is checked anyway.
    if (grown > INT32_MAX / 2) return false;
    grown *= 2;
    AnimationFrame *frames = static_cast<AnimationFrame *>(
        allocateUninitialised(static_cast<size_t>(grown) * sizeof(AnimationFrame)));
    if (!frames) return false;
    if (animation->frames) {
        std::memcpy(frames, animation->frames, static_cast<size_t>(animation->frameCount) * sizeof(AnimationFrame));
        releaseMemory(animation->frames);
    }
    animation->frames = frames;
    *capacity = grown;
    return true;
}

bool coversScreen(const Animation *animation, const AnimationFrame *frame) {
    return frame->left == 0 && frame->top == 0 && frame->width >= animation->width &&
           frame->height >= animation->height;
}

// Blank: nothing shows before it (the first frame; after a frame that
// clears the whole screen; after a frame that restores to an empty screen).
// Covers: every pixel opaque, whatever came before, and nothing kept of
// the screen before it for a later restore.
// The first frame is a key of one kind or the other; when it covers the
// screen, the screen need not be cleared before it is drawn.
uint8_t keyOf(const Animation *animation, int32_t index) {
    const AnimationFrame *frame = &animation->frames[index];
    const bool covers = coversScreen(animation, frame) && frame->transparent < 0 &&
                        !disposalRestores(frame->disposal) && !frame->cut;
    if (index == 0) return covers ? kKeyCovers : kKeyBlank;
    const AnimationFrame *before = frame - 1;
    if (disposalClears(before->disposal) && coversScreen(animation, before)) return kKeyBlank;
    if (disposalRestores(before->disposal) && before->key == kKeyBlank) return kKeyBlank;
    return covers ? kKeyCovers : kKeyNone;
}

}  // namespace

ScreenRect visibleRect(const Animation *animation, const AnimationFrame *frame) {
    ScreenRect rect = {frame->left, frame->top, 0, 0};
    if (frame->left < animation->width && frame->top < animation->height) {
        rect.width = animation->width - frame->left < frame->width ? animation->width - frame->left : frame->width;
        rect.height = animation->height - frame->top < frame->height ? animation->height - frame->top : frame->height;
    }
    if (rect.width == 0 || rect.height == 0) rect = ScreenRect{0, 0, 0, 0};
    return rect;
}

// Row y of an interlaced image of `height` rows comes as row number
// streamRow(y) of its data: rows 0, 8, 16..; then 4, 12..; 2, 6..; 1, 3..
static int64_t streamRow(int32_t y, int32_t height) {
    const int64_t first = (height + 7) / 8, second = (height + 3) / 8, third = (height + 1) / 4;
    if (y % 8 == 0) return y / 8;
    if (y % 8 == 4) return first + y / 8;
    if (y % 4 == 2) return first + second + y / 4;
    return first + second + third + y / 2;
}

int64_t indicesToDraw(const Animation *animation, const AnimationFrame *frame) {
    const ScreenRect rect = visibleRect(animation, frame);
    if (rect.width == 0) return 0;
    int64_t lastRow = rect.height - 1;
    if (frame->interlaced) {
        // The rows of the screen part that come last in the data are among
        // its last eight, one of each pass.
        lastRow = 0;
        for (int32_t y = rect.height > 8 ? rect.height - 8 : 0; y < rect.height; ++y) {
            int64_t row = streamRow(y, frame->height);
            if (row > lastRow) lastRow = row;
        }
    }
    return lastRow * frame->width + rect.width;
}

//  An image:   2C | left:u16 | top:u16 | width:u16 | height:u16 | packed |
//              local table (3 << (packed & 7) + 1 bytes if bit 7) |
//              minimum code size | sub-blocks ... | 00
//  A frame is listed once its image data has begun: the minimum code size,
//  the first size byte and a byte after it; a stream cut before that has no
//  frame there, unless the image has no pixels (below). After the last frame the walk stops at the trailer, at the end of
//  the data, or at a byte that begins no block, as browsers stop there.
WalkResult walkBlocks(Animation *animation, const uint8_t *data, int32_t size, int32_t start) {
    WalkResult result = {kOpenOk, 0, 0};
    Cursor cursor = {data, size, start};
    Control control = kNoControl;
    int32_t capacity = 0;
    animation->truncated = 1;
    for (;;) {
        if (!cursor.has(1)) break;
        const uint8_t introducer = cursor.byte();
        if (introducer == 0x3B) {
            animation->truncated = 0;
            break;
        }
        if (introducer == 0x21) {
            if (!cursor.has(1)) break;
            const uint8_t label = cursor.byte();
            bool whole;
            if (label == 0xF9)
                whole = readControl(cursor, &control);
            else if (label == 0xFF)
                whole = readApplication(cursor, &animation->loopCount);
            else
                whole = skipChain(cursor);
            if (!whole) break;
            continue;
        }
        if (introducer != 0x2C) break;
        if (!cursor.has(9)) break;
        AnimationFrame frame;
        frame.key = kKeyNone;
        frame.left = cursor.u16();
        frame.top = cursor.u16();
        frame.width = cursor.u16();
        frame.height = cursor.u16();
        const uint8_t packed = cursor.byte();
        frame.interlaced = (packed & 0x40) ? 1 : 0;
        frame.tableEntries = (packed & 0x80) ? 2 << (packed & 7) : 0;
        frame.tableOffset = static_cast<int32_t>(cursor.position);
        frame.cut = 0;
        // An image of no pixels shows nothing whatever its table and data
        // hold, so it is a frame as soon as its descriptor is whole, as
        // browsers show it; the walk goes on only if its blocks are whole.
        const bool empty = frame.width == 0 || frame.height == 0;
        if (!cursor.has(3 * frame.tableEntries)) {
            if (!empty) break;
            cursor.position = cursor.size;
            frame.cut = 1;
        } else {
            cursor.position += 3 * frame.tableEntries;
        }
        frame.dataOffset = static_cast<int32_t>(cursor.position);
        if (frame.cut || (empty && (!cursor.has(1) || cursor.data[cursor.position] == 0x3B))) {
            // listed without data; the trailer, if there, is read next
        } else {
            if (!cursor.has(3)) break;
            cursor.position += 1;
            frame.cut = skipChain(cursor) ? 0 : 1;
        }
        frame.delay = control.delay;
        frame.transparent = control.transparent;
        frame.disposal = control.disposal;
        control = kNoControl;
        if (animation->frameCount == capacity && !growFrames(animation, &capacity)) {
            result.error = kOpenOutOfMemory;
            return result;
        }
        animation->frames[animation->frameCount] = frame;
        animation->frames[animation->frameCount].key = keyOf(animation, animation->frameCount);
        const int64_t needed = indicesToDraw(animation, &frame);
        if (needed > result.largestImageData) result.largestImageData = needed;
        if (disposalRestores(frame.disposal)) result.needsSaved = 1;
        ++animation->frameCount;
        if (frame.cut) break;
    }
    if (animation->frameCount == 0) result.error = kOpenNoImage;
    return result;
}

}  // namespace pelkin
