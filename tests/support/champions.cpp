// The champions read once from the shipped list.
#include "support/champions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "support/harness.h"

static std::string ungrouped(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    return s;
}

static std::vector<Champion> champions_read(void) {
    std::vector<Champion> list;
    std::string path = std::string(harness::source_dir) + "/examples/batch/champions.txt";
    std::istringstream in(harness::read_file(path));
    static const std::regex figures(": ([0-9,]+) steps, ([0-9,]+) (ones|non-blank)$");
    std::smatch m;
    std::string comment;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            comment = line;
            continue;
        }
        EXPECT_TRUE(std::regex_search(comment, m, figures)) << path << ": no figures for " << line;
        list.push_back({line, ungrouped(m[1]), ungrouped(m[2])});
        comment.clear();
    }
    EXPECT_GE(list.size(), 5u) << path;
    return list;
}

const std::vector<Champion> &champions(void) {
    static const std::vector<Champion> list = champions_read();
    return list;
}
