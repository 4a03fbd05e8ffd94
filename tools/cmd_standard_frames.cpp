// pelkin frames --standard and sheet --standard: the frames the standard
// playback calls deliver, as PNG files with alpha, or side by side on a
// contact sheet over a checkerboard.
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "contact_sheet.h"
#include "png_writer.h"
#include "progress.h"
#include "raster.h"
#include "standard_input.h"

namespace pelkin_cli {

namespace {

// Opens the file and starts the sequence, saying why on stderr when
// either fails; returns kExitOk or the failure's status.
int startCommand(const std::string &path, const CliOptions &options, StandardInput *input,
                 StandardSequence *sequence) {
    // Filled by whichever of the two steps fails; its message goes to stderr and its code becomes
    // the exit status.
    OpenError error;
    if (!openStandard(path, options.byName, input, &error)) {
        reportError(path, error.message);
        return error.code;
    }
    if (!startStandard(*input, options, sequence, &error)) {
        reportError(path, error.message);
        // Closed here because callers return at once on a failure. They own an open input only
        // when kExitOk comes back.
        closeStandard(input);
        return error.code;
    }
    // As for the six calls: said, and no failure (the library plays what
    // is there), but here from the open's own walk.
    if (input->info.truncated) reportError(path, std::string("note: ") + kCutStreamNote);
    return kExitOk;
}

// Zero takes the "s" as well: "0 frames".
const char *plural(int32_t count) { return count == 1 ? "" : "s"; }

}  // namespace

// Follows the same course as runFrames, but the sequence may end early, so the loop counts the
// frames it really wrote. After startCommand succeeds, each return closes the input first.
int runStandardFrames(const CliOptions &options) {
    const std::string &path = options.files[0];
    StandardInput input;
    StandardSequence sequence;
    int status = startCommand(path, options, &input, &sequence);
    if (status != kExitOk) return status;
    const int32_t width = input.info.width, height = input.info.height;
    // Comes before makeOutputFolder, so an empty screen is refused without creating a folder.
    if (width <= 0 || height <= 0) {
        reportError(path, "the screen is " + std::to_string(width) + " x " + std::to_string(height) +
                              "; PNG has no empty pictures");
        closeStandard(&input);
        return kExitOutput;
    }
    RgbImage picture;
    if (!makeOutputFolder(options.output)) {
        closeStandard(&input);
        return kExitOutput;
    }
    if (!allocateRgba(&picture, width, height)) {
        reportError(path, "no memory for a picture of " + std::to_string(width) + " x " + std::to_string(height));
        closeStandard(&input);
        return kExitRefused;
    }
    const Progress progress = startProgress("writing", sequence.count);
    // Widened before multiplying, so the product is not formed in int32_t.
    const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::string firstName, lastName;
    int32_t written = 0;
    MorvanePelkinFrameInfo frame;
    // The count is tested first, so no frame is read beyond it. A read that returns false ends the
    // loop without an error: with a count of 10 and four frames delivered, four files are written
    // and the status is still kExitOk.
    while (written < sequence.count && readStandardFrame(input, &frame)) {
        // The read hands back only the frame's details in frame; the pixels are picked up from
        // input.pixels and must be converted before the next read.
        animationToRgba(input.pixels.get(), words, picture.rgb.get());
        const std::string name = frameFileName(frame.index);
        const std::string file = (std::filesystem::path(options.output) / name).string();
        std::string error;
        if (!writePng(file, picture, &error)) {
            finishProgress(progress);
            reportError(file, "cannot write: " + error);
            closeStandard(&input);
            return kExitOutput;
        }
        if (written == 0) firstName = name;
        lastName = name;
        // Incremented before the call, so the first file is shown as 1 and written is already
        // right for the loop test.
        showProgress(progress, ++written);
    }
    finishProgress(progress);
    closeStandard(&input);
    // Reports written and not sequence.count, so the message matches the files on disk even after
    // an early end.
    std::printf("%s: wrote %d frame%s of %d x %d with alpha to %s (%s%s%s)\n", path.c_str(),
                static_cast<int>(written), plural(written), static_cast<int>(width), static_cast<int>(height),
                options.output.c_str(), firstName.c_str(), written > 1 ? " .. " : "",
                written > 1 ? lastName.c_str() : "");
    return kExitOk;
}

// The layout is planned for sequence.count cells before any frame is read. If fewer frames arrive,
// the remaining cells are simply not drawn and the sheet keeps its planned size.
int runStandardSheet(const CliOptions &options) {
    const std::string &path = options.files[0];
    StandardInput input;
    StandardSequence sequence;
    int status = startCommand(path, options, &input, &sequence);
    if (status != kExitOk) return status;
    const int32_t width = input.info.width, height = input.info.height;
    // The number of the last planned frame, added in 64 bits to avoid overflow: first 8 with 5
    // frames gives "12".
    const std::string widestLabel = std::to_string(sequence.first + static_cast<int64_t>(sequence.count) - 1);
    const SheetLayout layout = planSheet(width, height, sequence.count, options.cell, options.columns, widestLabel);
    // Refusing here avoids allocating a sheet that may not be written.
    if (!sheetSizeAllowed(layout.sheetWidth, layout.sheetHeight, options.output)) {
        closeStandard(&input);
        return kExitOutput;
    }
    RgbImage sheet;
    if (!startSheet(layout, &sheet)) {
        reportError(path, "no memory for the sheet");
        closeStandard(&input);
        return kExitRefused;
    }
    const Progress progress = startProgress("drawing", sequence.count);
    int32_t drawn = 0;
    MorvanePelkinFrameInfo frame;
    // drawn serves as both the cell index and the count, so cells fill without gaps, while the
    // label shows the frame's own index.
    while (drawn < sequence.count && readStandardFrame(input, &frame)) {
        drawSheetCell(&sheet, layout, drawn, input.pixels.get(), width, height, std::to_string(frame.index),
                      FramePixels::kAlpha);
        showProgress(progress, ++drawn);
    }
    finishProgress(progress);
    // Nothing below reads input.pixels, so the input can go before the PNG is written.
    closeStandard(&input);

    std::string error;
    if (!writePng(options.output, sheet, &error)) {
        reportError(options.output, "cannot write: " + error);
        return kExitOutput;
    }
    // The frame count is the number drawn, whereas columns and rows describe the planned grid.
    std::printf("%s: sheet of %d frame%s (%d x %d, drawn %d x %d over a checkerboard) in %d x %d cells: %s\n",
                path.c_str(), static_cast<int>(drawn), plural(drawn), static_cast<int>(width),
                static_cast<int>(height), static_cast<int>(layout.thumbWidth), static_cast<int>(layout.thumbHeight),
                static_cast<int>(layout.columns), static_cast<int>(layout.rows), options.output.c_str());
    return kExitOk;
}

}  // namespace pelkin_cli
