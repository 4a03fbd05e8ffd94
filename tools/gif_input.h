// gif_input.h - one GIF opened through the library's public exports, by
// buffer or by file name, with the four numbers the open reported.
#ifndef PELKIN_TOOLS_GIF_INPUT_H
#define PELKIN_TOOLS_GIF_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "pelkin.h"

namespace pelkin_cli {

struct GifInput {
    MorvanePelkinHandle handle = nullptr;
    bool openedByName = false;
    // Opened by buffer: the bytes, which must outlive the handle.
    std::vector<uint8_t> bytes;
    int64_t fileSize = 0;
    int32_t frameCount = 0;
    int32_t delayMs = 0;
    int32_t width = 0;   // the canvas: the screen's size rounded up to even
    int32_t height = 0;
    int32_t screenWidth = 0;  // the logical screen's size as the file stores it
    int32_t screenHeight = 0;
    bool endsBeforeTrailer = false;  // the stream is cut short (stream_end.h)
};

struct OpenError {
    ExitCode code = kExitOk;
    std::string key;      // "unreadable", "empty", "not-a-gif", ...
    std::string message;  // without the file name
};

// Opens `path`; on failure fills `error` and leaves `input` closed.
bool openGif(const std::string &path, bool byName, GifInput *input, OpenError *error);

// Why a file could not be read: "is a directory" reads as it is, an errno
// text gets a lead-in.
std::string unreadableMessage(const std::string &reason);

// Reads the whole file for an open by buffer; false with `error` set when
// it cannot be read. `data` points at the bytes, never null even for none.
bool readForBuffer(const std::string &path, std::vector<uint8_t> *bytes, const uint8_t **data,
                   OpenError *error);

// Closes the handle (if any) and drops the bytes.
void closeGif(GifInput *input);

}  // namespace pelkin_cli

#endif
