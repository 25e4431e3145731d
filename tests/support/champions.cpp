// The champions read once from the shipped list.
#include "support/champions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/harness.h"

static std::string ungrouped(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    return s;
}

// "...: N steps, M ones" (or "M non-blank") at the end of a comment line.
static bool champion_figures(const std::string &comment, std::string *steps,
                             std::string *non_blank) {
    size_t colon = comment.rfind(": "), mid = comment.find(" steps, ", colon);
    if (colon == std::string::npos || mid == std::string::npos) return false;
    size_t start = mid + 8, end = comment.find(' ', start);
    if (end == std::string::npos) return false;
    std::string tail = comment.substr(end + 1);
    if (tail != "ones" && tail != "non-blank") return false;
    *steps = ungrouped(comment.substr(colon + 2, mid - colon - 2));
    *non_blank = ungrouped(comment.substr(start, end - start));
    auto digits = [](const std::string &d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string::npos;
    };
    return digits(*steps) && digits(*non_blank);
}

static std::vector<Champion> champions_read(void) {
    std::vector<Champion> list;
    std::string path = std::string(harness::source_dir) + "/examples/batch/champions.txt";
    std::istringstream in(harness::read_file(path));
    std::string comment;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            comment = line;
            continue;
        }
        // The machine, then its figures as the batch's tag: the same as the comment's.
        size_t blank = line.find(' ');
        Champion c = {line.substr(0, blank), "", ""};
        EXPECT_TRUE(champion_figures(comment, &c.steps, &c.non_blank))
            << path << ": no figures for " << line;
        EXPECT_EQ(blank == std::string::npos ? "" : line.substr(blank + 1),
                  c.steps + " " + c.non_blank)
            << path << ": the tag of " << c.text;
        list.push_back(c);
        comment.clear();
    }
    EXPECT_GE(list.size(), 5u) << path;
    return list;
}

const std::vector<Champion> &champions(void) {
    static const std::vector<Champion> list = champions_read();
    return list;
}
