// json_expect.h - reading members of `pelkin info --json` objects inside a
// test, each missing or mistyped member a test failure of its own.
#ifndef PELKIN_TESTS_CLI_JSON_EXPECT_H
#define PELKIN_TESTS_CLI_JSON_EXPECT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_harness.h"
#include "mini_json.h"

namespace cli_test {

inline std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

inline int64_t integerMember(const JsonValue &object, const std::string &key) {
    const JsonValue *member = object.find(key);
    EXPECT_NE(member, nullptr) << key;
    if (!member) return -1;
    EXPECT_EQ(member->kind, JsonValue::Kind::kNumber) << key;
    EXPECT_TRUE(member->integral) << key;
    return member->integer;
}

inline std::string stringMember(const JsonValue &object, const std::string &key) {
    const JsonValue *member = object.find(key);
    EXPECT_NE(member, nullptr) << key;
    if (!member || member->kind != JsonValue::Kind::kString) return "<not a string>";
    return member->text;
}

inline bool booleanMember(const JsonValue &object, const std::string &key) {
    const JsonValue *member = object.find(key);
    EXPECT_TRUE(member && member->kind == JsonValue::Kind::kBool) << key;
    return member && member->boolean;
}

// Runs `pelkin ARGS... OPTIONS... FILES...` (info with --json) and parses
// what it prints, which must be an array of one object per file; false,
// with the test failed, when it is not.
inline bool runInfoJson(std::vector<std::string> args, const std::vector<std::string> &options,
                        const std::vector<std::string> &files, JsonParse *parse) {
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    *parse = parseJson(run.out);
    EXPECT_TRUE(parse->ok) << parse->error << "\n" << run.out;
    EXPECT_EQ(parse->value.kind, JsonValue::Kind::kArray);
    EXPECT_EQ(parse->value.items.size(), files.size());
    return run.exitCode == 0 && parse->ok && parse->value.items.size() == files.size();
}

}  // namespace cli_test

#endif
