// dorvex-stats end to end: the same final tape as dorvex, the report (text
// and JSON) for every ending, the known step counts, the command line, the
// diagram read back with libpng, and the progress line and Ctrl-C on a real
// terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <png.h>
#include <set>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "support/json.h"
#include "support/machines.h"
#include "support/run_texts.h"
#include "support/stats_run.h"
#include "generated/version.h"

namespace {

using harness::Files;
using harness::Result;
using harness::TempDir;
using namespace run_texts;

using stats_run::stats;

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using test_machines::CYCLE;

std::string cycle_symbol(unsigned long long steps) { return std::string(1, "abc"[steps % 3]); }

unsigned long long count_not_blank(const std::string &tape) {
    return (unsigned long long)std::count_if(tape.begin(), tape.end(),
                                             [](char c) { return c != '*'; });
}

// --- the JSON report ---

const std::vector<std::string> JSON_KEYS = {"ending",    "steps",    "state",           "symbol",
                                            "head",      "leftmost", "rightmost",       "cells",
                                            "non_blank", "seconds",  "steps_per_second"};

using Json = json::Object;

// s from pos on has the shape: '#' stands for digits, with sep between them
// for thousands, '9' for one digit, any other character for itself. On a
// match *end is where it ends, and each '#' adds its number to *numbers.
bool has_shape(const std::string &s, size_t pos, const std::string &shape, char sep, size_t *end,
               std::vector<long long> *numbers = nullptr) {
    auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
    for (char c : shape) {
        if (c == '#') {
            if (!digit(pos)) return false;
            long long n = 0;
            for (; digit(pos) || (s[pos] == sep && digit(pos + 1)); pos++)
                if (s[pos] != sep) n = n * 10 + (s[pos] - '0');
            if (numbers) numbers->push_back(n);
        } else if (c == '9') {
            if (!digit(pos++)) return false;
        } else if (pos >= s.size() || s[pos++] != c) {
            return false;
        }
    }
    *end = pos;
    return true;
}

bool whole_shape(const std::string &s, const std::string &shape, char sep) {
    size_t end = 0;
    return has_shape(s, 0, shape, sep, &end) && end == s.size();
}

// The keys that follow those of every report where a diagram was drawn.
const std::vector<std::string> JSON_PICTURE_KEYS = {"diagram", "colours", "head_colour"};

// Every key in its place, the values of want, and a time that is a time.
void expect_json(const std::string &out, const StatsReport &want, const std::string &where,
                 bool pictured = false) {
    SCOPED_TRACE(where);
    Json j;
    ASSERT_TRUE(json::parse(out, &j)) << out;
    std::vector<std::string> keys, want_keys = JSON_KEYS;
    for (auto &kv : j) keys.push_back(kv.first);
    if (pictured)
        want_keys.insert(want_keys.end(), JSON_PICTURE_KEYS.begin(), JSON_PICTURE_KEYS.end());
    EXPECT_EQ(keys, want_keys);
    EXPECT_EQ(json::value(j, "ending"), "\"" + std::string(want.ending) + "\"");
    EXPECT_EQ(json::value(j, "steps"), std::to_string(want.steps));
    EXPECT_EQ(json::value(j, "state"), std::to_string(want.state));
    EXPECT_EQ(json::value(j, "symbol"), std::to_string(want.symbol));
    EXPECT_EQ(json::value(j, "head"), std::to_string(want.head));
    EXPECT_EQ(json::value(j, "leftmost"), std::to_string(want.leftmost));
    EXPECT_EQ(json::value(j, "rightmost"), std::to_string(want.rightmost));
    EXPECT_EQ(json::value(j, "cells"), std::to_string(want.rightmost - want.leftmost + 1));
    EXPECT_EQ(json::value(j, "non_blank"), std::to_string(want.non_blank));
    EXPECT_TRUE(whole_shape(json::value(j, "seconds"), "#.999999", 0));
    EXPECT_TRUE(whole_shape(json::value(j, "steps_per_second"), "#", 0));
}

// The report byte for byte up to its time line, which must end it.
void expect_text(const std::string &out, const std::string &want, Lang l) {
    ASSERT_GE(out.size(), want.size()) << out;
    EXPECT_EQ(out.substr(0, want.size()), want);
    EXPECT_TRUE(whole_shape(out.substr(want.size()), stats_time_shape(l), l == DE ? '.' : ','))
        << out;
}

// The report of a JSON line read back, for the runs whose counts only the
// program knows.
StatsReport report_of(const Json &j) {
    const char *ending = "<unknown>";
    for (const char *e : STATS_ENDINGS)
        if (json::value(j, "ending") == "\"" + std::string(e) + "\"") ending = e;
    return {ending,
            (unsigned long long)json::number(j, "steps"),
            (int)json::number(j, "state"),
            (int)json::number(j, "symbol"),
            json::number(j, "head"),
            json::number(j, "leftmost"),
            json::number(j, "rightmost"),
            (unsigned long long)json::number(j, "non_blank")};
}

// --- small machines, every ending ---

struct Machine {
    std::string name;
    std::string tape, rules;
    bool linear;
    std::string max_steps; // empty: no limit
    StatsReport want;
    std::string copy;
};

std::vector<Machine> machines() {
    std::vector<Machine> v;
    // Writes x, then at b writes y and steps off the right end: a blank is added.
    v.push_back({"FinalAddsRight",
                 "ab",
                 "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n",
                 false,
                 "",
                 {"final", 2, -1, '*', 2, 0, 2, 2},
                 "xy*"});
    v.push_back({"FinalAddsLeft",
                 "a",
                 "(0, a0) -> (1, x0, L)\n(1, *0) -> (-1, y0, L)\n",
                 false,
                 "",
                 {"final", 2, -1, '*', -2, -2, 0, 2},
                 "*yx"});
    v.push_back({"EmptyTape",
                 "",
                 "(0, *0) -> (-1, 10, L)\n",
                 false,
                 "",
                 {"final", 1, -1, '*', -1, -1, 0, 1},
                 "*1"});
    v.push_back({"EmptySetNoRule",
                 "ab",
                 "(0, a0) -> (0, x0, R)\n",
                 false,
                 "",
                 {"empty_set", 1, 0, 'b', 1, 0, 1, 2},
                 "xb"});
    v.push_back({"EmptySetRuleIntoMinus2",
                 "ab",
                 "(0, a0) -> (5, x0, R)\n(5, b0) -> (-2, y0, L)\n",
                 false,
                 "",
                 {"empty_set", 1, 5, 'b', 1, 0, 1, 2},
                 "xb"});
    v.push_back({"EmptySetNoRules",
                 "ab",
                 "{ no rules }\n",
                 false,
                 "",
                 {"empty_set", 0, 0, 'a', 0, 0, 1, 2},
                 "ab"});
    v.push_back({"EmptyTapeLinear",
                 "",
                 "(0, *0) -> (-1, 10, L)\n",
                 true,
                 "",
                 {"empty_set", 0, 0, '*', 0, 0, -1, 0},
                 ""});
    v.push_back({"TapeLimitRight",
                 "ab",
                 "(0, a0) -> (0, x0, R)\n(0, b0) -> (0, y0, R)\n",
                 true,
                 "",
                 {"tape_limit", 2, -3, '*', 2, 0, 1, 2},
                 "xy"});
    v.push_back({"TapeLimitLeft",
                 "ab",
                 "(0, a0) -> (0, x0, L)\n",
                 true,
                 "",
                 {"tape_limit", 1, -3, 'x', 0, 0, 1, 2},
                 "xb"});
    v.push_back({"FinalOffTheEndIsTapeLimit",
                 "a",
                 "(0, a0) -> (-1, x0, R)\n",
                 true,
                 "",
                 {"tape_limit", 1, -3, '*', 1, 0, 0, 1},
                 "x"});
    v.push_back({"FinalInsideLinear",
                 "ab",
                 "(0, a0) -> (-1, x0, R)\n",
                 true,
                 "",
                 {"final", 1, -1, 'b', 1, 0, 1, 2},
                 "xb"});
    v.push_back({"RuleIntoMinus3",
                 "ab",
                 "(0, a0) -> (-3, x0, R)\n",
                 false,
                 "",
                 {"tape_limit", 1, -3, 'b', 1, 0, 1, 2},
                 "xb"});
    v.push_back({"RuleIntoMinus4",
                 "ab",
                 "(0, a0) -> (-4, x0, R)\n",
                 false,
                 "",
                 {"out_of_memory", 1, -4, 'b', 1, 0, 1, 2},
                 "xb"});
    v.push_back({"OrdinaryMinus5",
                 "a",
                 "(0, a0) -> (-5, x0, N)\n(-5, x0) -> (-1, y0, N)\n",
                 false,
                 "",
                 {"final", 2, -1, 'y', 0, 0, 0, 1},
                 "y"});
    v.push_back({"HighBytes",
                 "\xff",
                 "(0, #255) -> (-1, #128, N)\n",
                 false,
                 "",
                 {"final", 1, -1, 128, 0, 0, 0, 1},
                 "\x80"});
    v.push_back({"BlanksWritten",
                 "ab",
                 "(0, a0) -> (0, *0, R)\n(0, b0) -> (-1, *0, N)\n",
                 false,
                 "",
                 {"final", 2, -1, '*', 1, 0, 1, 0},
                 "**"});
    v.push_back(
        {"StepLimit", "a", CYCLE, false, "10", {"step_limit", 10, 0, 'b', 0, 0, 0, 1}, "b"});
    v.push_back(
        {"StepLimitZero", "a", CYCLE, false, "0", {"step_limit", 0, 0, 'a', 0, 0, 0, 1}, "a"});
    v.push_back(
        {"StepLimitLinear", "a", CYCLE, true, "5", {"step_limit", 5, 0, 'c', 0, 0, 0, 1}, "c"});
    v.push_back({"StepLimitNextState",
                 "a",
                 "(0, a0) -> (7, b0, N)\n(7, b0) -> (0, a0, N)\n",
                 false,
                 "3",
                 {"step_limit", 3, 7, 'b', 0, 0, 0, 1},
                 "b"});
    v.push_back({"StepLimitAtTheLastStep",
                 "ab",
                 "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n",
                 false,
                 "2",
                 {"final", 2, -1, '*', 2, 0, 2, 2},
                 "xy*"});
    v.push_back({"StepLimitBeforeTheLastStep",
                 "ab",
                 "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n",
                 false,
                 "1",
                 {"step_limit", 1, 0, 'b', 1, 0, 1, 2},
                 "xb"});
    return v;
}

// A failing case names its machine, not a dump of the record's bytes.
void PrintTo(const Machine &m, std::ostream *os) { *os << m.name; }

std::vector<std::string> machine_options(const Machine &m) {
    std::vector<std::string> o;
    if (m.linear) o.push_back("-l");
    if (!m.max_steps.empty()) o.insert(o.end(), {"--max-steps", m.max_steps});
    return o;
}

class StatsMachines : public ::testing::TestWithParam<Machine> {};

TEST_P(StatsMachines, ReportAndCopy) {
    const Machine &m = GetParam();
    Files f(m.tape, m.rules);
    Result j = stats(plus({f.tape, f.rules, "--json", "--copy", f.copy}, machine_options(m)));
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(j.err, "");
    expect_json(j.out, m.want, "json");
    EXPECT_EQ(harness::read_file(f.copy), m.copy);

    for (Lang l : {EN, DE}) {
        std::vector<std::string> args = {f.tape, f.rules};
        if (l == DE) args.push_back("-g");
        Result t = stats(plus(args, machine_options(m)));
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.err, "");
        expect_text(t.out, stats_report(l, m.want), l);
    }

