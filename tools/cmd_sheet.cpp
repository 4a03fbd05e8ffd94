// pelkin sheet: the frames the library delivers, side by side on one PNG.
#include <cstdio>
#include <string>

#include "commands.h"
#include "contact_sheet.h"
#include "frame_sequence.h"
#include "png_writer.h"
#include "progress.h"

namespace pelkin_cli {

// Plans the sheet, allocates it, draws one cell per frame and writes the PNG once after the loop,
// so a failure before that point leaves the output file untouched.
int runSheet(const CliOptions &options) {
    if (options.standard) return runStandardSheet(options);
    const std::string &path = options.files[0];
    GifInput input;
    int status = openForCommand(path, options, &input);
    if (status != kExitOk) return status;

    const FrameSequence sequence = startSequence(input, options);
    // Counts up by one from the first counter: 95 with 10 frames gives "104". The sum is made in
    // 64 bits because a first counter near INT32_MAX would overflow.
    const std::string widestLabel = std::to_string(sequence.firstCounter + static_cast<int64_t>(sequence.count) - 1);
    const SheetLayout layout =
        planSheet(input.width, input.height, sequence.count, options.cell, options.columns, widestLabel);
    // The planned size is judged before any memory is requested for it.
    if (!sheetSizeAllowed(layout.sheetWidth, layout.sheetHeight, options.output)) {
        closeGif(&input);
        return kExitOutput;
    }
    Canvas canvas;
    RgbImage sheet;
    if (!allocateCanvas(input, &canvas) || !startSheet(layout, &sheet)) {
        reportError(path, "no memory for the canvas or the sheet");
        closeGif(&input);
        return kExitRefused;
    }
    const Progress progress = startProgress("drawing", sequence.count);
    for (int32_t i = 0; i < sequence.count; ++i) {
        const FrameRead read = readNextFrame(input, &canvas);
        // i picks the cell and the counter gives the label, so after a seek the first cell need
        // not be labelled 0.
        drawSheetCell(&sheet, layout, i, canvas.pixels.get(), input.width, input.height,
                      std::to_string(read.counterBefore));
        showProgress(progress, i + 1);
    }
    finishProgress(progress);
    // The finished sheet holds all that is still needed, so the input is closed before writing and
    // the error path below has nothing to close.
    closeGif(&input);

    std::string error;
    if (!writePng(options.output, sheet, &error)) {
        reportError(options.output, "cannot write: " + error);
        return kExitOutput;
    }
    std::printf("%s: sheet of %d frame%s (%d x %d, drawn %d x %d) in %d x %d cells: %s\n", path.c_str(),
                static_cast<int>(sequence.count), sequence.count == 1 ? "" : "s",
                static_cast<int>(input.width), static_cast<int>(input.height),
                static_cast<int>(layout.thumbWidth), static_cast<int>(layout.thumbHeight),
                static_cast<int>(layout.columns), static_cast<int>(layout.rows), options.output.c_str());
    return kExitOk;
}

}  // namespace pelkin_cli
