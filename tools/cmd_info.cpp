// pelkin info: what the open reports, and optionally each frame's checksum.
#include <cstdio>
#include <string>
#include <vector>

#include "checksum.h"
#include "commands.h"
#include "frame_sequence.h"
#include "info_report.h"
#include "json_text.h"

namespace pelkin_cli {

namespace {

// One listed frame: the counters around its read and the checksum of the canvas after it. The
// canvas is reused for the next frame, so the checksum is all that is kept of the pixels.
struct FrameLine {
    FrameRead read;
    uint32_t checksum;
};

// Result of collect for one file. When ok is false, error says why; when it is true, input is
// already closed and serves only for its numbers.
struct FileInfo {
    std::string path;
    bool ok = false;
    OpenError error;
    GifInput input;
    bool seeked = false;
    // Filled whenever a sequence was started, but printed only when seeked is set.
    int32_t counterAfterSeek = 0;
    std::vector<FrameLine> frames;
};

// Opens, seeks and reads what --frames asks for; the handle is closed
// before returning, so only numbers are kept.
FileInfo collect(const std::string &path, const CliOptions &options) {
    FileInfo info;
    info.path = path;
    if (!openGif(path, options.byName, &info.input, &info.error)) return info;
    // Without --frames or --seek no sequence is started and the report rests on the open alone.
    // With --seek alone the sequence is started just to learn the counter, and no frame is read.
    if (options.listFrames || options.hasSeek) {
        FrameSequence sequence = startSequence(info.input, options);
        info.seeked = options.hasSeek;
        info.counterAfterSeek = sequence.firstCounter;
        if (options.listFrames) {
            Canvas canvas;
            if (!allocateCanvas(info.input, &canvas)) {
                // The braces fill code, key and message in that order; printJson writes them as
                // "exitCode", "error" and "message".
                info.error = {kExitRefused, "out-of-memory",
                              "no memory for a canvas of " + std::to_string(info.input.width) + " x " +
                                  std::to_string(info.input.height)};
                closeGif(&info.input);
                return info;
            }
            const size_t words = static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height);
            for (int32_t i = 0; i < sequence.count; ++i) {
                FrameLine line;
                line.read = readNextFrame(info.input, &canvas);
                // Has to be taken before the next pass, which reads into the same canvas.
                line.checksum = frameChecksum(canvas.pixels.get(), words);
                info.frames.push_back(line);
            }
        }
    }
    closeGif(&info.input);
    // Set last, so the early returns above leave it false.
    info.ok = true;
    return info;
}

// Takes the fields as valid without looking at ok, so it suits only a file that collect read
// successfully.
void printText(const FileInfo &info, bool first) {
    if (!first) std::printf("\n");
    const GifInput &in = info.input;
    std::printf("%s\n", info.path.c_str());
    std::printf("  frames  %d listed\n", static_cast<int>(in.frameCount));
    std::printf("  delay   %d ms\n", static_cast<int>(in.delayMs));
    // The canvas is what frames are delivered in; the screen as stored is
    // shown beside it where the rounding changed it.
    std::printf("  canvas  %d x %d", static_cast<int>(in.width), static_cast<int>(in.height));
    // A stored screen of 101 x 50 gives a canvas of 102 x 50, and then both sizes are printed.
    if (in.screenWidth != in.width || in.screenHeight != in.height)
        std::printf(" (screen %d x %d, rounded up to even)", static_cast<int>(in.screenWidth),
                    static_cast<int>(in.screenHeight));
    std::printf("\n");
    std::printf("  size    %lld bytes\n", static_cast<long long>(in.fileSize));
    std::printf("  opened  by %s\n", in.openedByName ? "name" : "buffer");
    if (in.endsBeforeTrailer) std::printf("  note    %s\n", kCutStreamNote);
    if (info.seeked) std::printf("  seek    counter %d\n", static_cast<int>(info.counterAfterSeek));
    for (const FrameLine &line : info.frames)
        std::printf("  frame %d  counter %d  fnv1a %s\n", static_cast<int>(line.read.counterBefore),
                    static_cast<int>(line.read.counterAfter), checksumText(line.checksum).c_str());
}

// Prints one object, indented by two spaces, with no comma or newline after it; those are left to
// the caller.
void printJson(const FileInfo &info, bool listFrames) {
    std::printf("  {\"file\": %s, \"ok\": %s", jsonString(info.path).c_str(), info.ok ? "true" : "false");
    // A failed file gets a short object: the size, delay and frame fields are absent rather than
    // zero.
    if (!info.ok) {
        std::printf(", \"error\": %s, \"exitCode\": %d, \"message\": %s}", jsonString(info.error.key).c_str(),
                    static_cast<int>(info.error.code), jsonString(info.error.message).c_str());
        return;
    }
    const GifInput &in = info.input;
    std::printf(", \"openedBy\": \"%s\", \"size\": %lld, \"frameCount\": %d, \"delayMs\": %d, "
                "\"width\": %d, \"height\": %d, \"screenWidth\": %d, \"screenHeight\": %d, "
                "\"truncated\": %s",
                in.openedByName ? "name" : "buffer", static_cast<long long>(in.fileSize),
                static_cast<int>(in.frameCount), static_cast<int>(in.delayMs), static_cast<int>(in.width),
                static_cast<int>(in.height), static_cast<int>(in.screenWidth),
                static_cast<int>(in.screenHeight), in.endsBeforeTrailer ? "true" : "false");
    if (info.seeked) std::printf(", \"counterAfterSeek\": %d", static_cast<int>(info.counterAfterSeek));
    // Depends on the option and not on the list being filled, so a file without frames still gets
    // "frames": [].
    if (listFrames) {
        std::printf(", \"frames\": [");
        for (size_t i = 0; i < info.frames.size(); ++i) {
            const FrameLine &line = info.frames[i];
            // The comma goes before each entry except the first, so none trails the last one.
            std::printf("%s\n    {\"frame\": %d, \"counter\": %d, \"fnv1a\": \"%s\"}", i ? "," : "",
                        static_cast<int>(line.read.counterBefore), static_cast<int>(line.read.counterAfter),
                        checksumText(line.checksum).c_str());
        }
        std::printf("%s]", info.frames.empty() ? "" : "\n  ");
    }
    std::printf("}");
}

}  // namespace

// Supplies reportEachFile with one function to gather a file's data and two to print it. The
// lambdas hold options by reference, so they must not be used after this call returns.
int runInfo(const CliOptions &options) {
    if (options.standard) return runStandardInfo(options);
    return reportEachFile(
        options, [&](const std::string &path) { return collect(path, options); }, printText,
        [&](const FileInfo &info) { printJson(info, options.listFrames); });
}

}  // namespace pelkin_cli