    // dorvex has no step limit: it can run the rows that end by themselves.
    if (std::string(m.want.ending) == "step_limit") return;
    std::string dorvex_copy = f.dir.file("dorvex.copy");
    std::vector<std::string> args = {f.tape, f.rules, dorvex_copy};
    if (m.linear) args.push_back("-l");
    Result d = harness::run(args);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(harness::read_file(dorvex_copy), m.copy);
}

INSTANTIATE_TEST_SUITE_P(Stats, StatsMachines, ::testing::ValuesIn(machines()),
                         [](const ::testing::TestParamInfo<Machine> &i) { return i.param.name; });

// --- the same tape as dorvex: examples and generated machines ---

std::string examples_dir() { return std::string(harness::source_dir) + "/examples"; }

std::vector<std::string> example_tapes() {
    std::vector<std::string> names;
    DIR *d = opendir(examples_dir().c_str());
    if (!d) return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 5 && n.substr(n.size() - 5) == ".tape")
            names.push_back(n.substr(0, n.size() - 5));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The machine of an example tape: the .tm of the same name, or of the longest
// name that the tape's name starts with (palindrome_reject runs palindrome).
std::string example_machine(const std::string &tape) {
    for (std::string n = tape; !n.empty(); n.pop_back()) {
        struct stat st;
        if (stat((examples_dir() + "/" + n + ".tm").c_str(), &st) == 0) return n;
    }
    return "";
}

// Both programs on the same machine: the same tape copy, and a report that
// matches it. Returns the report.
StatsReport same_as_dorvex(const std::string &tape, const std::string &rules, bool linear,
                           const TempDir &dir) {
    std::string scopy = dir.file("stats.copy"), dcopy = dir.file("dorvex.copy");
    std::vector<std::string> o =
        linear ? std::vector<std::string>{"-l"} : std::vector<std::string>{};
    Result s = stats(plus({tape, rules, "--json", "--copy", scopy}, o));
    Result d = harness::run(plus({tape, rules, dcopy}, o));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(d.status, 0);
    std::string copy = harness::read_file(scopy);
    EXPECT_EQ(copy, harness::read_file(dcopy));
    Json j;
    EXPECT_TRUE(json::parse(s.out, &j)) << s.out;
    StatsReport r = report_of(j);
    EXPECT_EQ(json::number(j, "cells"), (long long)copy.size());
    EXPECT_EQ(r.non_blank, count_not_blank(copy));
    return r;
}

TEST(StatsSameTape, EveryExample) {
    std::vector<std::string> tapes = example_tapes();
    ASSERT_GE(tapes.size(), 8u);
    for (const std::string &t : tapes) {
        SCOPED_TRACE(t);
        std::string machine = example_machine(t);
        ASSERT_NE(machine, "");
        TempDir dir;
        std::string tape = examples_dir() + "/" + t + ".tape";
        std::string rules = examples_dir() + "/" + machine + ".tm";
        same_as_dorvex(tape, rules, false, dir);
        same_as_dorvex(tape, rules, true, dir);
    }
}

// Random machines of a few states over a few symbols, from a fixed seed; the
// ones that end within the step limit run under dorvex too.
TEST(StatsSameTape, GeneratedMachines) {
    std::mt19937 gen(20240611);
    const std::string alphabet = "*ab";
    int compared = 0;
    for (int n = 0; n < 150; n++) {
        int states = 2 + (int)(gen() % 3);
        std::string rules;
        for (int s = 0; s < states; s++)
            for (char c : alphabet) {
                if (gen() % 10 == 0) continue; // no rule: the empty set
                int r = (int)(gen() % 20), next = r < 2    ? -1
                                                  : r == 2 ? -2
                                                  : r == 3 ? -3 - (int)(gen() % 2)
                                                           : (int)(gen() % states);
                rules += "(" + std::to_string(s) + ", " + c + "0) -> (" + std::to_string(next) +
                         ", " + alphabet[gen() % 3] + "0, " + "LRN"[gen() % 3] + ")\n";
            }
        std::string tape;
        for (unsigned k = gen() % 6; k > 0; k--) tape += alphabet[gen() % 3];
        bool linear = gen() % 2;
        SCOPED_TRACE(rules + "tape '" + tape + (linear ? "', -l" : "'"));
        Files f(tape, rules);
        std::vector<std::string> o = {"--max-steps", "5000", "--json"};
        if (linear) o.push_back("-l");
        Result probe = stats(plus({f.tape, f.rules}, o));
        Json j;
        ASSERT_TRUE(json::parse(probe.out, &j)) << probe.out;
        if (json::value(j, "ending") == "\"step_limit\"") continue;
        StatsReport r = same_as_dorvex(f.tape, f.rules, linear, f.dir);
        EXPECT_EQ(r.steps, (unsigned long long)json::number(j, "steps"));
        compared++;
    }
    EXPECT_GE(compared, 60);
}

// --- known counts ---

TEST(StatsCounts, BusyBeavers) {
    const struct {
        const char *name;
        unsigned long long steps, ones;
    } beavers[] = {{"busy_beaver_2", 6, 4}, {"busy_beaver_3", 21, 5}, {"busy_beaver_4", 107, 13}};
    for (auto &b : beavers) {
        SCOPED_TRACE(b.name);
        std::string base = examples_dir() + "/" + b.name;
        Result r = stats({base + ".tape", base + ".tm", "--json"});
        Json j;
        ASSERT_TRUE(json::parse(r.out, &j)) << r.out;
        EXPECT_EQ(json::value(j, "ending"), "\"final\"");
        EXPECT_EQ((unsigned long long)json::number(j, "steps"), b.steps);
        EXPECT_EQ((unsigned long long)json::number(j, "non_blank"), b.ones);
    }
}

TEST(StatsCounts, FiveStateBusyBeaver) {
    TempDir dir;
    std::string empty = dir.write("empty.tape", "");
    std::string copy = dir.file("copy");
    Result r = stats(
        {empty, std::string(harness::source_dir) + "/bench/bb5.tm", "--json", "--copy", copy});
    Json j;
    ASSERT_TRUE(json::parse(r.out, &j)) << r.out;
    EXPECT_EQ(json::value(j, "ending"), "\"final\"");
    EXPECT_EQ(json::number(j, "steps"), 47176870);
    EXPECT_EQ(json::number(j, "non_blank"), 4098);
    std::string tape = harness::read_file(copy);
    EXPECT_EQ(json::number(j, "cells"), (long long)tape.size());
    EXPECT_EQ(std::count(tape.begin(), tape.end(), '1'), 4098);
}

// --- memory runs out for real: the allocation seam, in both programs ---

