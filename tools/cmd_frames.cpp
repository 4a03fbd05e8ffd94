// pelkin frames: every frame the library delivers, as a numbered PNG file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "frame_sequence.h"
#include "png_writer.h"
#include "progress.h"
#include "raster.h"

namespace pelkin_cli {

// Handles one file: open, check the canvas, make the folder, allocate, then read, convert and
// write one frame at a time through the same two buffers. Once the open has succeeded, each way
// out closes the input.
int runFrames(const CliOptions &options) {
    if (options.standard) return runStandardFrames(options);
    // parseArguments accepts this command only with exactly one FILE, so index 0 exists.
    const std::string &path = options.files[0];
    GifInput input;
    int status = openForCommand(path, options, &input);
    if (status != kExitOk) return status;

    // Tested before the folder is made, so a refused canvas leaves no new folder behind.
    if (input.width <= 0 || input.height <= 0) {
        reportError(path, "the canvas is " + std::to_string(input.width) + " x " +
                              std::to_string(input.height) + "; PNG has no empty pictures");
        closeGif(&input);
        return kExitOutput;
    }
    if (!makeOutputFolder(options.output)) {
        closeGif(&input);
        return kExitOutput;
    }

    Canvas canvas;
    RgbImage picture;
    if (!allocateCanvas(input, &canvas) || !allocateRgb(&picture, input.width, input.height)) {
        reportError(path, "no memory for a canvas of " + std::to_string(input.width) + " x " +
                              std::to_string(input.height));
        closeGif(&input);
        return kExitRefused;
    }
    const FrameSequence sequence = startSequence(input, options);
    const Progress progress = startProgress("writing", sequence.count);
    // Each side is widened before multiplying; in int32_t, 50000 x 50000 would overflow.
    const size_t words = static_cast<size_t>(input.width) * static_cast<size_t>(input.height);
    std::string firstName, lastName;
    for (int32_t i = 0; i < sequence.count; ++i) {
        const FrameRead read = readNextFrame(input, &canvas);
        canvasToRgb(canvas.pixels.get(), words, picture.rgb.get());
        // The name comes from the counter the read returned, not from i, which only counts the
        // frames.
        const std::string name = frameFileName(read.counterBefore);
        const std::string file = (std::filesystem::path(options.output) / name).string();
        std::string error;
        // The first failed write ends the run; files written before it stay in place.
        if (!writePng(file, picture, &error)) {
            finishProgress(progress);
            reportError(file, "cannot write: " + error);
            closeGif(&input);
            return kExitOutput;
        }
        if (i == 0) firstName = name;
        lastName = name;
        showProgress(progress, i + 1);
    }
    finishProgress(progress);
    closeGif(&input);
    // The last two strings are empty for a single frame, so only one name stands in the brackets.
    std::printf("%s: wrote %d frame%s of %d x %d to %s (%s%s%s)\n", path.c_str(),
                static_cast<int>(sequence.count), sequence.count == 1 ? "" : "s",
                static_cast<int>(input.width), static_cast<int>(input.height), options.output.c_str(),
                firstName.c_str(), sequence.count > 1 ? " .. " : "",
                sequence.count > 1 ? lastName.c_str() : "");
    return kExitOk;
}

}  // namespace pelkin_cli
