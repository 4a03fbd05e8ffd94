// pelkin info --standard: what the standard open reports, and for each
// frame what its read reports (delay, disposal, changed rectangle, whether
// its data was whole) with the frame's checksum. The delays and disposals
// are per frame and come only with the reads, so every frame is read.
#include <cstdio>
#include <string>
#include <vector>

#include "checksum.h"
#include "commands.h"
#include "info_report.h"
#include "json_text.h"
#include "standard_input.h"

namespace pelkin_cli {

namespace {

// The pixels of a read are not kept, only what the read reported and the checksum taken from the
// buffer straight after it, so a long animation costs one small record per frame.
struct StandardFrameLine {
    MorvanePelkinFrameInfo frame;
    uint32_t checksum;
};

// While ok is false, error holds the reason and the printers must not rely on the rest: info may
// already be filled when the open worked but the start failed. The fields seeked and first are set
// only once the sequence has started.
struct StandardFileInfo {
    std::string path;
    bool ok = false;
    OpenError error;
    bool openedByName = false;
    int64_t fileSize = 0;
    MorvanePelkinAnimationInfo info = {};
    bool seeked = false;
    int32_t first = 0;
    std::vector<StandardFrameLine> frames;
};

// Opens the file, starts the sequence, then reads and sums frame after frame into the result. It
// prints nothing; a failure travels back in result.error.
StandardFileInfo collect(const std::string &path, const CliOptions &options) {
    StandardFileInfo result;
    result.path = path;
    StandardInput input;
    if (!openStandard(path, options.byName, &input, &result.error)) return result;
    result.openedByName = input.openedByName;
    result.fileSize = input.fileSize;
    result.info = input.info;
    StandardSequence sequence;
    // The input is already open here, so this failure has to close it, unlike the failed open
    // above.
    if (!startStandard(input, options, &sequence, &result.error)) {
        closeStandard(&input);
        return result;
    }
    // Without a seek the text and JSON leave the starting frame out, so the flag is kept beside
    // the number.
    result.seeked = options.hasSeek;
    result.first = sequence.first;
    // Both factors are widened before the product, so it is not computed in 32 bits.
    const size_t words = static_cast<size_t>(input.info.width) * static_cast<size_t>(input.info.height);
    StandardFrameLine line;
    // Ends after sequence.count frames or at the first read that returns false. With a count of 5
    // and a third read that fails, two lines are kept and the file still counts as ok.
    for (int32_t i = 0; i < sequence.count && readStandardFrame(input, &line.frame); ++i) {
        // Must come before the next read, since each pass sums the same input.pixels buffer.
        line.checksum = frameChecksum(input.pixels.get(), words);
        result.frames.push_back(line);
    }
    closeStandard(&input);
    result.ok = true;
    return result;
}

// Negative, zero and positive counts are three separate cases: -1 gives "forever", 0 one play, 1
// "1 repeat after the first play" and 3 "3 repeats after the first play".
std::string loopText(int32_t loopCount) {
    if (loopCount < 0) return "forever";
    if (loopCount == 0) return "plays once (no looping extension)";
    return std::to_string(loopCount) + " repeat" + (loopCount == 1 ? "" : "s") + " after the first play";
}

// The blank line goes before each report except the first, so none trails the last one. There is
// no test of ok here, unlike in printJson.
void printText(const StandardFileInfo &r, bool first) {
    if (!first) std::printf("\n");
    std::printf("%s\n", r.path.c_str());
    std::printf("  frames     %d\n", static_cast<int>(r.info.frameCount));
    std::printf("  screen     %d x %d\n", static_cast<int>(r.info.width), static_cast<int>(r.info.height));
    std::printf("  loop       %s\n", loopText(r.info.loopCount).c_str());
    std::printf("  truncated  %s\n", r.info.truncated ? "yes: the stream ends before its trailer" : "no");
    std::printf("  size       %lld bytes\n", static_cast<long long>(r.fileSize));
    std::printf("  opened     %s\n", r.openedByName ? "by file name" : "by buffer");
    if (r.seeked) std::printf("  seek       frame %d\n", static_cast<int>(r.first));
    for (const StandardFrameLine &line : r.frames) {
        const MorvanePelkinFrameInfo &f = line.frame;
        std::printf("  frame %d  delay %d ms  disposal %d  changed %d,%d %dx%d  %s  fnv1a %s\n",
                    static_cast<int>(f.index), static_cast<int>(f.delayMs), static_cast<int>(f.disposal),
                    static_cast<int>(f.dirtyLeft), static_cast<int>(f.dirtyTop), static_cast<int>(f.dirtyWidth),
                    static_cast<int>(f.dirtyHeight), f.complete ? "complete" : "cut short",
                    checksumText(line.checksum).c_str());
    }
}

// Writes one object, indented by two spaces, and ends at its closing brace with no comma or
// newline, which leaves the separators to the caller.
void printJson(const StandardFileInfo &r) {
    std::printf("  {\"file\": %s, \"ok\": %s", jsonString(r.path).c_str(), r.ok ? "true" : "false");
    // A failed file closes its object here, so it has error, exitCode and message but none of the
    // fields below.
    if (!r.ok) {
        std::printf(", \"error\": %s, \"exitCode\": %d, \"message\": %s}", jsonString(r.error.key).c_str(),
                    static_cast<int>(r.error.code), jsonString(r.error.message).c_str());
        return;
    }
    std::printf(", \"interface\": \"standard\", \"openedBy\": \"%s\", \"size\": %lld, \"frameCount\": %d, "
                "\"width\": %d, \"height\": %d, \"loopCount\": %d, \"truncated\": %s",
                r.openedByName ? "name" : "buffer", static_cast<long long>(r.fileSize),
                static_cast<int>(r.info.frameCount), static_cast<int>(r.info.width),
                static_cast<int>(r.info.height), static_cast<int>(r.info.loopCount),
                r.info.truncated ? "true" : "false");
    if (r.seeked) std::printf(", \"seek\": %d", static_cast<int>(r.first));
    std::printf(", \"frames\": [");
    // The comma is printed ahead of each entry but the first, which keeps the array valid for one
    // frame or many.
    for (size_t i = 0; i < r.frames.size(); ++i) {
        const MorvanePelkinFrameInfo &f = r.frames[i].frame;
        std::printf("%s\n    {\"frame\": %d, \"delayMs\": %d, \"disposal\": %d, \"changed\": [%d, %d, %d, %d], "
                    "\"complete\": %s, \"fnv1a\": \"%s\"}",
                    i ? "," : "", static_cast<int>(f.index), static_cast<int>(f.delayMs),
                    static_cast<int>(f.disposal), static_cast<int>(f.dirtyLeft), static_cast<int>(f.dirtyTop),
                    static_cast<int>(f.dirtyWidth), static_cast<int>(f.dirtyHeight),
                    f.complete ? "true" : "false", checksumText(r.frames[i].checksum).c_str());
    }
    // With no frames the bracket closes at once, giving []; otherwise it goes on a line of its
    // own.
    std::printf("%s]}", r.frames.empty() ? "" : "\n  ");
}

}  // namespace

// The collecting callback receives only a path, so the lambda captures options to hand them on to
// collect.
int runStandardInfo(const CliOptions &options) {
    return reportEachFile(
        options, [&](const std::string &path) { return collect(path, options); }, printText, printJson);
}

}  // namespace pelkin_cli
