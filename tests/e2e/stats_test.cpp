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
#include <random>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "support/machines.h"
#include "support/run_texts.h"

namespace {

using harness::Files;
using harness::Result;
using harness::TempDir;
using namespace run_texts;

harness::Options stats_options(const char *binary = DORVEX_STATS_BIN,
                               std::vector<std::pair<std::string, std::string>> env = {}) {
    harness::Options o;
    o.binary = binary;
    o.env = std::move(env);
    return o;
}

Result stats(const std::vector<std::string> &args) {
    return harness::run(args, "", stats_options());
}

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

using Json = std::vector<std::pair<std::string, std::string>>;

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

// One line {"key": value, ...}: strings keep their quotes, numbers as written.
bool parse_json(const std::string &text, Json *out) {
    if (text.size() < 3 || text.front() != '{' || text.substr(text.size() - 2) != "}\n")
        return false;
    auto name = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
    auto number = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    out->clear();
    size_t pos = 1, end = text.size() - 2;
    while (pos < end) {
        if (text[pos] != '"') return false;
        size_t k = pos + 1;
        while (k < end && name(text[k])) k++;
        if (text.compare(k, 3, "\": ") != 0) return false;
        std::string key = text.substr(pos + 1, k - pos - 1);
        size_t v = k + 3, w = v;
        if (text[v] == '"') {
            for (w = v + 1; w < end && name(text[w]);) w++;
            if (text[w++] != '"') return false;
        } else {
            while (w < end && number(text[w])) w++;
        }
        if (w == v) return false;
        out->push_back({key, text.substr(v, w - v)});
        pos = w;
        if (pos < end) {
            if (text.compare(pos, 2, ", ") != 0) return false;
            pos += 2;
        }
    }
    return true;
}

std::string json_value(const Json &j, const std::string &key) {
    for (auto &kv : j)
        if (kv.first == key) return kv.second;
    return "<missing>";
}

long long json_number(const Json &j, const std::string &key) {
    return std::stoll(json_value(j, key));
}

// Every key in its place, the values of want, and a time that is a time.
void expect_json(const std::string &out, const StatsReport &want, const std::string &where) {
    SCOPED_TRACE(where);
    Json j;
    ASSERT_TRUE(parse_json(out, &j)) << out;
    std::vector<std::string> keys;
    for (auto &kv : j) keys.push_back(kv.first);
    EXPECT_EQ(keys, JSON_KEYS);
    EXPECT_EQ(json_value(j, "ending"), "\"" + std::string(want.ending) + "\"");
    EXPECT_EQ(json_value(j, "steps"), std::to_string(want.steps));
    EXPECT_EQ(json_value(j, "state"), std::to_string(want.state));
    EXPECT_EQ(json_value(j, "symbol"), std::to_string(want.symbol));
    EXPECT_EQ(json_value(j, "head"), std::to_string(want.head));
    EXPECT_EQ(json_value(j, "leftmost"), std::to_string(want.leftmost));
    EXPECT_EQ(json_value(j, "rightmost"), std::to_string(want.rightmost));
    EXPECT_EQ(json_value(j, "cells"), std::to_string(want.rightmost - want.leftmost + 1));
    EXPECT_EQ(json_value(j, "non_blank"), std::to_string(want.non_blank));
    EXPECT_TRUE(whole_shape(json_value(j, "seconds"), "#.999999", 0));
    EXPECT_TRUE(whole_shape(json_value(j, "steps_per_second"), "#", 0));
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
        if (json_value(j, "ending") == "\"" + std::string(e) + "\"") ending = e;
    return {ending,
            (unsigned long long)json_number(j, "steps"),
            (int)json_number(j, "state"),
            (int)json_number(j, "symbol"),
            json_number(j, "head"),
            json_number(j, "leftmost"),
            json_number(j, "rightmost"),
            (unsigned long long)json_number(j, "non_blank")};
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
    EXPECT_TRUE(parse_json(s.out, &j)) << s.out;
    StatsReport r = report_of(j);
    EXPECT_EQ(json_number(j, "cells"), (long long)copy.size());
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
        ASSERT_TRUE(parse_json(probe.out, &j)) << probe.out;
        if (json_value(j, "ending") == "\"step_limit\"") continue;
        StatsReport r = same_as_dorvex(f.tape, f.rules, linear, f.dir);
        EXPECT_EQ(r.steps, (unsigned long long)json_number(j, "steps"));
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
        ASSERT_TRUE(parse_json(r.out, &j)) << r.out;
        EXPECT_EQ(json_value(j, "ending"), "\"final\"");
        EXPECT_EQ((unsigned long long)json_number(j, "steps"), b.steps);
        EXPECT_EQ((unsigned long long)json_number(j, "non_blank"), b.ones);
    }
}

