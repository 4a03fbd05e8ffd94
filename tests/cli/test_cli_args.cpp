// The command line as parsed: what each accepted spelling sets. (What is
// refused, and how it is reported, is in test_cli_errors.cpp.)
#include <gtest/gtest.h>

#include "cli_args.h"

namespace cli_test {
namespace {

using pelkin_cli::CliOptions;
using pelkin_cli::Command;

// Puts the program name in front, as main() would receive it. The pointers in `argv` borrow from
// `args`, so they are taken after the insert, which may move the strings, and hold only during
// this call. No null pointer ends the array; the parser has to go by the count.
pelkin_cli::ParseResult parse(std::vector<std::string> args) {
    args.insert(args.begin(), "pelkin");
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    return pelkin_cli::parseArguments(static_cast<int>(argv.size()), argv.data());
}

// Options may stand between files without breaking up the list, and the files keep their order.
TEST(CliArgs, OptionsBeforeAndAfterFiles) {
    const auto r = parse({"info", "--frames", "a.gif", "--json", "b.gif", "--by-name"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.command, Command::kInfo);
    EXPECT_EQ(r.options.files, (std::vector<std::string>{"a.gif", "b.gif"}));
    EXPECT_TRUE(r.options.listFrames);
    EXPECT_TRUE(r.options.json);
    EXPECT_TRUE(r.options.byName);
    EXPECT_FALSE(r.options.hasSeek);
    EXPECT_FALSE(r.options.hasCount);
}

TEST(CliArgs, ValuesSeparateOrJoined) {
    struct Case {
        std::vector<std::string> args;
        // A count of 0 means that --count is not given, which the loop turns into the expected
        // hasCount.
        int32_t seek, count, cell, columns;
        std::string output;
    };
    // The values -2 and -2147483648 begin with a dash and must still be read as values, not as
    // options; the second is also the lowest int32_t. The last case leaves out --cell and
    // --columns, so its 128 and 0 are the defaults.
    const Case cases[] = {
        {{"sheet", "a.gif", "-o", "s.png", "--seek", "3", "--count", "4", "--cell", "64", "--columns", "5"},
         3, 4, 64, 5, "s.png"},
        {{"sheet", "--output=s.png", "--seek=-2", "--count=9", "--cell=7", "--columns=1", "a.gif"},
         -2, 9, 7, 1, "s.png"},
        {{"frames", "a.gif", "--output", "dir", "--seek", "-2147483648"}, INT32_MIN, 0, 128, 0, "dir"},
    };
    for (const Case &c : cases) {
        const auto r = parse(c.args);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.options.hasSeek);
        EXPECT_EQ(r.options.seek, c.seek);
        EXPECT_EQ(r.options.hasCount, c.count != 0);
        EXPECT_EQ(r.options.count, c.count);
        EXPECT_EQ(r.options.cell, c.cell);
        EXPECT_EQ(r.options.columns, c.columns);
        EXPECT_EQ(r.options.output, c.output);
        EXPECT_EQ(r.options.files, (std::vector<std::string>{"a.gif"}));
    }
}

// After "--" even "-o" is a file name, and so does not ask for a path.
TEST(CliArgs, DoubleDashEndsOptions) {
    const auto r = parse({"info", "--", "--json", "-o"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.options.json);
    EXPECT_EQ(r.options.files, (std::vector<std::string>{"--json", "-o"}));
}

// "frames --help" has neither a file nor -o, which would otherwise be refused; asking for help
// lifts those demands.
TEST(CliArgs, HelpAndVersionNeedNoCommand) {
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_TRUE(parse({"frames", "--help"}).ok);
}

}  // namespace
}  // namespace cli_test