TEST(StatsOutOfMemory, SameTapeAsDorvex) {
    const struct {
        const char *rules;
        bool right; // the head steps off the right end, else the left one
    } growers[] = {{"(0, a0) -> (0, a0, R)\n(0, *0) -> (0, *0, R)\n", true},
                   {"(0, a0) -> (0, a0, L)\n(0, *0) -> (0, *0, L)\n", false}};
    for (auto &g : growers)
        for (const char *fail_at : {"12", "40", "1000"}) {
            SCOPED_TRACE(std::string(g.rules) + " failing cell " + fail_at);
            Files f("a", g.rules);
            std::string dcopy = f.dir.file("dorvex.copy");
            Result s = harness::run(
                {f.tape, f.rules, "--json", "--copy", f.copy}, "",
                stats_run::options(DORVEX_STATS_SEAM_BIN, {{"DORVEX_FAIL_CELL", fail_at}}));
            harness::Options o;
            o.binary = harness::seam_program;
            o.env = {{"DORVEX_FAIL_CELL", fail_at}};
            Result d = harness::run({f.tape, f.rules, dcopy}, "", o);
            EXPECT_NE(d.out.find(ending(EN, OUT_OF_MEMORY)), std::string::npos);
            std::string copy = harness::read_file(f.copy);
            EXPECT_EQ(copy, harness::read_file(dcopy));
            Json j;
            ASSERT_TRUE(json::parse(s.out, &j)) << s.out << s.err;
            StatsReport r = report_of(j);
            StatsReport want = {"out_of_memory", r.steps, -4, '*', 0, 0, 0, 0};
            want.leftmost = g.right ? 0 : 1 - (long long)copy.size();
            want.rightmost = want.leftmost + (long long)copy.size() - 1;
            want.head = g.right ? want.rightmost + 1 : want.leftmost;
            want.symbol = g.right ? '*' : (unsigned char)copy[0];
            want.non_blank = count_not_blank(copy);
            expect_json(s.out, want, "seam");
            EXPECT_EQ(r.steps, copy.size()); // one cell more each step, but the last
        }
}

// --- the command line ---

struct BadArgs {
    std::vector<std::string> args;
    Lang lang;
    std::string message;
};

TEST(StatsCommandLine, BadArgumentsGiveTheUsageAndStatus2) {
    const std::vector<BadArgs> rows = {
        {{}, EN, stats_few_paths(EN)},
        {{"a"}, EN, stats_few_paths(EN)},
        {{"-g", "a"}, DE, stats_few_paths(DE)},
        {{"--json", "--quiet"}, EN, stats_few_paths(EN)},
        {{"a", "b", "c"}, EN, stats_many_paths(EN, "c")},
        {{"a", "b", "-e"}, EN, stats_unknown(EN, "-e")},
        {{"a", "-g", "b", "-x"}, DE, stats_unknown(DE, "-x")},
        {{"a", "b", "--jsonx"}, EN, stats_unknown(EN, "--jsonx")},
        {{"a", "b", "--max-stepsx=3"}, EN, stats_unknown(EN, "--max-stepsx=3")},
        {{"a", "b", "--max-steps"}, EN, stats_no_value(EN, "--max-steps")},
        {{"a", "b", "--copy"}, EN, stats_no_value(EN, "--copy")},
        {{"a", "b", "-g", "--diagram"}, DE, stats_no_value(DE, "--diagram")},
        {{"a", "b", "--max-steps", "12x"}, EN, stats_no_number(EN, "--max-steps", "12x")},
        {{"a", "b", "--max-steps", "-1"}, EN, stats_no_number(EN, "--max-steps", "-1")},
        {{"a", "b", "--max-steps="}, EN, stats_no_number(EN, "--max-steps", "")},
#ifdef DORVEX_HAS_FAST // any decimal number is a step limit; a block size is 1 to 8
        {{"a", "b", "--fast", "--block", "0"}, EN, stats_no_number(EN, "--block", "0")},
        {{"a", "b", "--fast", "--block=9"}, EN, stats_no_number(EN, "--block", "9")},
        {{"a", "b", "--block", "2"}, EN, stats_only_fast(EN, "--block")},
#else
        {{"a", "b", "--fast"}, EN, stats_unknown(EN, "--fast")},
#endif
        {{"a", "b", "--diagram-steps", "100000001"},
         EN,
         stats_no_number(EN, "--diagram-steps", "100000001")},
        {{"a", "b", "--diagram-every", "0"}, EN, stats_no_number(EN, "--diagram-every", "0")},
        {{"a", "b", "--scale", "0"}, EN, stats_no_number(EN, "--scale", "0")},
        {{"a", "b", "--scale=1001", "-g"}, DE, stats_no_number(DE, "--scale", "1001")},
        {{"a", "b", "--scale"}, EN, stats_no_value(EN, "--scale")},
        {{"a", "b", "--diagram-steps", "1e3", "-g"},
         DE,
         stats_no_number(DE, "--diagram-steps", "1e3")},
        // the text form's mode, and the batch's options
        {{"a", "b", "--undefined", "none"}, EN, stats_bad_value(EN, "--undefined", "none")},
        {{"a", "b", "--undefined="}, EN, stats_bad_value(EN, "--undefined", "")},
        {{"--batch", "l", "--shard", "2/2"}, EN, stats_bad_value(EN, "--shard", "2/2")},
        {{"--batch", "l", "-g", "--shard=1:2"}, DE, stats_bad_value(DE, "--shard", "1:2")},
        {{"--batch"}, EN, stats_no_value(EN, "--batch")},
        {{"--batch", "l", "a"}, EN, stats_batch_path(EN, "a")},
        {{"a", "--batch", "l", "b"}, EN, stats_batch_path(EN, "a")},
        {{"--batch", "l", "--copy", "c"}, EN, stats_not_batch(EN, "--copy")},
        {{"-g", "--batch", "l", "--diagram", "d.png"}, DE, stats_not_batch(DE, "--diagram")},
        {{"--batch", "l", "--legend"}, EN, stats_not_batch(EN, "--legend")},
        {{"-g", "--batch", "l", "--head-state"}, DE, stats_not_batch(DE, "--head-state")},
        {{"a", "b", "--tape", "t"}, EN, stats_only_batch(EN, "--tape")},
        {{"a", "b", "-g", "--shard", "0/2"}, DE, stats_only_batch(DE, "--shard")},
    };
    for (const BadArgs &b : rows) {
        std::string line;
        for (auto &a : b.args) line += a + " ";
        SCOPED_TRACE(line);
        Result r = stats(b.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, stats_refused(b.lang, b.message));
    }
}

TEST(StatsCommandLine, HelpAndValueForms) {
    for (Lang l : {EN, DE}) {
        Result r = stats(l == DE ? std::vector<std::string>{"--help", "-g"}
                                 : std::vector<std::string>{"-h"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, stats_usage(l));
        EXPECT_EQ(r.err, "");
    }
    // "--name=value" as "--name value", the last one counts, and "--" before
    // paths, one of which starts with a dash.
    Files f("a", CYCLE);
    std::string dash = f.dir.write("-t", "a");
    Result r = stats({"--max-steps=7", "--json", "--copy", f.dir.file("x"), "--max-steps", "4",
                      "--copy=" + f.copy, "--", dash, f.rules});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_json(r.out, {"step_limit", 4, 0, 'b', 0, 0, 0, 1}, "forms");
    EXPECT_EQ(harness::read_file(f.copy), "b");
}

// Files dorvex refuses: its loaders' own messages, on standard error, and
// status 1; standard output stays empty and no copy is made.
TEST(StatsCommandLine, RefusedFilesGiveTheLoadersMessages) {
    TempDir dir;
    const struct {
        const char *name;
        std::string tape, rules;
    } rows[] = {
        {"NoTapeFile", dir.file("missing.tape"), dir.write("ok.tm", "(0, a0) -> (-1, b0, N)\n")},
        {"TapeIsAFolder", dir.path(), dir.file("ok.tm")},
        {"NoFunctionFile", dir.write("ok.tape", "a"), dir.file("missing.tm")},
        {"MalformedFunction", dir.file("ok.tape"),
         dir.write("bad.tm", "(0, a0) -> (-1, b0, N)\n(0, a0 -> (1, b0, N)\n")},
    };
    for (auto &row : rows)
        for (Lang l : {EN, DE}) {
            SCOPED_TRACE(std::string(row.name) + (l == DE ? " German" : ""));
            std::string copy = dir.file("copy");
            std::vector<std::string> lang =
                l == DE ? std::vector<std::string>{"-g"} : std::vector<std::string>{};
            Result d = harness::run(plus({row.tape, row.rules, copy}, lang));
            Result s = stats(plus({row.tape, row.rules, "--json", "--copy", copy}, lang));
            std::string prologue = banner() + init(l, false);
            ASSERT_EQ(d.out.substr(0, prologue.size()), prologue);
            EXPECT_EQ(d.status, 1);
            EXPECT_EQ(s.status, 1);
            EXPECT_EQ(s.out, "");
            EXPECT_EQ(s.err, d.out.substr(prologue.size()));
            bool exists = true;
            harness::read_file(copy, &exists);
            EXPECT_FALSE(exists);
        }
}

// A tape copy that cannot be written: save_tape's messages on standard
// error, the report still on standard output, status 1.
TEST(StatsCommandLine, UnwritableCopy) {
    for (Lang l : {EN, DE}) {
        Files f("ab", "(0, a0) -> (0, x0, R)\n");
        std::string copy = f.dir.file("no/such/folder/copy");
        std::vector<std::string> lang =
            l == DE ? std::vector<std::string>{"-g"} : std::vector<std::string>{};
        Result d = harness::run(plus({f.tape, f.rules, copy}, lang));
        size_t from = d.out.find(after(l, NO)), to = d.out.rfind(closing(l));
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        from += after(l, NO).size();
        Result s = stats(plus({f.tape, f.rules, "--copy", copy}, lang));
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.err, d.out.substr(from, to - from));
        expect_text(s.out, stats_report(l, {"empty_set", 1, 0, 'b', 1, 0, 1, 2}), l);
    }
}

