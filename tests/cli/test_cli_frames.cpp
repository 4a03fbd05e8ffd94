// pelkin frames: every PNG it writes, decoded with libpng, is the frame the
// library delivers in the same place of the same sequence.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>

#include "cli_fixtures.h"
#include "cli_harness.h"

namespace cli_test {
namespace {

enum class Source { kSample, kNoFrames, kPattern, kPeerAnimation, kPeerHighColour };

// `options` is what the tool is given; `doSeek`, `seek` and `count` say the same to the library.
// The two must agree, or the test compares different sequences.
struct FramesCase {
    const char *name;
    Source source;
    std::vector<std::string> options;
    bool doSeek;
    int32_t seek;
    int32_t count;  // -1: the tool's default
    std::vector<std::string> expectedFiles;
};

void PrintTo(const FramesCase &c, std::ostream *os) { *os << c.name; }

// numbered(3, 4) gives frame-0003.png to frame-0006.png. The zero padding makes name order equal
// number order up to 9999, which the comparison with the sorted folder listing relies on.
std::vector<std::string> numbered(int first, int count) {
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        names.push_back(name);
    }
    return names;
}

// Returns the path of the input, or "" when a peer file is missing.
std::string inputFor(Source source, const ScratchDir &dir) {
    // The generated inputs live in `dir`, so the returned path is good only as long as the caller
    // keeps that folder.
    switch (source) {
    case Source::kSample: return samplePath();
    case Source::kNoFrames: return dir.write("none.gif", noFrameGif());
    case Source::kPattern: return dir.write("pattern.gif", patternGif(3));
    case Source::kPeerAnimation: return peerSuiteFile("animation.gif");
    case Source::kPeerHighColour: return peerSuiteFile("high-color.gif");
    }
    return "";
}

class FramesCommand : public ::testing::TestWithParam<FramesCase> {};

// Runs the tool, then plays the same bytes through the library with the same seek and count, and
// compares file names, sizes and pixels frame by frame.
TEST_P(FramesCommand, WritesTheFramesTheLibraryDelivers) {
    const FramesCase &c = GetParam();
    ScratchDir dir;
    const std::string input = inputFor(c.source, dir);
    if (input.empty()) GTEST_SKIP() << "peer suite file not found";
    const std::string out = dir.path("out");

    std::vector<std::string> args = {"frames", input, "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress line when stderr is not a terminal";
    // Equality of the whole listing also catches surplus files. It must hold before going on,
    // because the loop opens the files by these names.
    ASSERT_EQ(listFolder(out), c.expectedFiles);

    const LibraryPlay play = playWithLibrary(readBytes(input), c.doSeek, c.seek, c.count);
    ASSERT_TRUE(play.opened);
    // The loop uses one index for both lists, so their lengths have to match first.
    ASSERT_EQ(play.frames.size(), c.expectedFiles.size());
    for (size_t i = 0; i < play.frames.size(); ++i) {
        SCOPED_TRACE(c.expectedFiles[i]);
        char expectedName[32];
        std::snprintf(expectedName, sizeof expectedName, "frame-%04d.png", play.countersBefore[i]);
        EXPECT_EQ(c.expectedFiles[i], expectedName) << "files are named by the counter before the read";
        const RgbPicture png = readPng(out + "/" + c.expectedFiles[i]);
        ASSERT_TRUE(png.ok) << png.error;
        // The pixel loop indexes the PNG by the library's pixel numbers, so a different size must
        // stop the test here rather than read out of bounds.
        ASSERT_EQ(png.width, play.width);
        ASSERT_EQ(png.height, play.height);
        size_t mismatches = 0, firstMismatch = 0;
        for (size_t p = 0; p < play.frames[i].size(); ++p) {
            const uint32_t word = play.frames[i][p];
            // Packs three bytes into one word, red highest: 12 34 56 becomes 0x123456. The
            // library's word has a further top byte, which a PNG without alpha cannot hold, so it
            // is masked off before comparing.
            const uint32_t fromPng = static_cast<uint32_t>(png.rgb[p * 3]) << 16 |
                                     static_cast<uint32_t>(png.rgb[p * 3 + 1]) << 8 | png.rgb[p * 3 + 2];
            // The counter is touched only on a difference, so `firstMismatch` is set once, and a
            // bad frame gives one failure instead of one per pixel.
            if (fromPng != (word & 0xFFFFFFu) && mismatches++ == 0) firstMismatch = p;
        }
        EXPECT_EQ(mismatches, 0u) << "first at pixel " << firstMismatch;
    }
}

// The sample lists seven frames, 0 to 6. Seeking to 3 leaves 7 - 3 = 4 of them; 99 is clamped to
// the last, leaving one, and -4 to the first, leaving all seven. An explicit count overrides that
// default, and may be larger than what is left.
const FramesCase kFramesCases[] = {
    {"SampleAllListed", Source::kSample, {}, false, 0, -1, numbered(0, 7)},
    {"SampleByName", Source::kSample, {"--by-name"}, false, 0, -1, numbered(0, 7)},
    // After a seek the frame is decoded without its extension's
    // transparency, over whatever the canvas held: compared as delivered.
    {"SampleSeek3", Source::kSample, {"--seek", "3"}, true, 3, -1, numbered(3, 4)},
    {"SampleSeekClamped", Source::kSample, {"--seek=99"}, true, 99, -1, numbered(6, 1)},
    {"SampleSeekNegative", Source::kSample, {"--seek", "-4"}, true, -4, -1, numbered(0, 7)},
    // Past the end every read repeats the last image; the counter goes on.
    {"SampleCountPastEnd", Source::kSample, {"--count", "10"}, false, 0, 10, numbered(0, 10)},
    {"SampleSeekAndCount", Source::kSample, {"--seek", "5", "--count", "2"}, true, 5, 2, numbered(5, 2)},
    {"NoListedFrameStillOne", Source::kNoFrames, {}, false, 0, -1, numbered(0, 1)},
    {"PatternThree", Source::kPattern, {}, false, 0, -1, numbered(0, 3)},
    {"PeerAnimation", Source::kPeerAnimation, {}, false, 0, -1, numbered(0, 4)},
    {"PeerHighColour", Source::kPeerHighColour, {"--by-name"}, false, 0, -1, numbered(0, 4)},
};

// The case's own name becomes the test's name, so it must be unique in the table and have no
// spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, FramesCommand, ::testing::ValuesIn(kFramesCases),
                         [](const ::testing::TestParamInfo<FramesCase> &instance) { return instance.param.name; });

}  // namespace
}  // namespace cli_test
