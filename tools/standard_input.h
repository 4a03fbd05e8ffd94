// standard_input.h - one GIF opened through the standard playback calls
// (MorvanePelkinOpenAnimation, or MorvanePelkinOpenAnimationFile with
// --by-name), and the frames read from it as a player reads them.
#ifndef PELKIN_TOOLS_STANDARD_INPUT_H
#define PELKIN_TOOLS_STANDARD_INPUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli_args.h"
#include "gif_input.h"
#include "pelkin.h"

namespace pelkin_cli {

struct StandardInput {
    MorvanePelkinAnimation animation = nullptr;
    bool openedByName = false;
    std::vector<uint8_t> bytes;  // opened by buffer: must outlive the animation
    int64_t fileSize = 0;
    MorvanePelkinAnimationInfo info = {};
    std::unique_ptr<uint32_t[]> pixels;  // width * height words of 0xAARRGGBB
};

// Opens `path` and allocates the frame buffer; on failure fills `error`
// (the library's reason, with the exit status the tool gives it) and
// leaves `input` closed.
bool openStandard(const std::string &path, bool byName, StandardInput *input, OpenError *error);

void closeStandard(StandardInput *input);

// The exit status and key for an error code of the standard opens. A
// stream the library calls not a GIF is looked at again for the tool's
// finer statuses (empty, too short, its first bytes shown).
OpenError standardOpenError(int32_t code, const uint8_t *head, size_t headSize, int64_t fileSize);

struct StandardSequence {
    int32_t first = 0;  // index of the first frame read
    int32_t count = 0;  // frames to read
};

// Seeks when the options ask for it. Without --count every frame from
// there to the last is read; --count reads at most that many, since there
// is nothing past the last frame. False with `error` set when --seek
// names no frame of the animation.
bool startStandard(const StandardInput &input, const CliOptions &options, StandardSequence *sequence,
                   OpenError *error);

// Reads the next frame into input.pixels; false past the last frame.
bool readStandardFrame(const StandardInput &input, MorvanePelkinFrameInfo *frame);

}  // namespace pelkin_cli

#endif
