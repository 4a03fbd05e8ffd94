/*
 * Turns an INI-style text file into a two-level map of strings and splits comma-separated values.
 * The whole file is read first and then parsed line by line, with the current section name carried
 * forward, so a key belongs to the nearest header above it. Values stay plain text.
 */
#include "suite_conf.h"

#include <sstream>

#include "decode_helpers.h"

namespace pelkin_test {

static std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string SuiteConf::get(const std::string &section, const std::string &key) const {
    auto s = sections.find(section);
    if (s == sections.end()) return "";
    auto k = s->second.find(key);
    return k == s->second.end() ? "" : k->second;
}

SuiteConf readSuiteConf(const std::string &folder, const std::string &name) {
    SuiteConf conf;
    Bytes bytes;
    if (!readFile(folder + "/" + name + ".conf", &bytes)) return conf;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Without a closing bracket the count is huge and substr takes the rest of the line.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the first '=' splits, so "a = b=c" stores "b=c" under "a"; a repeated key keeps its
        // last value.
        conf.sections[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    conf.loaded = true;
    return conf;
}

std::vector<std::string> splitList(const std::string &list) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(list);
    while (std::getline(in, item, ','))
        if (!trim(item).empty()) out.push_back(trim(item));
    return out;
}

}  // namespace pelkin_test
