// The loader's own scanner against fscanf: a reference loader built on the C
// library's fscanf with the two patterns of the file format reads thousands
// of generated function files, and both must agree on the result, the
// messages (error kind and element number), the rule list and current.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/options.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "support/function_file.h"
#include "support/function_gen.h"
#include "support/harness.h"
#include "support/reference_loader.h"
#include "support/run_texts.h"

namespace {

using namespace run_texts;

struct Outcome {
    int result = -1;
    std::string out;
    std::vector<Rule> rules; // list order: the last element first
    Rule last{};             // current at the end
};

// What the loader must print and hold, from the reference loader: the
// loading algorithm step by step with fscanf, plus the decisions the format
// leaves open (a file without any non-white character is empty, a read error
// ends the load as a format error).
Outcome ref_load(const char *path) {
    std::vector<Rule> rules;
    int element = 0;
    Outcome o;
    o.result = reference::load(path, rules, &element, &o.last);
    o.out = o.result ? loading_function(EN) + OK : function_error(EN, format_error(EN), element);
    o.rules.assign(rules.rbegin(), rules.rend());
    return o;
}

Outcome own_load(const char *path, harness::StdoutCapture &cap) {
    rule_list_init();
    current = Transition{};
    Outcome o;
    o.result = load_function(path);
    o.out = cap.take();
    for (Transition *t = rule_list; t; t = t->next) o.rules.push_back(rule_of(*t));
    o.last = rule_of(current);
    rule_list_free();
    current = Transition{};
    return o;
}

std::string show(const std::string &s) {
    std::string r;
    for (unsigned char c : s) {
        if (c >= 32 && c < 127 && c != '\\') {
            r += (char)c;
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            r += buf;
        }
    }
    return r;
}

std::string describe(const Outcome &o) {
    std::string s =
        "result " + std::to_string(o.result) + ", output \"" + show(o.out) + "\", rules";
    for (const Rule &r : o.rules)
        s += " (" + std::to_string(r.state) + "," + std::to_string(r.symbol) + "," +
             std::to_string(r.next_state) + "," + std::to_string(r.write_symbol) + "," +
             show(std::string(1, r.move)) + ")";
    s += ", current (" + std::to_string(o.last.state) + "," + std::to_string(o.last.symbol) + "," +
         std::to_string(o.last.next_state) + "," + std::to_string(o.last.write_symbol) + "," +
         show(std::string(1, o.last.move)) + ")";
    return s;
}

bool same(const Outcome &a, const Outcome &b) {
    return a.result == b.result && a.out == b.out && a.rules == b.rules && a.last == b.last;
}

TEST(LoaderDifferential, OwnScannerMatchesFscanf) {
    options_reset();
    harness::TempDir dir;
    const std::string path = dir.file("function.tm");
    // Truncations of a few files and generated files.
    std::vector<std::string> inputs = function_gen::inputs(20131227, 20000);

    int compared = 0, ok_with_rules = 0, errors_after_first = 0, failures = 0;
    std::vector<std::string> report;
    {
        harness::StdoutCapture cap;
        for (const std::string &in : inputs) {
            if (has_number_too_big(in)) continue; // %d undefined there
            unlink(path.c_str()); // a fresh file: truncating one may force a write-back
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            bool written = fd >= 0 && write(fd, in.data(), in.size()) == (ssize_t)in.size();
            if (fd >= 0) close(fd);
            if (!written) {
                report.push_back("cannot write the input file");
                break;
            }
            Outcome want = ref_load(path.c_str());
            Outcome got = own_load(path.c_str(), cap);
            compared++;
            if (want.result == 1 && !want.rules.empty()) ok_with_rules++;
            if (want.result == 0 && !want.rules.empty()) errors_after_first++;
            if (!same(want, got) && ++failures <= 10)
                report.push_back("input \"" + show(in) + "\"\n  fscanf: " + describe(want) +
                                 "\n  loader: " + describe(got));
        }
    }
    for (const std::string &r : report) ADD_FAILURE() << r;
    EXPECT_EQ(failures, 0);
    // The generated mix must keep reaching both outcomes, also past element 1.
    EXPECT_GT(compared, 15000);
    EXPECT_GT(ok_with_rules, 1500);
    EXPECT_GT(errors_after_first, 2000);
}

} // namespace