TEST(StatsCounts, FiveStateBusyBeaver) {
    TempDir dir;
    std::string empty = dir.write("empty.tape", "");
    std::string copy = dir.file("copy");
    Result r = stats(
        {empty, std::string(harness::source_dir) + "/bench/bb5.tm", "--json", "--copy", copy});
    Json j;
    ASSERT_TRUE(parse_json(r.out, &j)) << r.out;
    EXPECT_EQ(json_value(j, "ending"), "\"final\"");
    EXPECT_EQ(json_number(j, "steps"), 47176870);
    EXPECT_EQ(json_number(j, "non_blank"), 4098);
    std::string tape = harness::read_file(copy);
    EXPECT_EQ(json_number(j, "cells"), (long long)tape.size());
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
            Result s =
                harness::run({f.tape, f.rules, "--json", "--copy", f.copy}, "",
                             stats_options(DORVEX_STATS_SEAM_BIN, {{"DORVEX_FAIL_CELL", fail_at}}));
            harness::Options o;
            o.binary = harness::seam_program;
            o.env = {{"DORVEX_FAIL_CELL", fail_at}};
            Result d = harness::run({f.tape, f.rules, dcopy}, "", o);
            EXPECT_NE(d.out.find(ending(EN, OUT_OF_MEMORY)), std::string::npos);
            std::string copy = harness::read_file(f.copy);
            EXPECT_EQ(copy, harness::read_file(dcopy));
            Json j;
            ASSERT_TRUE(parse_json(s.out, &j)) << s.out << s.err;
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
        // any decimal number is a step limit (see fast_test.cpp); a block size is 1 to 8
        {{"a", "b", "--fast", "--block", "0"}, EN, stats_no_number(EN, "--block", "0")},
        {{"a", "b", "--fast", "--block=9"}, EN, stats_no_number(EN, "--block", "9")},
        {{"a", "b", "--block", "2"}, EN, stats_only_fast(EN, "--block")},
        {{"a", "b", "--diagram-steps", "10000001"},
         EN,
         stats_no_number(EN, "--diagram-steps", "10000001")},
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

const Rgb WHITE = {255, 255, 255}, HEAD = {230, 0, 0};
const Rgb SYMBOL_COLOURS[] = {{0, 0, 0},       {0, 80, 220},  {0, 150, 50},  {255, 150, 0},
                              {140, 60, 180},  {0, 180, 200}, {140, 90, 40}, {140, 140, 140},
                              {240, 120, 200}, {150, 150, 0}, {0, 0, 120},   {0, 110, 110}};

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

// The picture these rows make: the blank and missing cells white, the head
// red, the other symbols the palette's colours in the order they appear.
void expect_picture(const std::string &path, const std::vector<Row> &rows) {
    Picture p;
    ASSERT_TRUE(read_png(path, &p)) << path;
    ASSERT_EQ(p.height, rows.size());
    ASSERT_EQ(p.width, rows[0].cells.size());
    std::vector<char> order;
    for (unsigned y = 0; y < rows.size(); y++)
        for (unsigned x = 0; x < p.width; x++) {
            char c = rows[y].cells[x];
            Rgb want = WHITE;
            if (c != ' ' && c != '*') {
                auto it = std::find(order.begin(), order.end(), c);
                if (it == order.end()) it = order.insert(order.end(), c);
                want = SYMBOL_COLOURS[(it - order.begin()) % 12];
            }
            if ((int)x == rows[y].head) want = HEAD;
            EXPECT_TRUE(p.at(x, y) == want) << "row " << y << " column " << x;
        }
}

// Six steps whose tape is known: cells are added at both ends, and the
// columns cover every cell of every row.
TEST(StatsDiagram, EveryRowOfASmallRun) {
    Files f("ab", "(0, a0) -> (1, x0, R)\n(1, b0) -> (2, y0, R)\n(2, *0) -> (3, z0, L)\n"
                  "(3, y0) -> (4, w0, L)\n(4, x0) -> (5, v0, L)\n(5, *0) -> (-1, u0, N)\n");
    std::string png = f.dir.file("run.png");
    for (Lang l : {EN, DE}) {
        std::vector<std::string> args = {f.tape, f.rules, "--diagram", png};
        if (l == DE) args.push_back("-g");
        Result r = stats(args);
        EXPECT_EQ(r.status, 0) << r.err;
        expect_text(
            r.out,
            stats_report(l, {"final", 6, -1, 'u', -1, -1, 2, 4}, stats_diagram(l, png, 7, 4)), l);
        expect_picture(png, {{" ab ", 1},
                             {" xb ", 2},
                             {" xy*", 3},
                             {" xyz", 2},
                             {" xwz", 1},
                             {"*vwz", 0},
                             {"uvwz", 0}});
    }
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
    std::vector<StatsReport> at;
    std::vector<std::string> tapes;
    for (int k = 0; k <= steps; k++) {
        Result s = stats({base + ".tape", base + ".tm", "--max-steps", std::to_string(k), "--json",
                          "--copy", copy});
        Json j;
        ASSERT_TRUE(parse_json(s.out, &j)) << s.out;
        at.push_back(report_of(j));
        tapes.push_back(harness::read_file(copy));
    }
    long long left = at.back().leftmost, right = at.back().rightmost;
    std::vector<Row> rows;
    for (int k = 0; k <= steps; k++) {
        std::string cells(right - left + 1, ' ');
        for (size_t i = 0; i < tapes[k].size(); i++) cells[at[k].leftmost - left + i] = tapes[k][i];
        rows.push_back({cells, (int)(at[k].head - left)});
    }
    expect_picture(png, rows);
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
        std::string line = stats_diagram_cut(l, png, 4, 2, 20000, 0, 1);
        Result t = stats(plus({f.tape, f.rules, "--diagram", png}, lang));
        EXPECT_EQ(t.err, "");
        expect_text(t.out, stats_report(l, {"final", 3, -1, 'z', 0, 0, 19999, 20000}, line), l);
        Result j = stats(plus({f.tape, f.rules, "--diagram", png, "--json"}, lang));
        EXPECT_EQ(j.err, line);
        expect_json(j.out, {"final", 3, -1, 'z', 0, 0, 19999, 20000}, "json");
        expect_picture(png, {{"aa", 0}, {"xa", 1}, {"xy", 0}, {"zy", 0}});
    }
}