// --- the diagram ---

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// The blank, the symbol 1, the head, and the others' colours in the order
// the symbols first appear: Kelly's colours of maximum contrast after their
// white and black.
const Rgb WHITE = {255, 255, 255}, BLACK = {0, 0, 0}, HEAD = {230, 0, 0};
const Rgb SYMBOL_COLOURS[] = {
    {0xf3, 0xc3, 0x00}, {0x87, 0x56, 0x92}, {0xf3, 0x84, 0x00}, {0xa1, 0xca, 0xf1},
    {0xbe, 0x00, 0x32}, {0xc2, 0xb2, 0x80}, {0x84, 0x84, 0x82}, {0x00, 0x88, 0x56},
    {0xe6, 0x8f, 0xac}, {0x00, 0x67, 0xa5}, {0xf9, 0x93, 0x79}, {0x60, 0x4e, 0x97},
    {0xf6, 0xa6, 0x00}, {0xb3, 0x44, 0x6c}, {0xdc, 0xd3, 0x00}, {0x88, 0x2d, 0x17},
    {0x8d, 0xb6, 0x00}, {0x65, 0x45, 0x22}, {0xe2, 0x58, 0x22}, {0x2b, 0x3d, 0x26}};

// A colour half way to the head's: the head's cell at scales 1 and 2.
Rgb tint(Rgb c) {
    return {(unsigned char)((c.r + HEAD.r) / 2), (unsigned char)((c.g + HEAD.g) / 2),
            (unsigned char)((c.b + HEAD.b) / 2)};
}

std::string hex(Rgb c) {
    char buf[8];
    snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(unsigned x, unsigned y) const { return pixels[(size_t)y * width + x]; }
};

bool read_png(const std::string &path, Picture *p) {
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    p->width = img.width;
    p->height = img.height;
    p->pixels.resize((size_t)img.width * img.height);
    memcpy(p->pixels.data(), buf.data(), buf.size());
    return true;
}

// The tape of one row over the picture's columns (' ' where no cell is yet)
// and the column of the head, or -1.
struct Row {
    std::string cells;
    int head;
};

// A symbol in the colour key: itself, or #n where it is not printable or is #.
std::string key_symbol(char c) {
    unsigned char u = (unsigned char)c;
    return u > ' ' && u < 127 && u != '#' ? std::string(1, c) : "#" + std::to_string(u);
}

// The colours the symbols of these rows take, in order of first appearance
// (top to bottom, left to right), and the key the report gives for them.
struct Colours {
    std::vector<char> order;
    std::string key = "* #ffffff";
    Rgb of(char c) {
        if (c == ' ' || c == '*') return WHITE;
        auto it = std::find(order.begin(), order.end(), c);
        bool first = it == order.end();
        if (first) it = order.insert(order.end(), c);
        int others = 0;
        for (auto o = order.begin(); o != it; ++o) others += *o != '1';
        Rgb rgb = c == '1' ? BLACK : SYMBOL_COLOURS[others % 20];
        if (first) key += ", " + key_symbol(c) + " " + hex(rgb);
        return rgb;
    }
};

// The picture these rows make at this scale: each cell a square of scale
// pixels, the blank and missing cells white, 1 black, the other symbols the
// palette's colours in the order they appear; the head's cell framed in red
// from scale 3 on, tinted below. Returns the colour key.
std::string expect_picture(const std::string &path, const std::vector<Row> &rows, int scale = 1) {
    Picture p;
    Colours colours;
    EXPECT_TRUE(read_png(path, &p)) << path;
    EXPECT_EQ(p.height, rows.size() * scale);
    EXPECT_EQ(p.width, rows[0].cells.size() * scale);
    if (p.height != rows.size() * scale || p.width != rows[0].cells.size() * scale) return "";
    int wrong = 0;
    for (unsigned y = 0; y < rows.size(); y++)
        for (unsigned x = 0; x < rows[0].cells.size(); x++) {
            Rgb want = colours.of(rows[y].cells[x]);
            bool head = (int)x == rows[y].head;
            for (int dy = 0; dy < scale; dy++)
                for (int dx = 0; dx < scale; dx++) {
                    bool edge = dx == 0 || dy == 0 || dx == scale - 1 || dy == scale - 1;
                    Rgb w = !head ? want : scale < 3 ? tint(want) : edge ? HEAD : want;
                    Rgb got = p.at(x * scale + dx, y * scale + dy);
                    if (!(got == w) && wrong++ < 5)
                        ADD_FAILURE() << "row " << y << " column " << x << " pixel " << dx << ","
                                      << dy << ": " << hex(got) << " for " << hex(w);
                }
        }
    return colours.key;
}

// Six steps whose tape is known: cells are added at both ends, and the
// columns cover every cell of every row; at the default scale (the longer
// side within 1,000 pixels) and at the scales that draw the head otherwise.
TEST(StatsDiagram, EveryRowOfASmallRun) {
    Files f("ab", "(0, a0) -> (1, x0, R)\n(1, b0) -> (2, y0, R)\n(2, *0) -> (3, z0, L)\n"
                  "(3, y0) -> (4, w0, L)\n(4, x0) -> (5, v0, L)\n(5, *0) -> (-1, u0, N)\n");
    std::string png = f.dir.file("run.png");
    const std::vector<Row> rows = {{" ab ", 1}, {" xb ", 2}, {" xy*", 3}, {" xyz", 2},
                                   {" xwz", 1}, {"*vwz", 0}, {"uvwz", 0}};
    const struct {
        const char *scale; // empty: the default
        int pixels;
    } scales[] = {{"", 1000 / 7}, {"1", 1}, {"2", 2}, {"3", 3}, {"5", 5}};
    for (auto &sc : scales)
        for (Lang l : {EN, DE}) {
            SCOPED_TRACE(std::string("scale ") + sc.scale + (l == DE ? " German" : ""));
            std::vector<std::string> args = {f.tape, f.rules, "--diagram", png};
            if (l == DE) args.push_back("-g");
            if (*sc.scale) args.insert(args.end(), {"--scale", sc.scale});
            Result r = stats(args);
            EXPECT_EQ(r.status, 0) << r.err;
            std::string key = expect_picture(png, rows, sc.pixels);
            expect_text(r.out,
                        stats_report(l, {"final", 6, -1, 'u', -1, -1, 2, 4},
                                     stats_diagram(l, png, 7, 4, sc.pixels, key)),
                        l);
        }
}

// The rows a picture of the machine at base (base.tape, base.tm) must show
// after each of the steps, from runs stopped there: each its tape, placed
// between the last run's ends, and the head. False after a failure.
bool rows_after(const std::string &base, const std::vector<int> &steps, const std::string &copy,
                std::vector<Row> *rows) {
    std::vector<StatsReport> at;
    std::vector<std::string> tapes;
    for (int k : steps) {
        Result s = stats({base + ".tape", base + ".tm", "--max-steps", std::to_string(k), "--json",
                          "--copy", copy});
        Json j;
        if (!json::parse(s.out, &j)) {
            ADD_FAILURE() << s.out;
            return false;
        }
        at.push_back(report_of(j));
        tapes.push_back(harness::read_file(copy));
    }
    long long left = at.back().leftmost, right = at.back().rightmost;
    for (size_t i = 0; i < steps.size(); i++) {
        std::string cells(right - left + 1, ' ');
        for (size_t c = 0; c < tapes[i].size(); c++) cells[at[i].leftmost - left + c] = tapes[i][c];
        rows->push_back({cells, (int)(at[i].head - left)});
    }
    return true;
}

