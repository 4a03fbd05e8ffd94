#include "playback/animation_open.h"

#include "core/canvas_buffers.h"
#include "core/memory.h"
#include "core/platform_file.h"
#include "playback/animation_walk.h"

namespace pelkin {

namespace {

Animation *fail(Animation *animation, int32_t code, int32_t *error) {
    releaseAnimation(animation);
    *error = code;
    return nullptr;
}

// The index buffer's bytes: its capacity, then the spare bytes the LZW
// decoder's word moves may write past the last index (decodeImageData).
uint64_t indexBufferBytes(const Animation *animation) {
    return static_cast<uint64_t>(animation->indexCapacity) + kIndexBufferSpare;
}

}  // namespace

// An index past the table's entries is opaque black, the colour such an
// index has always had in this library (its tables start zeroed).
void convertColours(const uint8_t *rgb, int32_t entries, uint32_t *out) {
    for (int32_t i = 0; i < entries; ++i, rgb += 3)
        out[i] = 0xFF000000u | static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    for (int32_t i = entries; i < kColourTableEntries; ++i) out[i] = 0xFF000000u;
}

void releaseAnimation(Animation *animation) {
    if (!animation) return;
    releaseDecoder(animation->decoder);
    releaseMemory(animation->fileData);
    releaseMemory(animation->frames);
    const size_t canvasBytes = static_cast<size_t>(static_cast<int64_t>(animation->width) * animation->height) * 4;
    releaseCanvasBuffers(static_cast<size_t>(indexBufferBytes(animation)), canvasBytes, animation->indices,
                         animation->canvas);
    releaseMemory(animation->saved);
    releaseMemory(animation);
}

//  offset  0   3    6      8      10      11          12
//         +---+----+------+------+------+-----------+------+
//         |GIF|vers| width|height|packed|background |aspect|  then the
//         +---+----+------+------+------+-----------+------+  global table
//  Any version and any aspect byte are accepted, as browsers accept them;
//  the background colour plays no part (a cleared screen is transparent).
Animation *openAnimation(const uint8_t *data, int32_t size, AnimationSettings settings, int32_t *error) {
    if (size < 13 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') {
        *error = kOpenNotAGif;
        return nullptr;
    }
    const int32_t width = data[6] | data[7] << 8;
    const int32_t height = data[8] | data[9] << 8;
    const uint32_t limit = settings.maxScreenPixels ? settings.maxScreenPixels : kDefaultMaxScreenPixels;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (pixels > limit) {
        *error = kOpenTooLarge;
        return nullptr;
    }
    // The canvases hold 4 bytes a pixel: in a 32-bit process a screen whose
    // canvas would not fit the address space fails as memory does.
    if (static_cast<uint64_t>(pixels) * 4 > SIZE_MAX / 2) {
        *error = kOpenOutOfMemory;
        return nullptr;
    }

    Animation *animation = static_cast<Animation *>(allocateZeroed(sizeof(Animation)));
    if (!animation) {
        *error = kOpenOutOfMemory;
        return nullptr;
    }
    animation->width = width;
    animation->height = height;
    animation->flags = settings.flags & kKeepFrameBuffer;
    animation->shownFrame = -1;
    animation->restart = 1;

    int32_t start = 13;
    const uint8_t packed = data[10];
    if (packed & 0x80) {
        animation->globalEntries = 2 << (packed & 7);
        // A stream cut inside its global table has no image after it.
        if (size - start < 3 * animation->globalEntries) return fail(animation, kOpenNoImage, error);
    }
    convertColours(data + start, animation->globalEntries, animation->globalColours);
    start += 3 * animation->globalEntries;

    WalkResult walk = walkBlocks(animation, data, size, start);
    if (walk.error != kOpenOk) return fail(animation, walk.error, error);

    // The image data goes only as far as the screen shows it, and never
    // past what the screen limit allows, however large a rectangle is. The
    // buffers come from the pool the six calls' canvases come from, so that
    // a player opening file after file of one size reuses the pages the
    // last close left instead of faulting in fresh ones.
    animation->indexCapacity = walk.largestImageData < limit ? walk.largestImageData : limit;
    // An image wider than the screen can ask for up to 2^32 - 1 indices,
    // which with the spare bytes a 32-bit process cannot address.
    if (indexBufferBytes(animation) > SIZE_MAX) return fail(animation, kOpenOutOfMemory, error);
    const size_t canvasBytes = static_cast<size_t>(pixels) * 4;
    // A single frame needs no screen of its own between reads: each read
    // composes it straight into the caller's pixels.
    const bool ownScreen = !(animation->flags & kKeepFrameBuffer) && animation->frameCount > 1;
    if (!allocateCanvasBuffers(static_cast<size_t>(indexBufferBytes(animation)), canvasBytes, &animation->indices,
                               ownScreen ? &animation->canvas : nullptr))
        return fail(animation, kOpenOutOfMemory, error);
    // Only files with a frame that restores the one before need this one,
    // so it is not worth keeping between handles.
    if (walk.needsSaved) {
        animation->saved = static_cast<uint32_t *>(allocateUninitialised(canvasBytes));
        if (!animation->saved) return fail(animation, kOpenOutOfMemory, error);
    }

    // The image data is read through a decoder's byte source and block
    // buffer; the decoder's canvas buffers are never allocated.
    animation->decoder = createDecoder();
    if (!animation->decoder) return fail(animation, kOpenOutOfMemory, error);
    animation->decoder->source = static_cast<ByteSource *>(allocateZeroed(sizeof(ByteSource)));
    if (!animation->decoder->source) return fail(animation, kOpenOutOfMemory, error);
    *animation->decoder->source = ByteSource{data, kSourceMemory, size, 0};
    *error = kOpenOk;
    return animation;
}

// The whole file into a buffer of its own, which the animation then owns.
// A file of 2 GiB or more cannot be a stream this library reads: refused
// as unreadable before anything is allocated.
Animation *openAnimationFile(const char *utf8Name, AnimationSettings settings, int32_t *error) {
    int32_t why = kFileOpened;
    const FileHandle file = platformOpenRegularFile(utf8Name, &why);
    if (file == kInvalidFileHandle) {
        *error = why == kFileMissing      ? kOpenFileMissing
                 : why == kFileNotRegular ? kOpenNotAFile
                 : why == kFileNoMemory   ? kOpenOutOfMemory
                                          : kOpenFileUnreadable;
        return nullptr;
    }
    uint32_t low = 0, high = 0;
    if (!platformFileSize(file, &low, &high) || high != 0 || low > INT32_MAX) {
        platformCloseFile(file);
        *error = kOpenFileUnreadable;
        return nullptr;
    }
    uint8_t *bytes = static_cast<uint8_t *>(allocateUninitialised(low));
    if (!bytes) {
        platformCloseFile(file);
        *error = kOpenOutOfMemory;
        return nullptr;
    }
    uint32_t delivered = 0;
    const bool read = platformReadFile(file, bytes, low, &delivered);
    platformCloseFile(file);
    if (!read) {
        releaseMemory(bytes);
        *error = kOpenFileUnreadable;
        return nullptr;
    }
    // A file that shrank while it was read is taken as far as it went.
    Animation *animation = openAnimation(bytes, static_cast<int32_t>(delivered), settings, error);
    if (!animation) {
        releaseMemory(bytes);
        return nullptr;
    }
    animation->fileData = bytes;
    return animation;
}

}  // namespace pelkin
