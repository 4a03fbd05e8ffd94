// What the library can only answer with 0, the tool explains: each kind of
// file it refuses gives its own message and exit status, whichever way the
// file is opened and whichever command meets it.
#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "cli_fixtures.h"
#include "cli_harness.h"

namespace cli_test {
namespace {

// kTwoGiB: the bytes, then a hole up to 2^31 bytes (sparse, so cheap):
// one byte more than the library's sizes can count.
enum class Make { kBytes, kMissing, kDirectory, kTwoGiB };

// One input and the refusal it must cause. `bytes` is used only for kBytes and kTwoGiB, and every
// entry of `messageParts` must occur somewhere in stderr.
struct RefusalCase {
    const char *name;
    Make make;
    gifw::Bytes bytes;
    int exitCode;
    std::vector<std::string> messageParts;
};

// GoogleTest finds this by argument type and prints the case's name instead of a dump of the
// struct's bytes.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// The eight-byte PNG signature followed by the start of the IHDR chunk. Being longer than eight
// bytes, it also makes the message shorten its hex dump with "...".
gifw::Bytes pngStart() {
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48};
}

// `count` must not exceed the size, since the end iterator is computed without a check.
gifw::Bytes firstBytes(const gifw::Bytes &bytes, size_t count) {
    return gifw::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// Statuses by kind: 3 cannot be read, 4 empty, 5 too short, 6 not a GIF, 7 aspect byte, 8 canvas.
// The signature is judged before the length: "x" is one byte long but gets 6, while "GI" could
// still become a GIF and gets 5. A header takes 13 bytes, with the aspect byte last at offset 12,
// so the 12-byte case lacks just that one. For the largest screen, 65535 rounds up to 65536, and
// 65536 * 65536 * 4 = 17179869184 bytes.
const RefusalCase kRefusals[] = {
    {"Missing", Make::kMissing, {}, 3, {"cannot be read: No such file or directory"}},
    {"Directory", Make::kDirectory, {}, 3, {"is a directory"}},
    {"TwoGiB", Make::kTwoGiB, headerOnly(2, 2, 0), 3, {"is 2 GiB or larger (2147483648 bytes)"}},
    {"Empty", Make::kBytes, {}, 4, {"is empty (0 bytes)"}},
    {"PngFile", Make::kBytes, pngStart(), 6,
     {"is not a GIF", "89 50 4E 47 0D 0A 1A 0A ...", "\".PNG....\"", "47 49 46"}},
    {"LowerCaseSignature", Make::kBytes, bytesOf("GIf89a\x0a"), 6, {"47 49 66 38 39 61 0A", "\"GIf89a.\""}},
    {"OneByteNotGif", Make::kBytes, bytesOf("x"), 6, {"begins with 78 (\"x\")"}},
    {"TwoBytesOfSignature", Make::kBytes, bytesOf("GI"), 5, {"is too short: 2 bytes (47 49)", "take 13"}},
    // The library reads the missing size as 0xFFFF and calls the canvas too
    // large; the real trouble is the length, and that is what is said.
    {"SignatureAndVersionOnly", Make::kBytes, bytesOf("GIF89a"), 5, {"is too short: 6 bytes"}},
    {"NoAspectByte", Make::kBytes, firstBytes(headerOnly(10, 10, 0), 12), 5, {"is too short: 12 bytes"}},
    {"AspectByte", Make::kBytes, headerOnly(10, 10, 0x31), 7, {"pixel aspect byte 0x31", "offset 12"}},
    {"AspectByteFF", Make::kBytes, headerOnly(10, 10, 0xFF), 7, {"pixel aspect byte 0xFF"}},
    {"CanvasLargest", Make::kBytes, headerOnly(65535, 65535, 0), 8,
     {"canvas too large: 65536 x 65536", "screen 65535 x 65535", "17179869184 bytes"}},
    // 23171 rounds up to 23172: 23172^2 * 4 = 2147766336, just over.
    {"CanvasJustOver", Make::kBytes, headerOnly(23171, 23171, 0), 8,
     {"23172 x 23172", "2147766336 bytes", "more than 2147483647"}},
    // Canvas first, as the library checks: both faults, one answer.
    {"CanvasBeforeAspect", Make::kBytes, headerOnly(65535, 65535, 7), 8, {"canvas too large"}},
};

// One way of running the tool. The file goes after `before`, and `wantsOutput` adds -o for the
// commands that demand it; without it they would stop with a usage error before reaching the file.
struct Mode {
    const char *name;
    std::vector<std::string> before;  // arguments before the file
    bool wantsOutput;
};

void PrintTo(const Mode &c, std::ostream *os) { *os << c.name; }

// Between them these cover all three commands, and opening both by buffer and by name, which must
// give the same explanation.
const Mode kModes[] = {
    {"InfoBuffer", {"info"}, false},
    {"InfoByName", {"info", "--by-name"}, false},
    {"Frames", {"frames"}, true},
    {"SheetByName", {"sheet", "--by-name"}, true},
};

// Each test takes one refusal and one mode, so the 15 refusals and 4 modes make 60 tests.
class Refusal : public ::testing::TestWithParam<std::tuple<RefusalCase, Mode>> {};

TEST_P(Refusal, SaysWhyWithItsOwnExitStatus) {
    const RefusalCase &c = std::get<0>(GetParam());
    const Mode &mode = std::get<1>(GetParam());
    ScratchDir dir;
    // For kMissing nothing is created at this path, and that is the whole case.
    std::string file = dir.path("input.gif");
    if (c.make == Make::kBytes || c.make == Make::kTwoGiB) file = dir.write("input.gif", c.bytes);
    if (c.make == Make::kTwoGiB) {
        std::error_code ec;
        // Growing the file adds zeros without writing them. 2^31 is 2147483648, one above the
        // largest int32_t; the shift is done in uintmax_t because it would not fit an int.
        std::filesystem::resize_file(file, uintmax_t{1} << 31, ec);
        // A file system may refuse so large a file, which says nothing about the tool, so the case
        // is skipped rather than failed.
        if (ec) GTEST_SKIP() << "no 2 GiB file here: " << ec.message();
    }
    if (c.make == Make::kDirectory) std::filesystem::create_directory(file);

    std::vector<std::string> args = mode.before;
    args.push_back(file);
    const std::string out = dir.path("out.png");
    if (mode.wantsOutput) {
        args.push_back("-o");
        args.push_back(out);
    }
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // rfind() with position 0 can match only at the very start, so this tests a prefix: the
    // message must open with the tool's name and the path as it was given.
    EXPECT_EQ(run.err.rfind("pelkin: " + file + ": ", 0), 0u) << run.err;
    for (const std::string &part : c.messageParts)
        EXPECT_NE(run.err.find(part), std::string::npos) << "'" << part << "' not in: " << run.err;
    // A refusal goes to stderr alone, so a script reading stdout gets no half answer.
    EXPECT_EQ(run.out, "");
    if (mode.wantsOutput) {
        EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written for a refused file";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::Combine(::testing::ValuesIn(kRefusals), ::testing::ValuesIn(kModes)),
                         [](const ::testing::TestParamInfo<std::tuple<RefusalCase, Mode>> &instance) {
                             // Gives names such as PngFile_InfoByName. GoogleTest needs them
                             // unique and made of letters, digits and underscores, so the `name`
                             // fields must keep to that as well.
                             return std::string(std::get<0>(instance.param).name) + "_" + std::get<1>(instance.param).name;
                         });

// By name the library refuses what is not a regular file without reading
// it, and the tool must say so without reading it either: an open of a
// FIFO that nobody writes to would wait forever.
TEST(NotARegularFile, RefusedByNameIsExplainedWithoutBlocking) {
    ScratchDir dir;
    const std::string fifo = dir.path("pipe.gif");
    // Nothing here opens the pipe for writing, so a plain open for reading in the tool would hang
    // until the deadline.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> files[] = {{fifo, "(a FIFO)"},
                                                         {"/dev/zero", "(a character device)"}};
    for (const auto &file : files) {
        for (const Mode &mode : kModes) {
            // Leaves just the by-name modes, InfoByName and SheetByName; the rule about regular
            // files belongs to opening by name.
            if (std::find(mode.before.begin(), mode.before.end(), "--by-name") == mode.before.end()) continue;
            SCOPED_TRACE(file.first + " " + mode.name);
            std::vector<std::string> args = mode.before;
            args.push_back(file.first);
            if (mode.wantsOutput) args.insert(args.end(), {"-o", dir.path("out.png")});
            const ToolRun run = runTool(args, 20);
            // Asserted before the status, because a killed tool has exit code -1 and would
            // otherwise be reported as a wrong status.
            ASSERT_FALSE(run.timedOut) << "the tool blocked";
            EXPECT_EQ(run.exitCode, 3) << run.err;
            // The whole of stderr is compared, so an additional line would fail too.
            EXPECT_EQ(run.err, "pelkin: " + file.first + ": is not a regular file " + file.second +
                                   "; by name the library opens only regular files\n");
        }
    }
    // With --json the reason is also given as a fixed word in the document on stdout, for programs
    // that should not have to read the message.
    const ToolRun json = runTool({"info", "--by-name", "--json", fifo}, 20);
    ASSERT_FALSE(json.timedOut);
    EXPECT_NE(json.out.find("\"error\": \"not-a-regular-file\""), std::string::npos) << json.out;
}

struct UsageCase {
    const char *name;
    std::vector<std::string> args;
    const char *message;
};

void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }

// The files named here need not exist: the command line is judged before a file is opened,
// otherwise a missing one would give status 3 instead of 2. 9999999999 is a whole number but lies
// beyond int32_t, and it gets the same message as a word does.
const UsageCase kUsageErrors[] = {
    {"NoArguments", {}, "no command given"},
    {"UnknownCommand", {"play", "x.gif"}, "unknown command 'play'"},
    {"InfoWithoutFile", {"info"}, "info needs at least one FILE"},
    {"FramesWithoutOutput", {"frames", "x.gif"}, "frames needs -o DIR"},
    {"SheetWithoutOutput", {"sheet", "x.gif"}, "sheet needs -o FILE.png"},
    {"SheetTwoFiles", {"sheet", "a.gif", "b.gif", "-o", "s.png"}, "sheet needs exactly one FILE"},
    {"InfoWithOutput", {"info", "a.gif", "-o", "d"}, "-o is for frames and sheet"},
    {"JsonOnFrames", {"frames", "a.gif", "-o", "d", "--json"}, "options of info"},
    {"SeekNotANumber", {"info", "--seek", "two", "a.gif"}, "--seek needs a whole number, not 'two'"},
    {"SeekOutOfRange", {"info", "--seek=9999999999", "a.gif"}, "--seek needs a whole number"},
    {"SeekWithoutValue", {"info", "a.gif", "--seek"}, "--seek needs a number"},
    {"CountZero", {"frames", "a.gif", "-o", "d", "--count", "0"}, "--count needs a whole number of at least 1"},
    {"CellNegative", {"sheet", "a.gif", "-o", "s.png", "--cell=-5"}, "--cell needs a whole number of at least 1"},
    {"OutputWithoutValue", {"frames", "a.gif", "-o"}, "-o needs a path"},
    {"UnknownOption", {"info", "--loud", "a.gif"}, "unknown option '--loud'"},
};

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithStatus2AndSaysWhat) {
    const UsageCase &c = GetParam();
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("pelkin: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    const std::string hint = "\nTry 'pelkin --help'.\n";
    // Compares the end of stderr with the hint. The min() keeps the start from wrapping below zero
    // when stderr is shorter than the hint: an empty stderr gives 0 - 0 = 0 and a plain mismatch,
    // where a wrapped start would make substr() throw.
    EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), hint.size())), hint);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageError, ::testing::ValuesIn(kUsageErrors),
                         [](const ::testing::TestParamInfo<UsageCase> &instance) { return instance.param.name; });