// Rows after --diagram-steps steps are not drawn; the columns are the cells
// of the rows drawn. The tapes come from runs stopped after each step.
TEST(StatsDiagram, FirstStepsOfTheFourStateBeaver) {
    const int steps = 30;
    std::string base = examples_dir() + "/busy_beaver_4";
    TempDir dir;
    std::string png = dir.file("bb4.png"), copy = dir.file("copy");
    Result r = stats({base + ".tape", base + ".tm", "--diagram", png, "--diagram-steps",
                      std::to_string(steps), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> after;
    for (int k = 0; k <= steps; k++) after.push_back(k);
    std::vector<Row> rows;
    ASSERT_TRUE(rows_after(base, after, copy, &rows));
    expect_picture(png, rows, 1000 / (steps + 1));
}

// A tape wider than 16,384 cells: only the cells the head visits are drawn,
// and the report says so (beside a JSON report, on standard error).
TEST(StatsDiagram, WideTapeKeepsTheCellsTheHeadVisits) {
    Files f(std::string(20000, 'a'),
            "(0, a0) -> (1, x0, R)\n(1, a0) -> (2, y0, L)\n(2, x0) -> (-1, z0, N)\n");
    std::string png = f.dir.file("wide.png");
    for (Lang l : {EN, DE}) {
        std::vector<std::string> lang =
            l == DE ? std::vector<std::string>{"-g"} : std::vector<std::string>{};
        Result t = stats(plus({f.tape, f.rules, "--diagram", png}, lang));
        std::string key = expect_picture(png, {{"aa", 0}, {"xa", 1}, {"xy", 0}, {"zy", 0}}, 250);
        std::string line = stats_diagram_cut(l, png, 4, 2, 20000, 0, 1, 250, key);
        EXPECT_EQ(t.err, "");
        expect_text(t.out, stats_report(l, {"final", 3, -1, 'z', 0, 0, 19999, 20000}, line), l);
        Result j = stats(plus({f.tape, f.rules, "--diagram", png, "--json"}, lang));
        EXPECT_EQ(j.err, line);
        expect_json(j.out, {"final", 3, -1, 'z', 0, 0, 19999, 20000}, "json", true);
    }
}

TEST(StatsDiagram, DefaultStepsAndRunsThatEndFirst) {
    std::string base = examples_dir() + "/busy_beaver_4";
    TempDir dir;
    std::string png = dir.file("d.png");
    Result bb4 = stats({base + ".tape", base + ".tm", "--diagram", png});
    expect_text(bb4.out,
                stats_report(EN, {"final", 107, -1, '*', -9, -10, 3, 13},
                             stats_diagram(EN, png, 108, 14, 9, "* #ffffff, 1 #000000")),
                EN);
    Picture p;
    ASSERT_TRUE(read_png(png, &p));
    EXPECT_EQ(p.width, 14u * 9);
    EXPECT_EQ(p.height, 108u * 9);

    Files f("a", CYCLE);
    Result cycle = stats({f.tape, f.rules, "--diagram", png, "--max-steps", "5000"});
    expect_text(cycle.out,
                stats_report(EN, {"step_limit", 5000, 0, 'c', 0, 0, 0, 1},
                             stats_diagram(EN, png, 1001, 1, 1,
                                           "* #ffffff, a #f3c300, b #875692, c #f38400")),
                EN);
    Result zero = stats(
        {f.tape, f.rules, "--diagram", png, "--diagram-steps", "0", "--max-steps", "2", "-g"});
    expect_text(zero.out,
                stats_report(DE, {"step_limit", 2, 0, 'c', 0, 0, 0, 1},
                             stats_diagram(DE, png, 1, 1, 1000, "* #ffffff, a #f3c300")),
                DE);
    expect_picture(png, {{"a", 0}}, 1000);
}

TEST(StatsDiagram, NoPicture) {
    // A linear bounded run on an empty tape has no cell to draw.
    Files f("", "(0, *0) -> (-1, 10, L)\n");
    std::string png = f.dir.file("none.png");
    Result r = stats({f.tape, f.rules, "-l", "--diagram", png});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, stats_no_cells(EN, png));
    expect_text(r.out, stats_report(EN, {"empty_set", 0, 0, '*', 0, 0, -1, 0}), EN);
    bool exists = true;
    harness::read_file(png, &exists);
    EXPECT_FALSE(exists);

    // A picture that cannot be written.
    std::string bad = f.dir.file("no/such/folder/x.png");
    Result w = stats({f.tape, f.rules, "--diagram", bad, "-g", "--json"});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.err, stats_diagram_unwritable(DE, bad, strerror(ENOENT)));
    expect_json(w.out, {"final", 1, -1, '*', -1, -1, 0, 1}, "unwritable");
}

// --- progress line and Ctrl-C on a terminal ---

// The output of a run on a terminal: progress lines, then the line cleared,
// then the report. Returns the report, or "<no match>"; *steps gets the
// steps each progress line showed.
std::string after_progress(const std::string &out, Lang l, std::vector<long long> *steps) {
    size_t pos = 0, end = 0;
    std::vector<long long> numbers;
    steps->clear();
    while (has_shape(out, pos, stats_progress_shape(l), l == DE ? '.' : ',', &end, &numbers)) {
        steps->push_back(numbers[0]);
        numbers.clear();
        pos = end;
    }
    if (out.compare(pos, STATS_CLEAR.size(), STATS_CLEAR) != 0) return "<no match>";
    return out.substr(pos + STATS_CLEAR.size());
}

std::string from_terminal(std::string s) {
    std::string r;
    for (size_t i = 0; i < s.size(); i++)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r += s[i];
    return r;
}

// The shell that runs the program on the terminal and prints its status.
// noflsh: a Ctrl-C must not make the terminal drop what the program wrote
// before it and what it writes while it stops (the terminal flushes its
// output queue on the signal otherwise, and the test would miss it).
const char *const STATS_SHELL = "trap true INT; stty noflsh; \"$0\" \"$@\"; echo status=$?";

// Ctrl-C stops the run: the report says "interrupted", the copy holds the
// tape where it stopped, status 130. A shell runs the program and prints its
// status: the terminal's own status counts 130 as the signal's, as shells do.
TEST(StatsTerminal, CtrlCInterruptsWithReportAndCopy) {
    for (Lang l : {EN, DE}) {
        SCOPED_TRACE(l == DE ? "German" : "English");
        Files f("a", CYCLE);
        harness::Pty pty;
        std::vector<std::string> args = {"-c",    STATS_SHELL, DORVEX_STATS_BIN, f.tape,
                                         f.rules, "--json",    "--copy",         f.copy};
        if (l == DE) args.push_back("-g");
        ASSERT_TRUE(pty.start(args, stats_run::options("/bin/sh")));
        ASSERT_TRUE(pty.wait_for(l == DE ? "\rSchritte " : "\rsteps ", 120)) << pty.output();
        pty.send("\x03"); // to the terminal's foreground: the shell and the program
        ASSERT_TRUE(pty.wait_exit(120));
        std::string out = pty.output();
        for (size_t p; (p = out.find("^C")) != std::string::npos;) out.erase(p, 2); // the echo
        std::vector<long long> shown;
        std::string report = from_terminal(after_progress(out, l, &shown));
        ASSERT_FALSE(shown.empty()) << out;
        const std::string status = "status=130\n";
        ASSERT_GE(report.size(), status.size()) << out;
        EXPECT_EQ(report.substr(report.size() - status.size()), status);
        report.resize(report.size() - status.size());
        Json j;
        ASSERT_TRUE(json::parse(report, &j)) << out;
        StatsReport r = report_of(j);
        EXPECT_GE(r.steps, (unsigned long long)shown.back());
        expect_json(report, {"interrupted", r.steps, 0, cycle_symbol(r.steps)[0], 0, 0, 0, 1}, "");
        EXPECT_EQ(harness::read_file(f.copy), cycle_symbol(r.steps));
    }
}

