// pelkin info, frames and sheet with --standard: what they print and write
// is what the standard playback calls deliver, read the same way here.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>

#include <sys/stat.h>

#include "cli_fixtures.h"
#include "cli_harness.h"
#include "contact_sheet.h"
#include "json_expect.h"
#include "mini_json.h"

namespace cli_test {
namespace {

// Four images, the stream cut in the middle of the last one's data.
gifw::Bytes cutInLastImage() {
    gifw::GifBuilder b;
    gifw::header(b, 8, 6, fixturePalette());
    for (int k = 0; k < 4; ++k) {
        gifw::graphicControl(b, 5 + k);
        gifw::Bytes px;
        // The values stay within 0 to 7. Since 3 and 8 share no factor, eight neighbouring pixels
        // take all eight values, and the shift k * 5 (0, 5, 2 and 7 modulo 8) makes the four
        // images differ, so that a mix-up of frames changes the checksums.
        for (int p = 0; p < 48; ++p) px.push_back(static_cast<uint8_t>((p * 3 + k * 5) % 8));
        gifw::image(b, 0, 0, 8, 6, px);
    }
    // No trailer has been written, so the 12 bytes removed come from the fourth image itself. The
    // image stays in the count, but its data ends early.
    b.bytes.resize(b.bytes.size() - 12);
    return b.bytes;
}

// The options drive the tool, while seek and count are handed to playStandard, where -1 also means
// not given. The two must say the same thing, or the expected frames are not those the tool was
// asked for.
struct JsonCase {
    const char *name;
    std::vector<std::string> options;
    int32_t seek;   // -1: no --seek
    int32_t count;  // -1: no --count
    const char *openedBy;
};

// Failures show the case's name rather than the raw bytes of the struct.
void PrintTo(const JsonCase &c, std::ostream *os) { *os << c.name; }

class StandardInfoJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(StandardInfoJson, SaysWhatTheStandardCallsSay) {
    const JsonCase &c = GetParam();
    ScratchDir dir;
    std::vector<std::string> files = {samplePath(), optimisedPath(), dir.write("pattern.gif", patternGif(4)),
                                      dir.write("cut.gif", cutInLastImage())};
    const std::string peer = peerSuiteFile("animation.gif");
    if (!peer.empty()) files.push_back(peer);