TEST(StatsDiagram, DefaultStepsAndRunsThatEndFirst) {
    std::string base = examples_dir() + "/busy_beaver_4";
    TempDir dir;
    std::string png = dir.file("d.png");
    Result bb4 = stats({base + ".tape", base + ".tm", "--diagram", png});
    expect_text(
        bb4.out,
        stats_report(EN, {"final", 107, -1, '*', -9, -10, 3, 13}, stats_diagram(EN, png, 108, 14)),
        EN);
    Picture p;
    ASSERT_TRUE(read_png(png, &p));
    EXPECT_EQ(p.width, 14u);
    EXPECT_EQ(p.height, 108u);

    Files f("a", CYCLE);
    Result cycle = stats({f.tape, f.rules, "--diagram", png, "--max-steps", "5000"});
    expect_text(
        cycle.out,
        stats_report(EN, {"step_limit", 5000, 0, 'c', 0, 0, 0, 1}, stats_diagram(EN, png, 1001, 1)),
        EN);
    Result zero = stats(
        {f.tape, f.rules, "--diagram", png, "--diagram-steps", "0", "--max-steps", "2", "-g"});
    expect_text(
        zero.out,
        stats_report(DE, {"step_limit", 2, 0, 'c', 0, 0, 0, 1}, stats_diagram(DE, png, 1, 1)), DE);
    expect_picture(png, {{"a", 0}});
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

// Ctrl-C stops the run: the report says "interrupted", the copy holds the
// tape where it stopped, status 130. A shell runs the program and prints its
// status: the terminal's own status counts 130 as the signal's, as shells do.
TEST(StatsTerminal, CtrlCInterruptsWithReportAndCopy) {
    for (Lang l : {EN, DE}) {
        SCOPED_TRACE(l == DE ? "German" : "English");
        Files f("a", CYCLE);
        harness::Pty pty;
        std::vector<std::string> args = {"-c",
                                         "trap true INT; \"$0\" \"$@\"; echo status=$?",
                                         DORVEX_STATS_BIN,
                                         f.tape,
                                         f.rules,
                                         "--json",
                                         "--copy",
                                         f.copy};
        if (l == DE) args.push_back("-g");
        ASSERT_TRUE(pty.start(args, stats_options("/bin/sh")));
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
        ASSERT_TRUE(parse_json(report, &j)) << out;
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
    ASSERT_TRUE(pty.start({f.tape, f.rules, "--diagram", fifo}, stats_options()));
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
    harness::Options seam = stats_options(DORVEX_STATS_SEAM_BIN, often);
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

} // namespace
