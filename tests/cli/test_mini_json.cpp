// The JSON reader the info tests rely on must refuse what is not JSON,
// or those tests would pass on broken output.
#include <gtest/gtest.h>

#include "mini_json.h"

namespace cli_test {
namespace {

TEST(MiniJson, AcceptsAndRefuses) {
    struct Case {
        const char *text;
        bool ok;
    };
    const Case cases[] = {
        {"[]", true},
        {" {\"a\": [1, -2, 3.5e1, true, false, null, \"x\\\"\\u0041\"]} \n", true},
        {"", false},
        {"[1, 2,]", false},
        {"{\"a\" 1}", false},
        {"{\"a\": 1,}", false},
        {"[01]", false},
        {"[\"tab\there\"]", false},
        {"[1] [2]", false},
        {"{'a': 1}", false},
        {"[1", false},
    };
    for (const Case &c : cases) EXPECT_EQ(parseJson(c.text).ok, c.ok) << c.text;
}

TEST(MiniJson, ReadsValues) {
    const JsonParse p = parseJson("{\"n\": 42, \"s\": \"a\\\\b\", \"list\": [{\"k\": -7}], \"f\": 0.5}");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.value.find("n")->integer, 42);
    EXPECT_TRUE(p.value.find("n")->integral);
    EXPECT_EQ(p.value.find("s")->text, "a\\b");
    EXPECT_EQ(p.value.find("list")->items.at(0).find("k")->integer, -7);
    EXPECT_FALSE(p.value.find("f")->integral);
    EXPECT_EQ(p.value.find("missing"), nullptr);
}

}  // namespace
}  // namespace cli_test
