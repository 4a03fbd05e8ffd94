// The standard playback calls: argument checks, error codes and the
// public records, then the playback layer. An animation handle is the
// Animation's address.
#include "pelkin.h"

#include "playback/animation_open.h"
#include "playback/animation_play.h"

using namespace pelkin;

// An error code from the playback layer leaves through outError without translation, so both sets
// must agree number for number. The casts to int64_t compare the layer's values as plain integers.
// A code added to the layer needs a public twin, a line here and a text in MorvanePelkinErrorText.
static_assert(PELKIN_ERROR_NONE == static_cast<int64_t>(kOpenOk) && PELKIN_ERROR_BAD_ARGUMENT == static_cast<int64_t>(kOpenBadArgument) &&
                  PELKIN_ERROR_NOT_A_GIF == static_cast<int64_t>(kOpenNotAGif) && PELKIN_ERROR_NO_IMAGE == static_cast<int64_t>(kOpenNoImage) &&
                  PELKIN_ERROR_TOO_LARGE == static_cast<int64_t>(kOpenTooLarge) && PELKIN_ERROR_FILE_MISSING == static_cast<int64_t>(kOpenFileMissing) &&
                  PELKIN_ERROR_FILE_UNREADABLE == static_cast<int64_t>(kOpenFileUnreadable) && PELKIN_ERROR_NOT_A_FILE == static_cast<int64_t>(kOpenNotAFile) &&
                  PELKIN_ERROR_OUT_OF_MEMORY == static_cast<int64_t>(kOpenOutOfMemory),
              "the playback layer's codes are the public ones");
// takeOptions copies the flags and the pixel limit across unchanged, so a value that differed
// between the two sides would silently change its meaning.
static_assert(PELKIN_KEEP_FRAME_BUFFER == static_cast<int64_t>(kKeepFrameBuffer) && PELKIN_DEFAULT_MAX_SCREEN_PIXELS == static_cast<int64_t>(kDefaultMaxScreenPixels),
              "the playback layer's settings are the public ones");

// Undoes the cast made in finishOpen. Nothing is verified, so the handle must come from a
// successful open and not have been closed since.
static Animation *toAnimation(MorvanePelkinAnimation animation) { return reinterpret_cast<Animation *>(animation); }

// The options as the layer takes them; false when their size field is too
// small to hold them.
static bool takeOptions(const MorvanePelkinAnimationOptions *options, AnimationSettings *settings) {
    *settings = AnimationSettings{0, 0};
    // Null options are valid: both settings stay 0 and go to the layer like that.
    if (!options) return true;
    // Only a smaller size is refused. A caller whose record is longer than this build's passes,
    // and its extra fields are ignored.
    if (options->size < sizeof(MorvanePelkinAnimationOptions)) return false;
    *settings = AnimationSettings{options->flags, options->maxScreenPixels};
    return true;
}

// The common tail of both opens. The error is written on success and failure alike, but outInfo
// only on success, so a failed open leaves the caller's record as it was. The record's size field
// is never written.
static MorvanePelkinAnimation finishOpen(Animation *animation, int32_t error, MorvanePelkinAnimationInfo *outInfo,
                                         int32_t *outError) {
    if (outError) *outError = error;
    if (!animation) return nullptr;
    outInfo->width = animation->width;
    outInfo->height = animation->height;
    outInfo->frameCount = animation->frameCount;
    outInfo->loopCount = animation->loopCount;
    outInfo->truncated = animation->truncated;
    return reinterpret_cast<MorvanePelkinAnimation>(animation);
}

// The 0 returned exists only to be dropped by the comma operator, which lets a caller store the
// error and return null in one statement.
static int32_t failOpen(int32_t error, int32_t *outError) {
    if (outError) *outError = error;
    return 0;
}

