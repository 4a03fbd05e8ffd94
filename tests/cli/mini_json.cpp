/*
 * Parses JSON by recursive descent into a tree of JsonValue and looks members up in that tree.
 * parseJson sets a Reader over the text; value() chooses by the next character and calls itself
 * for nested items, while string(), number() and literal() take in the leaves. They share the
 * cursor `at`, left just past whatever was accepted, and `error`. A failure returns false straight
 * up through the callers, and parseJson then turns the recorded error into the result.
 */
#include "mini_json.h"

#include <cctype>
#include <cstdlib>

namespace cli_test {

// Searches in document order, so with duplicate keys the first one wins. The pointer refers into
// this object and is good only while `members` stays unchanged.
const JsonValue *JsonValue::find(const std::string &key) const {
    if (kind != Kind::kObject) return nullptr;
    for (const auto &member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

namespace {

struct Reader {
    // A reference, not a copy: the text must outlive the Reader, as it does inside parseJson.
    const std::string &text;
    size_t at = 0;
    std::string error;

    bool fail(const std::string &why) {
        // The first error stays, because it has the offset where reading really stopped. Returning
        // false lets callers write `return fail(...)`.
        if (error.empty()) error = why + " at offset " + std::to_string(at);
        return false;
    }
    void skipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    }
    bool literal(const char *word) {
        const std::string w = word;
        // compare() clamps at the end of the text, so a cut-off "tru" is simply unequal.
        // Characters after the word, as in "truex", are left for the caller to reject.
        if (text.compare(at, w.size(), w) != 0) return fail("expected " + w);
        at += w.size();
        return true;
    }
    bool string(std::string *out) {
        if (at >= text.size() || text[at] != '"') return fail("expected a string");
        ++at;
        while (at < text.size() && text[at] != '"') {
            // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and mistaken for control
            // characters below 0x20; they are copied as they are.
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (c < 0x20) return fail("control character in a string");
            if (c != '\\') {
                *out += static_cast<char>(c);
                ++at;
                continue;
            }
            if (++at >= text.size()) return fail("unfinished escape");
            const char e = text[at++];
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                // Checked first because substr() would quietly return fewer than four characters
                // near the end.
                if (at + 4 > text.size()) return fail("short \\u escape");
                const std::string hex = text.substr(at, 4);
                char *end = nullptr;
                const long code = std::strtol(hex.c_str(), &end, 16);
                if (*end) return fail("bad \\u escape");
                at += 4;
                if (code < 0x80) *out += static_cast<char>(code);
                else *out += '?';  // no test needs more than ASCII
                break;
            }
            default: return fail("unknown escape");
            }
        }
        if (at >= text.size()) return fail("unterminated string");
        ++at;
        return true;
    }
    bool number(JsonValue *out) {
        const size_t start = at;
        if (at < text.size() && text[at] == '-') ++at;
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return fail("bad number");
        // JSON allows "0" and "0.5" but not "05"; the sign is already behind the cursor, so "-05"
        // fails too.
        if (text[at] == '0' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1])))
            return fail("leading zero");
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        // Decided by spelling, not by value: "1.0" and "1e2" are not integral, so a test can tell
        // that the tool printed a plain integer.
        bool integral = true;
        if (at < text.size() && text[at] == '.') {
            integral = false;
            ++at;
            if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return fail("bad fraction");
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            integral = false;
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
            if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return fail("bad exponent");
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        }
        const std::string digits = text.substr(start, at - start);
        out->kind = JsonValue::Kind::kNumber;
        out->integral = integral;
        out->number = std::strtod(digits.c_str(), nullptr);
        // Read from the digits and not from the double, which is exact only up to 2^53. For a
        // non-integral number `integer` keeps its default 0.
        if (integral) out->integer = std::strtoll(digits.c_str(), nullptr, 10);
        return true;
    }
    bool value(JsonValue *out, int depth) {
        // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 levels
        // are accepted and the 66th fails.
        if (depth > 64) return fail("nested too deep");
        skipSpace();
        if (at >= text.size()) return fail("expected a value");
        const char c = text[at];
        if (c == '{') {
            out->kind = JsonValue::Kind::kObject;
            ++at;
            skipSpace();
            if (at < text.size() && text[at] == '}') { ++at; return true; }
            for (;;) {
                skipSpace();
                std::string key;
                // A comma comes back here and demands another key, so {"a":1,} fails with
                // "expected a string at offset 7".
                if (!string(&key)) return false;
                skipSpace();
                if (at >= text.size() || text[at] != ':') return fail("expected ':'");
                ++at;
                JsonValue member;
                if (!value(&member, depth + 1)) return false;
                out->members.emplace_back(key, member);
                skipSpace();
                if (at < text.size() && text[at] == ',') { ++at; continue; }
                if (at < text.size() && text[at] == '}') { ++at; return true; }
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            out->kind = JsonValue::Kind::kArray;
            ++at;
            skipSpace();
            if (at < text.size() && text[at] == ']') { ++at; return true; }
            for (;;) {
                JsonValue item;
                // Likewise after a comma an item must follow: in [1,] the "]" falls through to
                // number() and fails at offset 3.
                if (!value(&item, depth + 1)) return false;
                out->items.push_back(item);
                skipSpace();
                if (at < text.size() && text[at] == ',') { ++at; continue; }
                if (at < text.size() && text[at] == ']') { ++at; return true; }
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            out->kind = JsonValue::Kind::kString;
            return string(&out->text);
        }
        if (c == 't') { out->kind = JsonValue::Kind::kBool; out->boolean = true; return literal("true"); }
        if (c == 'f') { out->kind = JsonValue::Kind::kBool; return literal("false"); }
        if (c == 'n') { out->kind = JsonValue::Kind::kNull; return literal("null"); }
        return number(out);
    }
};

}  // namespace

JsonParse parseJson(const std::string &text) {
    JsonParse parse;
    Reader reader{text, 0, std::string()};
    if (reader.value(&parse.value, 0)) {
        reader.skipSpace();
        // Without this check "{} x" would pass, since value() stops after the first complete
        // value.
        if (reader.at != text.size()) reader.fail("text after the value");
    }
    parse.ok = reader.error.empty();
    parse.error = reader.error;
    return parse;
}

}  // namespace cli_test
