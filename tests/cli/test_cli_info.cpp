// pelkin info: the text and the JSON say what the open says, and the
// frame checksums are those of the frames the library delivers.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>

#include "cli_fixtures.h"
#include "cli_harness.h"
#include "json_expect.h"
#include "mini_json.h"

namespace cli_test {
namespace {

// One file's object checked against the library played the same way.
void expectMatchesLibrary(const JsonValue &object, const std::string &path, bool doSeek, int32_t seek,
                          const std::string &openedBy) {
    // The trace adds the path to failures reported below. An ASSERT in this helper leaves only the
    // helper, so the caller's loop still goes on to the next file.
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = readBytes(path);
    // The last argument sets no limit on the frames played; doSeek and seek must mirror the
    // options the tool was given, or the two sides play different stretches.
    const LibraryPlay play = playWithLibrary(bytes, doSeek, seek, -1);
    ASSERT_TRUE(play.opened);
    EXPECT_EQ(stringMember(object, "file"), path);
    ASSERT_NE(object.find("ok"), nullptr);
    EXPECT_TRUE(object.find("ok")->boolean);
    EXPECT_EQ(stringMember(object, "openedBy"), openedBy);
    EXPECT_EQ(integerMember(object, "size"), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(integerMember(object, "frameCount"), play.frameCount);
    EXPECT_EQ(integerMember(object, "delayMs"), play.delayMs);
    EXPECT_EQ(integerMember(object, "width"), play.width);
    EXPECT_EQ(integerMember(object, "height"), play.height);
    // The screen size is read straight from the file's header, low byte first, because play.width
    // is the canvas and may be larger: a screen of 95 is stored as 5F 00 and gives 0x5F | 0 = 95,
    // while the canvas is 96.
    EXPECT_EQ(integerMember(object, "screenWidth"), bytes[6] | (bytes[7] << 8));
    EXPECT_EQ(integerMember(object, "screenHeight"), bytes[8] | (bytes[9] << 8));
    if (doSeek) {
        EXPECT_EQ(integerMember(object, "counterAfterSeek"), play.counterAfterSeek);
    } else {
        // Without a seek the member must be absent altogether, not present with a zero.
        EXPECT_EQ(object.find("counterAfterSeek"), nullptr);
    }

    const JsonValue *frames = object.find("frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->kind, JsonValue::Kind::kArray);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(frames->items.size(), play.frames.size());
    for (size_t i = 0; i < play.frames.size(); ++i) {
        SCOPED_TRACE("frame entry " + std::to_string(i));
        // The entry's number is the counter before the frame was read and "counter" the one after
        // it, so after a seek to 4 the list starts at 4 and not at 0.
        EXPECT_EQ(integerMember(frames->items[i], "frame"), play.countersBefore[i]);
        EXPECT_EQ(integerMember(frames->items[i], "counter"), play.countersAfter[i]);
        EXPECT_EQ(stringMember(frames->items[i], "fnv1a"), hex8(fnv1aOfWords(play.frames[i])));
    }
}

// The options go to the tool, doSeek and seek to the library; a new case must state the same seek
// in both places. The type lives in the unnamed namespace, which is what lets another test file
// have its own JsonCase.
struct JsonCase {
    const char *name;
    std::vector<std::string> options;
    bool doSeek;
    int32_t seek;
    const char *openedBy;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of a
// dump of the struct's bytes.
void PrintTo(const JsonCase &c, std::ostream *os) { *os << c.name; }

class InfoJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(InfoJson, ParsesAndMatchesTheLibrary) {
    const JsonCase &c = GetParam();
    ScratchDir dir;
    std::vector<std::string> files = {samplePath(), dir.write("pattern.gif", patternGif(3)),
                                      dir.write("none.gif", noFrameGif())};
    // An empty path means the peer file is not there; the case then runs with the other three
    // files.
    const std::string peer = peerSuiteFile("animation.gif");
    if (!peer.empty()) files.push_back(peer);

    JsonParse parse;
    // The files go to the tool in one run, and the objects are matched to them by position, so the
    // order of this vector is part of the check.
    ASSERT_TRUE(runInfoJson({"info", "--json", "--frames"}, c.options, files, &parse));
    for (size_t i = 0; i < files.size(); ++i)
        expectMatchesLibrary(parse.value.items[i], files[i], c.doSeek, c.seek, c.openedBy);
}

// No expected counter is written here, even for the seek to 1000: it comes from the library's own
// play. Such a seek still has to give an object with "ok" true, whereas --standard refuses a seek
// past the end.
const JsonCase kJsonCases[] = {
    {"Plain", {}, false, 0, "buffer"},
    {"ByName", {"--by-name"}, false, 0, "name"},
    {"Seek2", {"--seek", "2"}, true, 2, "buffer"},
    {"SeekPastEnd", {"--seek", "1000"}, true, 1000, "buffer"},
};

INSTANTIATE_TEST_SUITE_P(Cases, InfoJson, ::testing::ValuesIn(kJsonCases),
                         [](const ::testing::TestParamInfo<JsonCase> &instance) { return instance.param.name; });

// A plain TEST can share the fixture's name because the parameterised tests are registered under
// Cases/InfoJson, which is a different suite.
TEST(InfoJson, WithoutFramesHasNoFrameList) {
    const ToolRun run = runTool({"info", "--json", samplePath()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonParse parse = parseJson(run.out);
    ASSERT_TRUE(parse.ok) << parse.error;
    ASSERT_EQ(parse.value.items.size(), 1u);
    EXPECT_EQ(parse.value.items[0].find("frames"), nullptr);
    EXPECT_EQ(integerMember(parse.value.items[0], "frameCount"), 7);
}

// A failed file is an object of its own in the array, and the others are
// still reported; the exit status is that of the first failure.
TEST(InfoJson, FailedFileIsReportedInPlace) {
    ScratchDir dir;
    // Only four bytes long, yet the answer has to be not-a-gif rather than a complaint about the
    // length.
    const std::string bad = dir.write("bad.gif", bytesOf("PNG!"));
    // The two bad files fail with different statuses, 6 and then 3, so the 6 expected below can't
    // be the status of the last failure.
    const ToolRun run = runTool({"info", "--json", samplePath(), bad, dir.path("missing.gif")});
    EXPECT_EQ(run.exitCode, 6);
    const JsonParse parse = parseJson(run.out);
    ASSERT_TRUE(parse.ok) << parse.error << "\n" << run.out;
    ASSERT_EQ(parse.value.items.size(), 3u);
    EXPECT_TRUE(parse.value.items[0].find("ok")->boolean);
    const JsonValue &failed = parse.value.items[1];
    EXPECT_FALSE(failed.find("ok")->boolean);
    EXPECT_EQ(stringMember(failed, "file"), bad);
    EXPECT_EQ(stringMember(failed, "error"), "not-a-gif");
    EXPECT_EQ(integerMember(failed, "exitCode"), 6);
    // The message quotes the bytes found, in hex: P, N, G and ! are 50, 4E, 47 and 21.
    EXPECT_NE(stringMember(failed, "message").find("50 4E 47 21"), std::string::npos);
    EXPECT_EQ(stringMember(parse.value.items[2], "error"), "unreadable");
    EXPECT_EQ(integerMember(parse.value.items[2], "exitCode"), 3);
}

TEST(InfoText, ShowsWhatTheOpenReports) {
    const ToolRun run = runTool({"info", samplePath()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> bytes = readBytes(samplePath());
    // Each line is searched for on its own, so their order is not checked. The size comes from the
    // file itself and follows the sample when it is regenerated.
    for (const std::string &line :
         {samplePath() + "\n", std::string("  frames  7 listed\n"), std::string("  delay   500 ms\n"),
          std::string("  canvas  96 x 64 (screen 95 x 64, rounded up to even)\n"),
          "  size    " + std::to_string(bytes.size()) + " bytes\n",
          std::string("  opened  by buffer\n")})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "in:\n" << run.out;
    // The space after "frame" matters: the summary line "  frames  7 listed" has an s there and
    // does not match.
    EXPECT_EQ(run.out.find("  frame "), std::string::npos) << "frames only with --frames";
    EXPECT_EQ(run.out.find("  note "), std::string::npos) << "the sample is whole";
}

// A screen already even is shown once; the cut stream is noted everywhere
// the tool speaks of the file, and the exit status stays 0, since the
// library reads such a stream without fault.
TEST(InfoText, CutStreamIsNotedAndTheScreenShownBesideTheCanvas) {
    ScratchDir dir;
    const gifw::Bytes whole = patternGif(2);
    const std::string wholeFile = dir.write("whole.gif", whole);
    // Dropping 20 bytes takes the one-byte trailer and the end of the data before it; both images
    // are still counted, as the two files written below show.
    const std::string cutFile = dir.write("cut.gif", gifw::Bytes(whole.begin(), whole.end() - 20));
    const std::string note = "the stream ends before its trailer";
    for (const char *byName : {"", "--by-name"}) {
        SCOPED_TRACE(byName);
        std::vector<std::string> args = {"info", wholeFile, cutFile};
        // The empty string stands for the default way of opening and is not passed on, since the
        // tool would receive it as an argument of its own.
        if (*byName) args.push_back(byName);
        const ToolRun text = runTool(args);
        EXPECT_EQ(text.exitCode, 0) << text.err;
        const size_t cutAt = text.out.find(cutFile + "\n");
        ASSERT_NE(cutAt, std::string::npos) << text.out;
        // The first note anywhere must be the one found after the cut file's heading. whole.gif is
        // reported first, so a note about it would stand earlier and the two positions would
        // differ.
        EXPECT_EQ(text.out.find("  note "), text.out.find("  note    " + note + "\n", cutAt)) << text.out;
        // The line break straight after the size shows that no "(screen ...)" part follows when
        // the screen is already even.
        EXPECT_NE(text.out.find("  canvas  8 x 6\n"), std::string::npos) << text.out;

        args.push_back("--json");
        const ToolRun json = runTool(args);
        EXPECT_EQ(json.exitCode, 0) << json.err;
        const JsonParse parse = parseJson(json.out);
        ASSERT_TRUE(parse.ok) << parse.error << "\n" << json.out;
        ASSERT_EQ(parse.value.items.size(), 2u);
        EXPECT_FALSE(parse.value.items[0].find("truncated")->boolean);
        EXPECT_TRUE(parse.value.items[1].find("truncated")->boolean);
        EXPECT_EQ(integerMember(parse.value.items[1], "screenWidth"), 8);
        EXPECT_EQ(integerMember(parse.value.items[1], "screenHeight"), 6);
    }
    const ToolRun frames = runTool({"frames", cutFile, "-o", dir.path("frames")});
    EXPECT_EQ(frames.exitCode, 0) << frames.err;
    // Compared whole, so nothing but the note may appear on stderr.
    EXPECT_EQ(frames.err, "pelkin: " + cutFile + ": note: " + note + "\n");
    EXPECT_EQ(listFolder(dir.path("frames")).size(), 2u);
    EXPECT_EQ(runTool({"frames", wholeFile, "-o", dir.path("whole")}).err, "");
}

TEST(InfoText, FrameLinesCarryCounterAndChecksum) {
    const ToolRun run = runTool({"info", "--frames", "--seek", "4", samplePath()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const LibraryPlay play = playWithLibrary(readBytes(samplePath()), true, 4, -1);
    // Seven images less a seek to 4 leaves frames 4, 5 and 6.
    ASSERT_EQ(play.frames.size(), 3u);
    EXPECT_NE(run.out.find("  seek    counter 4\n"), std::string::npos) << run.out;
    for (size_t i = 0; i < play.frames.size(); ++i) {
        const std::string line = "  frame " + std::to_string(play.countersBefore[i]) + "  counter " +
                                 std::to_string(play.countersAfter[i]) + "  fnv1a " +
                                 hex8(fnv1aOfWords(play.frames[i])) + "\n";
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "in:\n" << run.out;
    }
}

// The oracle the checksums are compared with: standard FNV-1a constants
// (the published value for "a"), and each word's bytes taken low first.
TEST(InfoChecksum, OracleIsFnv1aOfTheWordBytesLowFirst) {
    // A second, byte-wise version of the hash, so that fnv1aOfWords is not checked against itself.
    auto fnv1aBytes = [](std::initializer_list<uint8_t> bytes) {
        uint32_t hash = 0x811C9DC5u;
        // The exclusive-or comes before the multiplication, which is what makes it the 1a variant;
        // the unsigned product wraps modulo 2^32 as the hash requires.
        for (uint8_t b : bytes) hash = (hash ^ b) * 0x01000193u;
        return hash;
    };
    EXPECT_EQ(fnv1aBytes({'a'}), 0xE40C292Cu);
    // With no words the loop never runs and the starting value comes back unchanged.
    EXPECT_EQ(fnv1aOfWords({}), 0x811C9DC5u);
    EXPECT_EQ(fnv1aOfWords({0x00112233u}), fnv1aBytes({0x33, 0x22, 0x11, 0x00}));
    // The two words differ only in having red and blue swapped, so a checksum blind to the channel
    // order would fail here.
    EXPECT_NE(fnv1aOfWords({0x00112233u}), fnv1aOfWords({0x00332211u}));
}

}  // namespace
}  // namespace cli_test