extern "C" {

MorvanePelkinAnimation PELKIN_CALL MorvanePelkinOpenAnimation(const uint8_t *buffer, int32_t bufferSize,
                                                              const MorvanePelkinAnimationOptions *options,
                                                              MorvanePelkinAnimationInfo *outInfo,
                                                              int32_t *outError) {
    AnimationSettings settings;
    // The order matters: outInfo is tested for null before its size is read, and takeOptions comes
    // last, so settings is filled whenever the open goes on. bufferSize is not checked here but
    // handed to the layer.
    if (!buffer || !outInfo || outInfo->size < sizeof(MorvanePelkinAnimationInfo) || !takeOptions(options, &settings))
        return failOpen(kOpenBadArgument, outError), nullptr;
    int32_t error = kOpenOk;
    Animation *animation = openAnimation(buffer, bufferSize, settings, &error);
    return finishOpen(animation, error, outInfo, outError);
}

MorvanePelkinAnimation PELKIN_CALL MorvanePelkinOpenAnimationFile(const char *utf8FileName,
                                                                  const MorvanePelkinAnimationOptions *options,
                                                                  MorvanePelkinAnimationInfo *outInfo,
                                                                  int32_t *outError) {
    AnimationSettings settings;
    if (!utf8FileName || !outInfo || outInfo->size < sizeof(MorvanePelkinAnimationInfo) ||
        !takeOptions(options, &settings))
        return failOpen(kOpenBadArgument, outError), nullptr;
    // An empty name counts as a missing file, not as a bad argument, and is answered without
    // calling the layer. Bad options are reported first, even with an empty name.
    if (utf8FileName[0] == '\0') return failOpen(kOpenFileMissing, outError), nullptr;
    int32_t error = kOpenOk;
    Animation *animation = openAnimationFile(utf8FileName, settings, &error);
    return finishOpen(animation, error, outInfo, outError);
}

int32_t PELKIN_CALL MorvanePelkinReadAnimationFrame(MorvanePelkinAnimation animation, uint32_t *pixels,
                                                    MorvanePelkinFrameInfo *outFrame) {
    if (!animation || !pixels) return 0;
    // Tested before the layer is called, so a refused call neither writes pixels nor touches the
    // animation.
    if (outFrame && outFrame->size < sizeof(MorvanePelkinFrameInfo)) return 0;
    // The layer fills a local report because outFrame may be null. Copying it only after success
    // keeps the caller's record unchanged when the read fails.
    FrameReport report;
    if (!readAnimationFrame(toAnimation(animation), pixels, &report)) return 0;
    if (outFrame) {
        outFrame->index = report.index;
        outFrame->delayMs = report.delayMs;
        outFrame->disposal = report.disposal;
        outFrame->dirtyLeft = report.dirty.left;
        outFrame->dirtyTop = report.dirty.top;
        outFrame->dirtyWidth = report.dirty.width;
        outFrame->dirtyHeight = report.dirty.height;
        outFrame->complete = report.complete;
    }
    return 1;
}

int32_t PELKIN_CALL MorvanePelkinSeekAnimation(MorvanePelkinAnimation animation, int32_t frameIndex) {
    if (!animation) return 0;
    return seekAnimation(toAnimation(animation), frameIndex);
}

void PELKIN_CALL MorvanePelkinCloseAnimation(MorvanePelkinAnimation animation) {
    releaseAnimation(toAnimation(animation));
}

// The texts are string literals: the caller must not free them, and they last as long as the
// library stays loaded. An unknown number also gets a text, so the result is never null.
const char *PELKIN_CALL MorvanePelkinErrorText(int32_t error) {
    switch (error) {
    case PELKIN_ERROR_NONE: return "no error";
    case PELKIN_ERROR_BAD_ARGUMENT: return "a required argument is null, or a size field is too small";
    case PELKIN_ERROR_NOT_A_GIF: return "not a GIF: no GIF signature, or shorter than a screen descriptor";
    case PELKIN_ERROR_NO_IMAGE: return "the stream ends before its first image";
    case PELKIN_ERROR_TOO_LARGE: return "the screen has more pixels than the options allow";
    case PELKIN_ERROR_FILE_MISSING: return "no file of that name";
    case PELKIN_ERROR_FILE_UNREADABLE: return "the file cannot be opened or read, or is 2 GiB or larger";
    case PELKIN_ERROR_NOT_A_FILE: return "not a regular file (a directory, a FIFO or a device)";
    case PELKIN_ERROR_OUT_OF_MEMORY: return "out of memory";
    default: return "unknown error code";
    }
}

}  // extern "C"
