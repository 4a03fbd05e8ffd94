// suite_conf.h - the peer GIF suite's <name>.conf files: [section] then
// "key = value" lines, which say what each test file must decode to.
#ifndef PELKIN_TESTS_SUITE_CONF_H
#define PELKIN_TESTS_SUITE_CONF_H

#include <map>
#include <string>
#include <vector>

namespace pelkin_test {

struct SuiteConf {
    bool loaded = false;
    std::map<std::string, std::map<std::string, std::string>> sections;
    // "" when the section or the key is not there.
    std::string get(const std::string &section, const std::string &key) const;
};

// folder/name.conf; loaded false when it cannot be read.
SuiteConf readSuiteConf(const std::string &folder, const std::string &name);

// "a, b,c" -> {"a", "b", "c"}, spaces trimmed, empty items dropped.
std::vector<std::string> splitList(const std::string &list);

}  // namespace pelkin_test

#endif