    JsonParse parse;
    // No --frames here, yet a "frames" array is demanded below: with --standard the frames are
    // listed without being asked for.
    ASSERT_TRUE(runInfoJson({"info", "--standard", "--json"}, c.options, files, &parse));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const JsonValue &object = parse.value.items[i];
        const std::vector<uint8_t> bytes = readBytes(files[i]);
        // The expected values come from a second play of the same bytes, so the table needs no
        // numbers for each file, and a peer file can join without any.
        const StandardPlay play = playStandard(bytes, c.seek, c.count);
        // An error here would leave nothing worth comparing, so the test stops at once.
        ASSERT_EQ(play.error, PELKIN_ERROR_NONE);
        EXPECT_TRUE(booleanMember(object, "ok"));
        EXPECT_EQ(stringMember(object, "interface"), "standard");
        EXPECT_EQ(stringMember(object, "openedBy"), c.openedBy);
        EXPECT_EQ(integerMember(object, "size"), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(integerMember(object, "frameCount"), play.info.frameCount);
        EXPECT_EQ(integerMember(object, "width"), play.info.width);
        EXPECT_EQ(integerMember(object, "height"), play.info.height);
        EXPECT_EQ(integerMember(object, "loopCount"), play.info.loopCount);
        EXPECT_EQ(booleanMember(object, "truncated"), play.info.truncated != 0);
        if (c.seek >= 0) {
            EXPECT_EQ(integerMember(object, "seek"), c.seek);
        } else {
            // The member must be missing when no seek was asked for, which keeps a seek to 0
            // distinguishable from none.
            EXPECT_EQ(object.find("seek"), nullptr);
        }

        const JsonValue *frames = object.find("frames");
        ASSERT_NE(frames, nullptr);
        // Also guards the loop, which indexes the JSON list by the library's frame count. For
        // Seek3 with pattern.gif, four images less three leaves one entry.
        ASSERT_EQ(frames->items.size(), play.frames.size());
        for (size_t f = 0; f < play.frames.size(); ++f) {
            SCOPED_TRACE("frame entry " + std::to_string(f));
            const JsonValue &entry = frames->items[f];
            const MorvanePelkinFrameInfo &expected = play.frames[f];
            EXPECT_EQ(integerMember(entry, "frame"), expected.index);
            EXPECT_EQ(integerMember(entry, "delayMs"), expected.delayMs);
            EXPECT_EQ(integerMember(entry, "disposal"), expected.disposal);
            const JsonValue *changed = entry.find("changed");
            // The order is left, top, width, height. The null test comes first in the condition,
            // and the four elements must be there before the loop below indexes them.
            ASSERT_TRUE(changed && changed->items.size() == 4u);
            const int32_t rect[4] = {expected.dirtyLeft, expected.dirtyTop, expected.dirtyWidth,
                                     expected.dirtyHeight};
            for (int k = 0; k < 4; ++k) EXPECT_EQ(changed->items[k].integer, rect[k]) << "changed[" << k << "]";
            EXPECT_EQ(booleanMember(entry, "complete"), expected.complete != 0);
            // The words are hashed with their alpha byte, so a pixel with the right colour but the
            // wrong transparency changes the checksum.
            EXPECT_EQ(stringMember(entry, "fnv1a"), hex8(fnv1aOfWords(play.pixels[f])));
        }
    }
}

const JsonCase kJsonCases[] = {
    {"Plain", {}, -1, -1, "buffer"},
    {"ByName", {"--by-name"}, -1, -1, "name"},
    {"Seek3", {"--seek", "3"}, 3, -1, "buffer"},
    {"Count2", {"--count", "2"}, -1, 2, "buffer"},
    // --count past the last frame reads what is there.
    {"SeekAndCountPastEnd", {"--seek", "1", "--count", "50"}, 1, 50, "buffer"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StandardInfoJson, ::testing::ValuesIn(kJsonCases),
                         [](const ::testing::TestParamInfo<JsonCase> &c) { return c.param.name; });

// The numbers the optimised sample was written with, read back through the
// tool: per-frame delays and disposals, the loop count.
TEST(StandardInfoText, OptimisedSampleFrameByFrame) {
    const ToolRun run = runTool({"info", "--standard", optimisedPath()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Here the frame count, screen, loop and opening are fixed text; the frame lines further down
    // are built from the library's play.
    for (const char *line : {"  frames     7\n", "  screen     72 x 48\n",
                             "  loop       2 repeats after the first play\n", "  truncated  no\n",
                             "  opened     by buffer\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "in:\n" << run.out;
    const StandardPlay play = playStandard(readBytes(optimisedPath()), -1, -1);
    ASSERT_EQ(play.frames.size(), 7u);
    // These two tables are written out by hand, so the library's values are held to known numbers
    // before they are used to build the expected lines. The last delay is 0 and must be reported
    // as 0, not replaced by a default.
    const int32_t delays[7] = {400, 100, 150, 200, 250, 300, 0};
    const int32_t disposals[7] = {1, 3, 3, 3, 3, 2, 1};
    for (size_t i = 0; i < play.frames.size(); ++i) {
        const MorvanePelkinFrameInfo &f = play.frames[i];
        EXPECT_EQ(f.delayMs, delays[i]);
        EXPECT_EQ(f.disposal, disposals[i]);
        char line[160];
        // The text must match to the space. "complete" is part of it, so a frame reported as cut
        // short would not be found.
        std::snprintf(line, sizeof line, "  frame %d  delay %d ms  disposal %d  changed %d,%d %dx%d  complete  fnv1a %s\n",
                      f.index, f.delayMs, f.disposal, f.dirtyLeft, f.dirtyTop, f.dirtyWidth, f.dirtyHeight,
                      hex8(fnv1aOfWords(play.pixels[i])).c_str());
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "in:\n" << run.out;
    }
}

// Each entry of lines has to occur somewhere in the output, in any order. The GIF is held by
// value, built when the table is.
struct LoopCase {
    const char *name;
    gifw::Bytes bytes;
    std::vector<std::string> lines;
};

void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.name; }

// One 8 x 6 image filled with colour index 1, 48 pixels in all. The number passed goes into the
// looping extension, where 0 means forever and a higher number counts the repeats after the first
// play.
gifw::Bytes loopingGif(int loops) {
    gifw::GifBuilder b;
    gifw::header(b, 8, 6, fixturePalette());
    gifw::netscapeLoop(b, loops);
    gifw::image(b, 0, 0, 8, 6, gifw::Bytes(48, 1));
    gifw::trailer(b);
    return b.bytes;
}

class StandardInfoSummary : public ::testing::TestWithParam<LoopCase> {};

// frames and sheet say on stderr that a stream was cut, and still succeed;
// a whole stream gets no note.
TEST(StandardFrames, NoteACutStreamOnStderr) {
    ScratchDir dir;
    const std::string cut = dir.write("cut.gif", cutInLastImage());
    for (const std::string command : {"frames", "sheet"}) {
        SCOPED_TRACE(command);
        // For frames, -o names a folder to fill; for sheet it names the PNG itself.
        const std::string out = dir.path(command == "frames" ? "out" : "sheet.png");
        const ToolRun run = runTool({command, "--standard", cut, "-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // An exact comparison: the note must come once, and nothing else may be on stderr.
        EXPECT_EQ(run.err, "pelkin: " + cut + ": note: the stream ends before its trailer\n");
        // Run as the control, with an output name of its own for each command. For frames,
        // "w-frames.png" is simply the name of a folder.
        const ToolRun whole = runTool({command, "--standard", optimisedPath(), "-o", dir.path("w-" + command + ".png")});
        EXPECT_EQ(whole.exitCode, 0) << whole.err;
        EXPECT_EQ(whole.err, "");
    }
}

// The file's name is left out of the expected lines because it lies in a scratch folder.
TEST_P(StandardInfoSummary, NamesTheLoopCountAndACutStream) {
    const LoopCase &c = GetParam();
    ScratchDir dir;
    const ToolRun run = runTool({"info", "--standard", dir.write("in.gif", c.bytes)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string &line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << "in:\n" << run.out;
}

// A file without the extension must read differently from one that loops, even though it too ends
// after a fixed number of plays. In the cut file the count stays 4, and the damaged frame's line
// says "cut short" where a whole one says "complete".
const LoopCase kLoopCases[] = {
    {"Forever", loopingGif(0), {"  loop       forever\n"}},
    {"Once", loopingGif(1), {"  loop       1 repeat after the first play\n"}},
    {"NoExtension", patternGif(1), {"  loop       plays once (no looping extension)\n", "  truncated  no\n"}},
    {"Cut", cutInLastImage(), {"  truncated  yes: the stream ends before its trailer\n", "  frames     4\n", "  cut short  fnv1a "}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StandardInfoSummary, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase> &c) { return c.param.name; });

// Seek and count describe the play, first and written the files it should leave. With 7 images and
// a seek to 5, first is 5 and written is 2: frame-0005.png and frame-0006.png.
struct FramesCase {
    const char *name;
    bool optimised;  // else the first sample
    std::vector<std::string> options;
    int32_t seek, count;
    int32_t first, written;  // the files expected: frame-first .. frame-(first + written - 1)
};

void PrintTo(const FramesCase &c, std::ostream *os) { *os << c.name; }

class StandardFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(StandardFrames, WritesEachFrameWithItsAlpha) {
    const FramesCase &c = GetParam();
    ScratchDir dir;
    const std::string input = c.optimised ? optimisedPath() : samplePath();
    const std::string out = dir.path("out");
    std::vector<std::string> args = {"frames", "--standard", input, "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<std::string> expectedNames;
    for (int32_t i = c.first; i < c.first + c.written; ++i) {
        char name[32];
        // The number in the name is the frame's index in the GIF, padded to four digits, so after
        // a seek the names do not restart at 0.
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        expectedNames.push_back(name);
    }
    // Comparing the whole listing also catches a file too many, not only one missing.
    ASSERT_EQ(listFolder(out), expectedNames);
    const StandardPlay play = playStandard(readBytes(input), c.seek, c.count);
    // Both lists are indexed together below, so a wrong first or written in the table stops the
    // test here.
    ASSERT_EQ(play.pixels.size(), expectedNames.size());
    for (size_t i = 0; i < play.pixels.size(); ++i) {
        SCOPED_TRACE(expectedNames[i]);
        // The true asks for the alpha channel as well, which makes the picture four bytes a pixel;
        // the p * 4 below depends on it.
        const RgbPicture png = readPng(out + "/" + expectedNames[i], true);
        ASSERT_TRUE(png.ok) << png.error;
        ASSERT_EQ(png.width, play.info.width);
        ASSERT_EQ(png.height, play.info.height);
        size_t mismatches = 0, first = 0;
        for (size_t p = 0; p < play.pixels[i].size(); ++p) {
            const uint8_t *q = &png.rgb[p * 4];
            // The PNG holds red, green, blue, alpha, while the library's word has alpha on top.
            // Bytes FF 00 00 FF therefore become 0xFFFF0000, opaque red.
            const uint32_t fromPng = static_cast<uint32_t>(q[3]) << 24 | static_cast<uint32_t>(q[0]) << 16 |
                                     static_cast<uint32_t>(q[1]) << 8 | q[2];
            // The increment runs only for a pixel that differs, and it yields 0 only the first
            // time, so first keeps the earliest mismatch while the count goes on. One message then
            // stands for the whole picture instead of one for each pixel.
            if (fromPng != play.pixels[i][p] && mismatches++ == 0) first = p;
        }
        EXPECT_EQ(mismatches, 0u) << "first at pixel " << first;
    }
}

const FramesCase kFramesCases[] = {
    {"Optimised", true, {}, -1, -1, 0, 7},
    {"OptimisedByName", true, {"--by-name"}, -1, -1, 0, 7},
    // A seek lands exactly: frame 5 as played from the start, one ball gone.
    {"OptimisedSeek5", true, {"--seek", "5"}, 5, -1, 5, 2},
    {"SampleCount3", false, {"--count", "3"}, -1, 3, 0, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, StandardFrames, ::testing::ValuesIn(kFramesCases),
                         [](const ::testing::TestParamInfo<FramesCase> &c) { return c.param.name; });

// The sheet is read without alpha, so a pixel is three bytes here, and the result has a zero top
// byte. The coordinates are not checked against the picture.
uint32_t rgbAt(const RgbPicture &png, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(y) * png.width + x) * 3;
    return static_cast<uint32_t>(png.rgb[at]) << 16 | static_cast<uint32_t>(png.rgb[at + 1]) << 8 | png.rgb[at + 2];
}

// Drawn 1:1: every opaque pixel is the frame's colour, every transparent
// one the checkerboard laid on the thumbnail.
TEST(StandardSheet, TransparencyShowsTheCheckerboard) {
    ScratchDir dir;
    const std::string sheetPath = dir.path("sheet.png");
    // A cell of 72 equals the frame's width, so the 72 x 48 frames are neither enlarged nor
    // averaged and each sheet pixel can be traced to one word.
    const ToolRun run = runTool({"sheet", "--standard", optimisedPath(), "-o", sheetPath, "--cell", "72"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("over a checkerboard"), std::string::npos) << run.out;
    const RgbPicture png = readPng(sheetPath);
    ASSERT_TRUE(png.ok) << png.error;
    const pelkin_cli::SheetLayout layout = pelkin_cli::planSheet(72, 48, 7, 72, 0, "6");
    // The loops below rely on the 1:1 size; at another scale x and y would no longer address the
    // frame directly.
    ASSERT_EQ(layout.thumbWidth, 72);
    const StandardPlay play = playStandard(readBytes(optimisedPath()), -1, -1);
    ASSERT_EQ(play.pixels.size(), 7u);
    size_t transparent = 0;
    for (int32_t i = 0; i < 7; ++i) {
        int32_t x0 = 0, y0 = 0;
        pelkin_cli::thumbnailOrigin(layout, i, &x0, &y0);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 72; ++x) {
                const uint32_t word = play.pixels[i][static_cast<size_t>(y) * 72 + x];
                transparent += word == 0;
                // Alpha is tested as zero or not, which is enough at 1:1. The checkerboard is
                // asked for at the thumbnail's own x and y, not the sheet's, so its pattern starts
                // afresh in every cell.
                const uint32_t expected = word >> 24 ? (word & 0xFFFFFFu) : pelkin_cli::checkerAt(x, y);
                ASSERT_EQ(rgbAt(png, x0 + x, y0 + y), expected) << "cell " << i << " at " << x << "," << y;
            }
    }
    // Without this the test could pass on frames that have no transparent pixel and never look at
    // the checkerboard.
    EXPECT_GT(transparent, 0u) << "the sample's corners are transparent";
}

// Shrunk, a box half transparent shows half the checkerboard through.
TEST(StandardSheet, ShrinkingMixesAlphaWithTheCheckerboard) {
    // Two rows of one transparent and one opaque red pixel, so the single target pixel averages
    // two of each.
    const uint32_t frame[4] = {0x00000000u, 0xFFFF0000u, 0x00000000u, 0xFFFF0000u};
    pelkin_cli::RgbImage out;
    ASSERT_TRUE(pelkin_cli::allocateRgb(&out, 1, 1));
    pelkin_cli::drawScaled(&out, 0, 0, 1, 1, frame, 2, 2, pelkin_cli::FramePixels::kAlpha);
    const uint32_t light = pelkin_cli::kCheckerLight & 0xFF;  // grey: the same in every channel
    // The transparent pixels count as the light square, in which the target pixel (0, 0) lies. The
    // + 2 is half the divisor, which rounds the mean to the nearest value instead of down.
    EXPECT_EQ(out.rgb[0], (2 * 255 + 2 * light + 2) / 4);
    EXPECT_EQ(out.rgb[1], (2 * light + 2) / 4);
    EXPECT_EQ(out.rgb[2], (2 * light + 2) / 4);
    // The six calls' words carry no alpha: the same frame is red and black.
    pelkin_cli::drawScaled(&out, 0, 0, 1, 1, frame, 2, 2, pelkin_cli::FramePixels::kOpaque);
    // (510 + 2) / 4 = 128: now the zero words count as black and the checkerboard has no part in
    // the mean.
    EXPECT_EQ(out.rgb[0], (2 * 255 + 2) / 4);
    EXPECT_EQ(out.rgb[1], 0);
}

// A file that is missing and one that is there but empty both have no bytes, yet must end with
// statuses 3 and 4, so the table needs to tell them apart.
enum class Input { kBytes, kMissing };

// extra holds options put after the file; exitCode is expected from both commands, while key is
// looked for in the JSON of info.
struct RefusalCase {
    const char *name;
    Input input;
    gifw::Bytes bytes;
    std::vector<std::string> extra;
    int exitCode;
    const char *key;
    int32_t libraryError;  // its text is the message; -1: the tool's own words
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// The header claims 20000 x 20000, or 400 million pixels, while the only image is a single pixel.
// The file stays tiny, and the size of the screen alone has to bring the refusal.
gifw::Bytes hugeScreen() {
    gifw::GifBuilder b;
    gifw::header(b, 20000, 20000, fixturePalette());
    gifw::image(b, 0, 0, 1, 1, gifw::Bytes(1, 0));
    gifw::trailer(b);
    return b.bytes;
}

// For three frames the valid seeks are 0 to 2, so 3 is the first one out of range. TooShort has a
// proper signature and nothing after it, while NotAGif is longer and wrong from its first byte,
// which keeps the two reasons apart.
const RefusalCase kRefusals[] = {
    {"NoImage", Input::kBytes, noFrameGif(), {}, 10, "no-image", PELKIN_ERROR_NO_IMAGE},
    {"ScreenOverTheLimit", Input::kBytes, hugeScreen(), {}, 8, "too-large", PELKIN_ERROR_TOO_LARGE},
    {"Missing", Input::kMissing, {}, {}, 3, "unreadable", -1},
    {"Empty", Input::kBytes, {}, {}, 4, "empty", -1},
    {"TooShort", Input::kBytes, bytesOf("GIF89a"), {}, 5, "too-short", -1},
    {"NotAGif", Input::kBytes, bytesOf("PNG!........."), {}, 6, "not-a-gif", -1},
    {"SeekPastTheEnd", Input::kBytes, patternGif(3), {"--seek", "3"}, 2, "seek-out-of-range", -1},
    {"SeekNegative", Input::kBytes, patternGif(3), {"--seek", "-1"}, 2, "seek-out-of-range", -1},
};

// The bool chooses how the file is opened, true for by name. Combined with the table it runs each
// refusal both ways, and the status, key and any library text must not depend on the way.
class StandardRefusal : public ::testing::TestWithParam<std::tuple<RefusalCase, bool>> {};

// By name, a FIFO is refused by the library without being opened, and the
// tool does not open it either to say why (it would wait for a writer).
TEST(StandardRefusal, FifoByNameIsNotOpened) {
    ScratchDir dir;
    const std::string fifo = dir.path("pipe.gif");
    // Nobody ever opens the pipe for writing, so a tool that opened it for reading in the usual
    // way would hang here instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun run = runTool({"info", "--standard", "--by-name", "--json", fifo});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const JsonParse parse = parseJson(run.out);
    ASSERT_TRUE(parse.ok) << parse.error << "\n" << run.out;
    ASSERT_EQ(parse.value.items.size(), 1u);
    // The status is the same 3 as for a missing file; the message is what shows that the library
    // recognised something other than a regular file.
    EXPECT_EQ(stringMember(parse.value.items[0], "message"), MorvanePelkinErrorText(PELKIN_ERROR_NOT_A_FILE));
}

// Through info --json (the key and status), by buffer and by name, and
// through frames, whose status must be the same.
TEST_P(StandardRefusal, SaysWhyWithItsOwnExitStatus) {
    const RefusalCase &c = std::get<0>(GetParam());
    const bool byName = std::get<1>(GetParam());
    ScratchDir dir;
    // For a missing file the path is only formed and nothing is written to it.
    const std::string file = c.input == Input::kMissing ? dir.path("missing.gif") : dir.write("in.gif", c.bytes);
    std::vector<std::string> args = {"info", "--standard", "--json", file};
    if (byName) args.push_back("--by-name");
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const JsonParse parse = parseJson(run.out);
    ASSERT_TRUE(parse.ok) << parse.error << "\n" << run.out;
    ASSERT_EQ(parse.value.items.size(), 1u);
    const JsonValue &object = parse.value.items[0];
    EXPECT_FALSE(booleanMember(object, "ok"));
    EXPECT_EQ(stringMember(object, "error"), c.key);
    EXPECT_EQ(integerMember(object, "exitCode"), c.exitCode);
    // With -1 the wording is the tool's own and only the key and status are held fixed. Otherwise
    // the message must be the library's text for that error, word for word.
    if (c.libraryError >= 0) {
        EXPECT_EQ(stringMember(object, "message"), MorvanePelkinErrorText(c.libraryError));
    }
    // The reason also goes to stderr when --json is given, with the file named in front.
    EXPECT_NE(run.err.find(file + ": "), std::string::npos) << run.err;

    // Turns the same argument list into a frames command. Slot 2 held --json and becomes -o, and
    // the folder goes in at slot 3, ahead of the file, giving frames, --standard, -o, out, file
    // and then the options. The slots are fixed numbers, so a change to the list above must be
    // carried over here.
    args[0] = "frames";
    args[2] = "-o";
    args.insert(args.begin() + 3, dir.path("out"));
    EXPECT_EQ(runTool(args).exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardRefusal,
                         ::testing::Combine(::testing::ValuesIn(kRefusals), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<RefusalCase, bool>> &c) {
                             // Each case appears twice, and GoogleTest needs distinct names, so
                             // the way of opening is added: NoImageByName and NoImageByBuffer.
                             return std::string(std::get<0>(c.param).name) +
                                    (std::get<1>(c.param) ? "ByName" : "ByBuffer");
                         });

}  // namespace
}  // namespace cli_test
