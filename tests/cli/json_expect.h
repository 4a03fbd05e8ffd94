// json_expect.h - reading members of `pelkin info --json` objects inside a
// test, each missing or mistyped member a test failure of its own.
#ifndef PELKIN_TESTS_CLI_JSON_EXPECT_H
#define PELKIN_TESTS_CLI_JSON_EXPECT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

}  // namespace cli_test

#endif