// After the first Ctrl-C the program waits to write its diagram into a FIFO
// that nobody reads; the second one ends it at once, without a report.
TEST(StatsTerminal, SecondCtrlCEndsAtOnce) {
    Files f("a", CYCLE);
    std::string fifo = f.dir.file("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    harness::Pty pty;
    ASSERT_TRUE(pty.start({f.tape, f.rules, "--diagram", fifo}, stats_run::options()));
    ASSERT_TRUE(pty.wait_for("\rsteps ", 120)) << pty.output();
    pty.kill(SIGINT);
    ASSERT_TRUE(pty.wait_for(STATS_CLEAR, 120)) << pty.output();
    pty.kill(SIGINT);
    ASSERT_TRUE(pty.wait_exit(120));
    EXPECT_EQ(pty.signal(), SIGINT);
    std::vector<long long> shown;
    EXPECT_EQ(after_progress(pty.output(), EN, &shown), "") << pty.output();
}

// Progress lines drawn as often as the seam lets them: each one shows more
// steps than the last; --quiet draws none; a pipe never gets one.
TEST(StatsTerminal, ProgressLineQuietAndPipe) {
    Files f("a", CYCLE);
    std::vector<std::pair<std::string, std::string>> often = {{"DORVEX_DRAW_EVERY", "0"}};
    harness::Options seam = stats_run::options(DORVEX_STATS_SEAM_BIN, often);
    StatsReport want = {"step_limit", 1000000, 0, 'b', 0, 0, 0, 1};
    for (Lang l : {EN, DE}) {
        std::vector<std::string> args = {f.tape, f.rules, "--max-steps", "1000000"};
        if (l == DE) args.push_back("-g");
        harness::Pty pty;
        ASSERT_TRUE(pty.start(args, seam));
        ASSERT_TRUE(pty.wait_exit(120));
        EXPECT_EQ(pty.status(), 0);
        std::vector<long long> shown;
        std::string report = from_terminal(after_progress(pty.output(), l, &shown));
        EXPECT_GE(shown.size(), 2u) << pty.output();
        for (size_t i = 1; i < shown.size(); i++) EXPECT_GT(shown[i], shown[i - 1]);
        if (!shown.empty()) {
            EXPECT_LE(shown.back(), 1000000);
        }
        expect_text(report, stats_report(l, want), l);
    }
    harness::Pty quiet;
    ASSERT_TRUE(
        quiet.start({f.tape, f.rules, "--max-steps", "1000000", "--quiet", "--json"}, seam));
    ASSERT_TRUE(quiet.wait_exit(120));
    std::string out = from_terminal(quiet.output());
    EXPECT_EQ(out.find('\r'), std::string::npos) << quiet.output();
    expect_json(out, want, "quiet");

    Result pipe = harness::run({f.tape, f.rules, "--max-steps", "1000000", "--json"}, "", seam);
    EXPECT_EQ(pipe.err, "");
    expect_json(pipe.out, want, "pipe");
}

// --- pictures that share pixels, and their key ---

// The picture read row by row, so that one of 16,384 x 16,384 pixels needs
// no more memory than a row: check gets each row's RGB bytes.
template <class F> bool read_png_rows(const std::string &path, unsigned *w, unsigned *h, F check) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_palette_to_rgb(png);
    png_read_update_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    row.resize(png_get_rowbytes(png, info));
    for (unsigned y = 0; y < *h; y++) {
        png_read_row(png, row.data(), nullptr);
        check(y, row.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

// x at every other cell, moving right from an empty tape: 20,000 steps give
// 20,001 cells and 20,001 rows, more than a picture holds. Two cells share a
// column (blank only where both are) and two steps a row (the second).
TEST(StatsDiagram, LongRunSharesColumnsAndRows) {
    Files f("", "(0, *0) -> (1, x0, R)\n(1, *0) -> (0, *0, R)\n");
    std::string png = f.dir.file("long.png");
    Result r = stats(
        {f.tape, f.rules, "--diagram", png, "--diagram-steps", "20000", "--max-steps", "20000"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string diagram =
        stats_diagram_cut(EN, png, 10001, 20001, 20001, 0, 20000, 1, "* #ffffff, x #f3c300");
    diagram.insert(diagram.find('\n') + 1,
                   stats_shared_columns(EN, 2) + stats_shared_rows(EN, 2, 20000));
    expect_text(r.out,
                stats_report(EN, {"step_limit", 20000, 0, '*', 20000, 0, 20000, 10000}, diagram),
                EN);
    unsigned w = 0, h = 0, wrong = 0;
    ASSERT_TRUE(read_png_rows(png, &w, &h, [&](unsigned y, const unsigned char *px) {
        // Row y: after step 2y the columns left of y hold an x, the head
        // stands in column y on two blank cells.
        for (unsigned x = 0; x < 10001; x++) {
            Rgb want = x < y ? SYMBOL_COLOURS[0] : x == y ? tint(WHITE) : WHITE;
            Rgb got = {px[3 * x], px[3 * x + 1], px[3 * x + 2]};
            if (!(got == want) && wrong++ < 5)
                ADD_FAILURE() << "row " << y << " column " << x << ": " << hex(got);
        }
    }));
    EXPECT_EQ(w, 10001u);
    EXPECT_EQ(h, 10001u);
}

// --diagram-every K: row n is the tape after step n x K, the last row after
// the run's last step; alone it keeps 1,000 rows' worth of steps.
TEST(StatsDiagram, EveryKthStep) {
    const int every = 10;
    std::string base = examples_dir() + "/busy_beaver_4";
    TempDir dir;
    std::string png = dir.file("bb4.png"), copy = dir.file("copy");
    std::vector<int> steps;
    for (int k = 0; k < 107; k += every) steps.push_back(k);
    steps.push_back(107);
    std::vector<Row> rows;
    ASSERT_TRUE(rows_after(base, steps, copy, &rows));
    for (Lang l : {EN, DE}) {
        std::vector<std::string> args = {base + ".tape",    base + ".tm",         "--diagram", png,
                                         "--diagram-every", std::to_string(every)};
        if (l == DE) args.push_back("-g");
        Result r = stats(args);
        EXPECT_EQ(r.status, 0) << r.err;
        int scale = 1000 / (int)std::max(rows.size(), rows[0].cells.size());
        std::string key = expect_picture(png, rows, scale);
        std::string diagram = stats_diagram(l, png, (long long)rows.size(), 14, scale, key);
        diagram.insert(diagram.find('\n') + 1, stats_shared_rows(l, every, 107));
        expect_text(r.out, stats_report(l, {"final", 107, -1, '*', -9, -10, 3, 13}, diagram), l);
    }
}

// The key in the order the symbols first appear, 1 black wherever it comes,
// more symbols than colours taking them again from the first; in JSON with
// the symbols escaped as JSON wants them.
TEST(StatsDiagram, ColourKeyTextAndJson) {
    std::string tape = "a\"\\#1\xc3";
    for (char c = 'b'; c <= 'w'; c++) tape += c; // 22 more: the palette's 20 and again
    Files f(tape, "{ no rules }\n");
    std::string png = f.dir.file("key.png");
    Result t = stats({f.tape, f.rules, "--diagram", png, "--scale", "1"});
    std::string key = expect_picture(png, {{tape, 0}}, 1);
    EXPECT_NE(key.find(", 1 #000000, #195 #be0032, b #c2b280"), std::string::npos) << key;
    EXPECT_NE(key.find(", p #2b3d26, q #f3c300"), std::string::npos) << key;
    expect_text(t.out,
                stats_report(EN,
                             {"empty_set", 0, 0, 'a', 0, 0, (long long)tape.size() - 1,
                              (unsigned long long)tape.size()},
                             stats_diagram(EN, png, 1, (long long)tape.size(), 1, key)),
                EN);

    Result j = stats({f.tape, f.rules, "--diagram", png, "--json"});
    Json json;
    ASSERT_TRUE(json::parse(j.out, &json)) << j.out;
    std::string want = "{\"*\": \"#ffffff\"";
    Colours colours;
    for (char c : tape) colours.of(c);
    for (char c : colours.order) {
        std::string name = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : key_symbol(c);
        want += ", \"" + name + "\": \"" + hex(colours.of(c)) + "\"";
    }
    EXPECT_EQ(json::value(json, "colours"), want + "}");
    EXPECT_EQ(json::value(json, "head_colour"), "\"#e60000\"");
    EXPECT_EQ(json::value(json, "diagram"),
              "{\"rows\": 1, \"columns\": 28, \"scale\": 35, \"width\": 980, \"height\": 35, "
              "\"first_cell\": 0, \"last_cell\": 27, \"cells_per_pixel\": 1, \"steps_per_row\": 1, "
              "\"last_step\": 0}");
}

// --- where the picture goes ---

// A program line run by a shell that prints its status at the end, as the
// terminal harness counts 130 as the signal's: the shell survives Ctrl-C.
std::vector<std::string> with_status(const std::vector<std::string> &line) {
    std::vector<std::string> a = {"-c", STATS_SHELL};
    a.insert(a.end(), line.begin(), line.end());
    return a;
}

// out ends with the shell's status line: true, and the line taken off.
bool ends_with_status(std::string *out, int status) {
    std::string line = "status=" + std::to_string(status) + "\n";
    if (out->size() < line.size() || out->substr(out->size() - line.size()) != line) return false;
    out->resize(out->size() - line.size());
    return true;
}

// The folder's names, for what a picture leaves behind.
using harness::names_in;

// A picture that fails half way (a file size limit: the write fails with
// EFBIG) leaves the old file as it was, and nothing else in its folder.
TEST(StatsPictureFile, FailedWriteKeepsTheOldFile) {
    Files f("", "(0, *0) -> (1, x0, R)\n(1, *0) -> (0, y0, R)\n");
    std::string png = f.dir.write("pic.png", "the old picture");
    auto before = names_in(f.dir.path());
    harness::Options sh = stats_run::options("/bin/sh");
    Result r = harness::run({"-c", "ulimit -f 8; trap '' XFSZ; exec \"$0\" \"$@\"",
                             DORVEX_STATS_BIN, f.tape, f.rules, "--diagram", png, "--max-steps",
                             "5000", "--diagram-steps", "5000", "--scale", "3"},
                            "", sh);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, stats_error(EN, "kann das Diagramm nicht schreiben",
                                 "can not write the diagram", png));
    EXPECT_EQ(harness::read_file(png), "the old picture");
    EXPECT_EQ(names_in(f.dir.path()), before);
}

// A device is written, never removed: /dev/full's twin refuses the bytes
// (status 1) and stays; standard output gets the picture before the report.
TEST(StatsPictureFile, DevicesAndStandardOutput) {
    Files f("ab", "(0, a0) -> (0, x0, R)\n");
    std::string full = f.dir.file("myfull");
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        Result r = stats({f.tape, f.rules, "--diagram", full});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, stats_error(EN, "kann das Diagramm nicht schreiben",
                                     "can not write the diagram", full));
        struct stat st;
        ASSERT_EQ(lstat(full.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    } else {
        std::cout << "[  SKIPPED ] no devices made here: " << strerror(errno) << "\n";
    }
    Result out = stats({f.tape, f.rules, "--diagram", "/dev/stdout"});
    EXPECT_EQ(out.status, 0) << out.err;
    ASSERT_EQ(out.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    size_t report = out.out.find("Ending:");
    ASSERT_NE(report, std::string::npos);
    std::string png = f.dir.write("from-stdout.png", out.out.substr(0, report));
    expect_picture(png, {{"ab", 0}, {"xb", 1}}, 500);
}

// Ctrl-C while the picture is written (its progress shown on the terminal):
// the report comes, status 130, and the old picture stays as it was, with
// nothing beside it. The seam holds the
// picture after its first row until the signal has come.
TEST(StatsPictureFile, CtrlCWhileThePictureIsWritten) {
    Files f("a", CYCLE);
    std::string png = f.dir.write("pic.png", "the old picture");
    auto before = names_in(f.dir.path());
    harness::Pty pty;
    ASSERT_TRUE(pty.start(with_status({DORVEX_STATS_SEAM_BIN, f.tape, f.rules, "--diagram", png,
                                       "--max-steps", "10", "--json"}),
                          stats_run::options("/bin/sh", {{"DORVEX_PICTURE_PAUSE", "1"},
                                                         {"DORVEX_DRAW_EVERY", "0"}})));
    ASSERT_TRUE(pty.wait_for("[picture paused]", 120)) << pty.output();
    // The picture's progress on the terminal while it is written.
    ASSERT_TRUE(pty.wait_for("\rdiagram: row 1 of 11\x1b[K", 120)) << pty.output();
    pty.send("\x03");
    ASSERT_TRUE(pty.wait_exit(120));
    std::string out = from_terminal(pty.output());
    ASSERT_TRUE(ends_with_status(&out, 130)) << out;
    for (size_t p; (p = out.find("^C")) != std::string::npos;) out.erase(p, 2); // the echo
    std::string message =
        stats_error(EN, "abgebrochen, kein Diagramm:", "interrupted, no diagram:", png);
    size_t at = out.find(message);
    ASSERT_NE(at, std::string::npos) << out;
    expect_json(out.substr(at + message.size()), {"step_limit", 10, 0, 'b', 0, 0, 0, 1}, "json");
    EXPECT_EQ(harness::read_file(png), "the old picture");
    EXPECT_EQ(names_in(f.dir.path()), before);
}

// Ctrl-C while the copy is written (into a FIFO that the test reads slowly):
// the copy is given up at its next buffer, the report still comes, status 130.
TEST(StatsPictureFile, CtrlCWhileTheCopyIsWritten) {
    const std::string tape(1 << 20, 'a');
    Files f(tape, "(0, a0) -> (-1, b0, N)\n");
    std::string fifo = f.dir.file("copy.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    harness::Pty pty;
    ASSERT_TRUE(
        pty.start(with_status({DORVEX_STATS_BIN, f.tape, f.rules, "--copy", fifo, "--json"}),
                  stats_run::options("/bin/sh")));
    int fd = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got(1, '\0');
    ASSERT_EQ(read(fd, &got[0], 1), 1); // the copy has begun
    pty.send("\x03");
    char buf[1 << 16];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
    close(fd);
    ASSERT_TRUE(pty.wait_exit(120));
    EXPECT_LT(got.size(), tape.size());
    EXPECT_EQ(got, ("b" + tape.substr(1)).substr(0, got.size()));
    std::string out = from_terminal(pty.output());
    for (size_t p; (p = out.find("^C")) != std::string::npos;) out.erase(p, 2); // the echo
    ASSERT_TRUE(ends_with_status(&out, 130)) << out;
    std::string message = stats_error(EN, "Bandkopie abgebrochen, die alte Datei bleibt:",
                                      "tape copy interrupted, the old file is kept:", fifo);
    size_t at = out.find(message);
    ASSERT_NE(at, std::string::npos) << out;
    expect_json(out.substr(at + message.size()),
                {"final", 1, -1, 'b', 0, 0, (1 << 20) - 1, (1 << 20)}, "json");
}

// --- output and names ---

// A report that cannot be written is a failure: a message on standard error
// and status 1, for a batch's lines too. A copy to /dev/stdout arrives before the JSON report.
TEST(StatsOutput, FullOutputAndCopyToStandardOutput) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    Files f("ab", "(0, a0) -> (0, x0, R)\n");
    harness::Options sh = stats_run::options("/bin/sh");
    std::string list = f.dir.write("list", "1RB1LB_1LA1RZ\n");
    const std::vector<std::vector<std::string>> lines = {{f.tape, f.rules, "--json"},
                                                         {f.tape, f.rules},
                                                         {"--help"},
                                                         {"--version"},
                                                         {"--batch", list}};
    for (auto &line : lines) {
        SCOPED_TRACE(line.back());
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", DORVEX_STATS_BIN};
        args.insert(args.end(), line.begin(), line.end());
        Result r = harness::run(args, "", sh);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "dorvex-stats: cannot write standard output: " +
                             std::string(strerror(ENOSPC)) + "\n");
    }
    Result c = stats({f.tape, f.rules, "--copy", "/dev/stdout", "--json"});
    EXPECT_EQ(c.status, 0) << c.err;
    ASSERT_EQ(c.out.substr(0, 2), "xb");
    expect_json(c.out.substr(2), {"empty_set", 1, 0, 'b', 1, 0, 1, 2}, "json");
}

// The loaders' messages are kept in memory: with a full /tmp (a tmpfs of
// 4 KiB filled up, in a mount namespace of the program's own) a bad file
// still shows them.
TEST(StatsOutput, LoaderMessagesWithAFullTmp) {
    TempDir dir;
    std::string tape = dir.write("t.tape", "a"),
                bad = dir.write("bad.tm", "(0, a0 -> (1, b0, N)\n");
    harness::Options opts = stats_run::options("/usr/bin/unshare");
    // The files and the program stay open on 3, 4 and 5: the new /tmp hides
    // the test's folder, and the build's too where it lies under /tmp.
    std::vector<std::string> sh = {
        "-rm",
        "/bin/sh",
        "-c",
        "exec 3<\"$1\" 4<\"$2\" 5<\"$0\" && mount -t tmpfs -o size=4k none /tmp && "
        "{ head -c 65536 /dev/zero >/tmp/fill; } 2>/dev/null; exec /dev/fd/5 /dev/fd/3 /dev/fd/4",
        DORVEX_STATS_BIN,
        tape,
        bad};
    auto probe = sh;
    probe[4] = "/bin/true";
    if (harness::run(probe, "", opts).status != 0)
        GTEST_SKIP() << "no private mount namespace here";
    Result r = harness::run(sh, "", opts);
    Result d = harness::run({tape, bad});
    EXPECT_EQ(r.status, 1);
    std::string prologue = banner() + init(EN, false);
    EXPECT_EQ(r.err, d.out.substr(prologue.size()));
}

// File names are shown with their control bytes made visible, so that no
// name can type into the shell; UTF-8 names are shown as they are.
TEST(StatsOutput, ControlBytesInNamesAreShownVisibly) {
    TempDir dir;
    std::string tape = dir.write("t.tape", "a"), tm = dir.write("t.tm", "(0, a0) -> (-1, b0, N)\n");
    const struct {
        const char *name, *shown;
    } rows[] = {
        {"x\033[6n.png", "x\\x1b[6n.png"},
        {"tab\there.png", "tab\\there.png"},
        {"cr\r.png", "cr\\r.png"},
        {"del\x7f.png", "del\\x7f.png"},
        {"bad\xff.png", "bad\\xff.png"},
        {"csi\xc2\x9b.png", "csi\\xc2\\x9b.png"},
        {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.shown);
        std::string missing = dir.file("no/such/") + row.name;
        Result r = stats({tape, tm, "--diagram", missing});
        EXPECT_EQ(r.err,
                  stats_diagram_unwritable(EN, dir.file("no/such/") + row.shown, strerror(ENOENT)));
        std::string png = dir.file(row.name);
        Result ok = stats({tape, tm, "--diagram", png});
        EXPECT_NE(ok.out.find("Diagram:   " + dir.file(row.shown) + ", "), std::string::npos)
            << ok.out;
        Result unknown = stats({tape, tm, std::string("-") + row.name});
        EXPECT_EQ(unknown.err, stats_refused(EN, stats_unknown(EN, std::string("-") + row.shown)));
        Result number = stats({tape, tm, "--scale", row.name});
        EXPECT_EQ(number.err, stats_refused(EN, stats_no_number(EN, "--scale", row.shown)));
    }
}

// --help on standard output, status 0, and --version the project's one.
TEST(StatsCommandLine, Version) {
    Result r = stats({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("dorvex-stats ") + VERSION_TEXT + "\n");
    EXPECT_EQ(r.err, "");
}

// A copy path that names the function file (a slip of tab completion) never
// overwrites the rules: the copy fails as one that cannot be opened.
TEST(StatsOutput, TheFunctionFileIsNeverTheCopy) {
    // Past the loop's first stretch, so that --fast writes the engine's tape.
    const std::string rules = "(0, *0) -> (0, x0, R)\n(0, a0) -> (0, x0, R)\n";
    Files f("a", rules);
    std::string other = f.dir.file("other.tm");
    ASSERT_EQ(link(f.rules.c_str(), other.c_str()), 0);
    std::vector<std::vector<std::string>> engines = {{}};
#ifdef DORVEX_HAS_FAST
    engines.push_back({"--fast"}); // the engine's own tape writer
#endif
    for (const auto &engine : engines)
        for (const std::string &path : {f.rules, other}) {
            SCOPED_TRACE(path + (engine.empty() ? "" : " --fast"));
            std::vector<std::string> args = {f.tape,   f.rules,  "--json", "--max-steps",
                                             "300000", "--copy", path};
            args.insert(args.end(), engine.begin(), engine.end());
            Result r = stats(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(harness::read_file(f.rules), rules);
            EXPECT_EQ(r.err, "\nSave tape content after termination into separate file"
                             "\nERROR - can not open tape file\n");
            EXPECT_NE(r.out.find("\"ending\": \"step_limit\", \"steps\": 300000,"),
                      std::string::npos)
                << r.out;
        }
}

// In the background (as with &) the program draws no progress line over
// the shell's prompt; its report still comes.
TEST(StatsTerminal, NoProgressLineFromTheBackground) {
    Files f("a", CYCLE);
    harness::Options o = stats_run::options(DORVEX_STATS_SEAM_BIN, {{"DORVEX_DRAW_EVERY", "0"}});
    o.job = harness::Options::Background;
    harness::Pty pty;
    ASSERT_TRUE(pty.start({f.tape, f.rules, "--max-steps", "3000000", "--json"}, o));
    ASSERT_TRUE(pty.wait_exit(120));
    EXPECT_EQ(pty.status(), 0);
    std::string out = from_terminal(pty.output());
    EXPECT_EQ(out.find('\r'), std::string::npos) << pty.output();
    expect_json(out, {"step_limit", 3000000, 0, 'a', 0, 0, 0, 1}, "background");
}

// --- the legend and the head's state ---

// The 2-state busy beaver at scale 2 as the picture was before the legend
// and the states' colours came: 8 x 14 pixels, its PNG byte for byte.
const char *const BB2_SCALE2_PNG_HEX =
    "89504e470d0a1a0a0000000d49484452000000080000000e08030000002588ada4000000"
    "8a504c5445ffffff000000f3c300875692f38400a1caf1be0032c2b280848482008856e6"
    "8fac0067a5f99379604e97f6a600b3446cdcd300882d178db600654522e258222b3d26e6"
    "0000f27f7f730000ec6100b62b49ec4200c36578d20019d45940b5424173442be6475673"
    "3352ef493ca3274bee5300cc2236e16900b7160bb95b00a52211e42c11881e13e60000b8"
    "8eea820000002e49444154089955cab10d00300c02417e0abcffa449846539df7005d2cd"
    "561a407350051b366c6436e05d7f848303a8d602c5f82190300000000049454e44ae4260"
    "82";

std::string from_hex(const std::string &h) {
    std::string b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b += (char)std::stoi(h.substr(i, 2), nullptr, 16);
    return b;
}

// The colours found in rows from to to (not included) of a picture.
std::set<std::string> colours_in(const Picture &p, unsigned from, unsigned to) {
    std::set<std::string> found;
    for (unsigned y = from; y < to && y < p.height; y++)
        for (unsigned x = 0; x < p.width; x++) found.insert(hex(p.at(x, y)));
    return found;
}

// The states' colours: A, B, ... by state number, the final state grey.
const char *const STATE_HEX[] = {"#e60000", "#0050ff", "#00a000", "#ff8c00", "#a000c0",
                                 "#00b4c8", "#8c5a00", "#ff50b4", "#606060"};
const char *const FINAL_HEX = "#606060";

// Without the two options the picture is the one drawn before them, byte
// for byte; --legend adds a strip below it and leaves its pixels as they
// were, blank to the right where the strip is the wider.
TEST(StatsLegend, StripBelowThePictureItsPixelsKept) {
    harness::TempDir dir;
    std::string plain = dir.file("plain.png"), legend = dir.file("legend.png");
    Result r = stats({"/dev/null", "1RB1LB_1LA1RZ", "--diagram", plain, "--scale", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(harness::read_file(plain), from_hex(BB2_SCALE2_PNG_HEX));
    Result l = stats(
        {"/dev/null", "1RB1LB_1LA1RZ", "--diagram", legend, "--scale", "2", "--legend", "--json"});
    ASSERT_EQ(l.status, 0) << l.err;
    Picture p, q;
    ASSERT_TRUE(read_png(plain, &p));
    ASSERT_TRUE(read_png(legend, &q));
    ASSERT_EQ(p.width, 8u);
    ASSERT_EQ(p.height, 14u);
    // Four lines of 11 pixels and a margin of 4; the widest line is the
    // cells' (33 characters of 6 pixels, less the last one's space).
    EXPECT_EQ(q.height, 14u + 48u);
    EXPECT_EQ(q.width, 33u * 6 - 1 + 8);
    EXPECT_NE(l.out.find("\"width\": " + std::to_string(q.width) +
                         ", \"height\": " + std::to_string(q.height)),
              std::string::npos)
        << l.out;
    EXPECT_NE(l.out.find("\"last_step\": 6, \"legend_height\": 48}"), std::string::npos) << l.out;
    for (unsigned y = 0; y < p.height; y++)
        for (unsigned x = 0; x < q.width; x++)
            ASSERT_EQ(hex(q.at(x, y)), x < p.width ? hex(p.at(x, y)) : "#ffffff") << x << "," << y;
    EXPECT_EQ(colours_in(q, 14, 15), std::set<std::string>{"#000000"}); // the line under the rows
    // The key's squares (framed in black) and the head's line.
    EXPECT_EQ(colours_in(q, 14 + 4, 14 + 11), (std::set<std::string>{"#ffffff", "#000000"}));
    EXPECT_EQ(colours_in(q, 14 + 15, 14 + 22),
              (std::set<std::string>{"#ffffff", "#000000", hex(HEAD)}));
}

// A third symbol's colour is in the key's line; with --head-state the
// head's line holds the colours of the states the rows showed, and only
// those. The picture shares steps: a row every 7.
TEST(StatsLegend, KeyColourAndStatesOfASharedRun) {
    harness::TempDir dir;
    std::string png = dir.file("c.png");
    Result r =
        stats({"/dev/null", "0RB2LA1RA_1LA2RB1RC_1RZ1LB1LC", "--diagram", png, "--diagram-every",
               "7", "--max-steps", "700", "--legend", "--head-state", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"steps_per_row\": 7"), std::string::npos) << r.out;
    Picture p;
    ASSERT_TRUE(read_png(png, &p));
    unsigned top = p.height - 48; // the strip's first row, a black line
    EXPECT_EQ(colours_in(p, top, top + 1), std::set<std::string>{"#000000"});
    EXPECT_EQ(colours_in(p, top + 4, top + 11),
              (std::set<std::string>{"#ffffff", "#000000", hex(SYMBOL_COLOURS[0])}));
    std::set<std::string> heads = colours_in(p, top + 15, top + 22);
    for (int s = 0; s < 3; s++) EXPECT_EQ(heads.count(STATE_HEX[s]), 1u) << STATE_HEX[s];
    EXPECT_EQ(heads.size(), 5u); // white, black, A, B, C: the run never halts
    std::set<std::string> rows = colours_in(p, 0, top);
    EXPECT_EQ(rows.count(hex(HEAD)), 1u); // state A's colour is the head's
    EXPECT_EQ(rows.count(FINAL_HEX), 0u);
}

// The 2-state busy beaver's head goes A, B, A, B, A, B and halts: each row
// shows the head in the colour of the state it is in after the row's step,
// framed at scale 3 and up, the whole cell below; the legend names A, B, Z.
TEST(StatsLegend, HeadColouredByItsStateRowByRow) {
    harness::TempDir dir;
    const char *const want[] = {"#e60000", "#0050ff", "#e60000", "#0050ff",
                                "#e60000", "#0050ff", "#606060"};
    for (const char *scale : {"142", "2"}) {
        SCOPED_TRACE(scale);
        std::string png = dir.file(std::string(scale) + ".png");
        Result r = stats(
            {"/dev/null", "1RB1LB_1LA1RZ", "--diagram", png, "--scale", scale, "--head-state"});
        ASSERT_EQ(r.status, 0) << r.err;
        Picture p;
        ASSERT_TRUE(read_png(png, &p));
        unsigned s = (unsigned)std::stoi(scale);
        ASSERT_EQ(p.height, 7 * s);
        for (unsigned row = 0; row < 7; row++) {
            std::set<std::string> c = colours_in(p, row * s + s / 2, row * s + s / 2 + 1);
            EXPECT_EQ(c.count(want[row]), 1u) << "row " << row;
            for (const char *other : STATE_HEX) {
                if (strcmp(other, want[row]) == 0) continue;
                EXPECT_EQ(c.count(other), 0u) << row << other;
            }
        }
    }
    std::string legend = dir.file("legend.png");
    ASSERT_EQ(stats({"/dev/null", "1RB1LB_1LA1RZ", "--diagram", legend, "--head-state", "--legend"})
                  .status,
              0);
    Picture q;
    ASSERT_TRUE(read_png(legend, &q));
    unsigned top = q.height - 48;
    EXPECT_EQ(colours_in(q, top + 15, top + 22),
              (std::set<std::string>{"#ffffff", "#000000", "#e60000", "#0050ff", FINAL_HEX}));
}

} // namespace
