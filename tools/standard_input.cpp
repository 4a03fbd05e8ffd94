/*
 * Opens a GIF for standard playback, either by name or from a buffer it reads itself, and hands
 * out its frames one at a time. The calls go in order: openStandard, startStandard to seek and
 * settle how many frames to read, readStandardFrame for each of them, then closeStandard.
 * StandardInput carries the state between them: the animation handle, the bytes behind it and one
 * frame buffer that each read reuses. Open failures pass through standardOpenError, which turns
 * library codes into the tool's statuses.
 */
#include "standard_input.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <filesystem>

#include "file_bytes.h"
#include "open_diagnosis.h"

namespace pelkin_cli {

// `head` matters only for PELKIN_ERROR_NOT_A_GIF; for other codes it may be empty.
OpenError standardOpenError(int32_t code, const uint8_t *head, size_t headSize, int64_t fileSize) {
    const std::string text = MorvanePelkinErrorText(code);
    switch (code) {
    case PELKIN_ERROR_NOT_A_GIF: {
        const Diagnosis diagnosis = diagnoseRefusal(head, headSize, fileSize);
        // The six calls' finer checks (aspect byte, even canvas) do not
        // apply here; only the first three causes carry over.
        if (diagnosis.code == kExitEmpty || diagnosis.code == kExitTooShort || diagnosis.code == kExitNotGif)
            return {diagnosis.code, diagnosis.key, diagnosis.message};
        // Reached when the signature and length look right and the library still does not accept
        // the stream; its own text is then the best reason.
        return {kExitNotGif, "not-a-gif", text};
    }
    case PELKIN_ERROR_NO_IMAGE: return {kExitNoImage, "no-image", text};
    case PELKIN_ERROR_TOO_LARGE: return {kExitCanvasTooLarge, "too-large", text};
    case PELKIN_ERROR_FILE_MISSING:
    case PELKIN_ERROR_FILE_UNREADABLE:
    case PELKIN_ERROR_NOT_A_FILE: return {kExitUnreadable, "unreadable", text};
    case PELKIN_ERROR_OUT_OF_MEMORY: return {kExitRefused, "out-of-memory", text};
    default: return {kExitRefused, "refused", text};
    }
}

// An input that is still open must be closed first, since the reset below drops its handle without
// closing it.
bool openStandard(const std::string &path, bool byName, StandardInput *input, OpenError *error) {
    *input = StandardInput();
    input->openedByName = byName;
    // The struct's own size goes in before the open call; the reset above has zeroed it.
    input->info.size = sizeof input->info;
    int32_t code = PELKIN_ERROR_NONE;
    if (byName) {
        input->animation = MorvanePelkinOpenAnimationFile(path.c_str(), nullptr, &input->info, &code);
        if (!input->animation) {
            // Only a file the library read is looked at again, and only as
            // a regular file: a FIFO without a writer would block here.
            FileRead head;
            if (code == PELKIN_ERROR_NOT_A_GIF)
                head = readFileBytes(path, static_cast<int64_t>(kHeaderBytes), FileKinds::kRegularOnly);
            *error = standardOpenError(code, head.bytes.data(), head.bytes.size(), head.fileSize);
            return false;
        }
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        // A size that cannot be read is recorded as -1 and does not fail the open, since the
        // animation is already usable.
        input->fileSize = ec ? -1 : static_cast<int64_t>(size);
    } else {
        const uint8_t *data = nullptr;
        if (!readForBuffer(path, &input->bytes, &data, error)) return false;
        input->fileSize = static_cast<int64_t>(input->bytes.size());
        input->animation = MorvanePelkinOpenAnimation(data, static_cast<int32_t>(input->bytes.size()), nullptr,
                                                      &input->info, &code);
        if (!input->animation) {
            *error = standardOpenError(code, input->bytes.data(), input->bytes.size(), input->fileSize);
            input->bytes.clear();
            return false;
        }
    }
    // At least one word is allocated, so a null pointer can only mean that memory ran out.
    const size_t words = std::max<size_t>(
        1, static_cast<size_t>(input->info.width) * static_cast<size_t>(input->info.height));
    input->pixels.reset(new (std::nothrow) uint32_t[words]());
    if (!input->pixels) {
        *error = {kExitRefused, "out-of-memory",
                  "no memory for a frame of " + std::to_string(input->info.width) + " x " +
                      std::to_string(input->info.height)};
        // The animation is already open here, so it has to be closed to keep the promise that a
        // failed open leaves nothing open.
        closeStandard(input);
        return false;
    }
    return true;
}

// The animation goes first because, when opened by buffer, it still refers to `bytes`. The frame
// buffer stays allocated until the input is reset or destroyed.
void closeStandard(StandardInput *input) {
    MorvanePelkinCloseAnimation(input->animation);
    input->animation = nullptr;
    input->bytes.clear();
    input->bytes.shrink_to_fit();
}

bool startStandard(const StandardInput &input, const CliOptions &options, StandardSequence *sequence,
                   OpenError *error) {
    const int32_t frames = input.info.frameCount;
    sequence->first = 0;
    if (options.hasSeek) {
        // The standard seek clamps nothing: a frame that is not there is
        // a mistake worth saying, not a place to land near.
        if (!MorvanePelkinSeekAnimation(input.animation, options.seek)) {
            *error = {kExitUsage, "seek-out-of-range",
                      "--seek " + std::to_string(options.seek) + " names no frame (the animation has " +
                          std::to_string(frames) + ", 0 to " + std::to_string(frames - 1) + ")"};
            return false;
        }
        sequence->first = options.seek;
    }
    // With 10 frames and --seek 7, 3 are left: --count 5 gives 3, --count 2 gives 2, and no
    // --count gives 3.
    const int32_t left = frames - sequence->first;
    sequence->count = options.hasCount ? std::min(options.count, left) : left;
    return true;
}

// Each call overwrites the pixels of the one before, so a caller that needs an earlier frame must
// copy it first.
bool readStandardFrame(const StandardInput &input, MorvanePelkinFrameInfo *frame) {
    *frame = MorvanePelkinFrameInfo();
    frame->size = sizeof *frame;
    return MorvanePelkinReadAnimationFrame(input.animation, input.pixels.get(), frame) == 1;
}

}  // namespace pelkin_cli
