// mini_json.h - a strict little JSON reader, enough to check that
// `pelkin info --json` prints a document that parses and says what the
// library says. Numbers are kept as integers when they are integers.
#ifndef PELKIN_TESTS_CLI_MINI_JSON_H
#define PELKIN_TESTS_CLI_MINI_JSON_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {

struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
    bool boolean = false;
    bool integral = false;
    int64_t integer = 0;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // Member lookup; null when absent or not an object.
    const JsonValue *find(const std::string &key) const;
};

struct JsonParse {
    bool ok = false;
    std::string error;  // with the byte offset
    JsonValue value;
};

// The whole text must be one value, surrounded by whitespace only.
JsonParse parseJson(const std::string &text);

}  // namespace cli_test

#endif