TEST(Output, UnwritableTargetsGiveStatus9) {
    ScratchDir dir;
    // A regular file standing where the tool needs a folder. It blocks both the path itself and
    // any path below it.
    const std::string blocker = dir.write("file-not-folder", bytesOf("x"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Every input here opens well, so status 9 is about the output alone. The last is a GIF with a
    // canvas of width 0, which the library accepts but which cannot be written as a PNG.
    const Case cases[] = {
        {{"frames", samplePath(), "-o", blocker}, "cannot create the folder"},
        {{"frames", samplePath(), "-o", blocker + "/sub"}, "cannot create the folder"},
        {{"sheet", samplePath(), "-o", dir.path("no-such-folder/sheet.png")}, "cannot write"},
        {{"frames", dir.write("empty-canvas.gif", [] {
              gifw::GifBuilder b;
              gifw::header(b, 0, 10, {0, 0xFFFFFF});
              gifw::trailer(b);
              return b.bytes;
          }()), "-o", dir.path("frames")},
         "the canvas is 0 x 10; PNG has no empty pictures"},
    };
    for (const Case &c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 9) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(HelpAndVersion, HelpListsEveryExitStatus) {
    const ToolRun run = runTool({"--help"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("Usage: pelkin COMMAND", 0), 0u);
    // Looks for a line that starts with two spaces, the number and two more spaces. The text
    // around the number keeps 1 from being found inside 10.
    for (int code = 0; code <= 10; ++code)
        EXPECT_NE(run.out.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
    for (const char *word : {"info", "frames", "sheet", "--seek", "--count", "--by-name", "--json", "--frames",
                             "FNV-1a", "--standard"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    // --help wins over everything, even a bad command line.
    EXPECT_EQ(runTool({"bogus", "--nonsense", "--help"}).out, run.out);
}

TEST(HelpAndVersion, VersionIsTheProjectVersion) {
    const ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // Compared whole, so stdout holds this one line and nothing else.
    EXPECT_EQ(run.out, std::string("pelkin ") + PELKIN_CLI_VERSION + "\n");
}

}  // namespace
}  // namespace cli_test
