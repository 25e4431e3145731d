// The bundled examples, run as a user runs them: every machine in examples/
// on its tape, through a pipe, checked against its expected tape copy, and
// the example machines on a few more tapes to hold their headers to their word.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "support/run_texts.h"

namespace {

using run_texts::EMPTY_SET;
using run_texts::EN;
using run_texts::End;
using run_texts::FINAL;
using run_texts::NO;
using run_texts::PLAIN;
using run_texts::STEP;

std::string examples_dir() { return std::string(harness::source_dir) + "/examples"; }
std::string example(const std::string &file) { return examples_dir() + "/" + file; }

// One bundled run: MACHINE.tm on TAPE.tape gives TAPE.expected.
struct ExampleRun {
    const char *machine;
    const char *tape;
    End termination;
    int steps; // 0: not checked
    int ones;  // the ones left on the tape, for the busy beavers
};

const ExampleRun EXAMPLES[] = {
    {"binary_increment", "binary_increment", FINAL, 8, -1},
    {"unary_addition", "unary_addition", FINAL, 0, -1},
    {"palindrome", "palindrome", FINAL, 0, -1},
    {"palindrome", "palindrome_reject", EMPTY_SET, 0, -1},
    {"string_copy", "string_copy", FINAL, 0, -1},
    {"busy_beaver_2", "busy_beaver_2", FINAL, 6, 4},
    {"busy_beaver_3", "busy_beaver_3", FINAL, 21, 5},
    {"busy_beaver_4", "busy_beaver_4", FINAL, 107, 13},
};

// Both questions answered no, no single step mode, a tape copy written.
std::string plain_run_output(End termination) {
    return run_texts::whole(EN, PLAIN, NO, "", termination, NO);
}

std::vector<std::string> files_with_suffix(const std::string &dir, const std::string &suffix) {
    std::vector<std::string> names;
    for (const std::string &n : harness::names_in(dir))
        if (n.size() > suffix.size() &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(n.substr(0, n.size() - suffix.size()));
    return names;
}

std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

// A machine or tape added to examples/ without a row here would go untested.
TEST(Examples, EveryFileHasARunAndAnExpectedCopy) {
    std::set<std::string> machines, tapes;
    for (const auto &e : EXAMPLES) {
        machines.insert(e.machine);
        tapes.insert(e.tape);
    }
    auto tm = files_with_suffix(examples_dir(), ".tm");
    auto tape = files_with_suffix(examples_dir(), ".tape");
    ASSERT_FALSE(tm.empty());
    EXPECT_EQ(std::set<std::string>(tm.begin(), tm.end()), machines);
    EXPECT_EQ(std::set<std::string>(tape.begin(), tape.end()), tapes);
    EXPECT_EQ(files_with_suffix(examples_dir(), ".expected"), tape);
}

// Every machine begins with a comment that says what it computes, its
// alphabet and what its final tape means; the first line names it.
TEST(Examples, EveryMachineHasItsHeader) {
    for (const auto &name : files_with_suffix(examples_dir(), ".tm")) {
        std::string text = harness::read_file(example(name + ".tm"));
        SCOPED_TRACE(name);
        ASSERT_EQ(text.rfind("{ " + name + ": ", 0), 0u);
        std::string header = text.substr(0, text.find('}'));
        EXPECT_NE(header.find("Computes:"), std::string::npos);
        EXPECT_NE(header.find("Tape alphabet:"), std::string::npos);
        EXPECT_NE(header.find("Final tape:"), std::string::npos);
    }
}

TEST(Examples, RunThroughAPipe) {
    for (const auto &e : EXAMPLES) {
        SCOPED_TRACE(e.tape);
        harness::TempDir dir;
        std::string copy = dir.file("copy.tape");
        auto r = harness::run(
            {example(std::string(e.tape) + ".tape"), example(std::string(e.machine) + ".tm"), copy},
            "nn");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain_run_output(e.termination));
        bool exists = false;
        EXPECT_EQ(harness::read_file(copy, &exists),
                  harness::read_file(example(std::string(e.tape) + ".expected")));
        EXPECT_TRUE(exists);
    }
}

// `make run EXAMPLE=examples/NAME` runs every example of the table: the
// command make would run names the example's tape and its machine (that of
// NAME.uses where the tape runs another example's machine), and run with
// the built program it gives the expected copy.
TEST(Examples, MakeRunRunsEveryExample) {
    if (access("/usr/bin/make", X_OK) != 0) GTEST_SKIP() << "no make here";
    for (const auto &e : EXAMPLES) {
        SCOPED_TRACE(e.tape);
        harness::TempDir dir;
        harness::Options sh;
        sh.binary = "/bin/sh";
        auto m = harness::run({"-c", "cd \"$0\" && make -s -n run EXAMPLE=examples/$1 BUILD=$2",
                               harness::source_dir, e.tape, dir.path()},
                              "", sh);
        ASSERT_EQ(m.status, 0) << m.err;
        std::string last = m.out.substr(m.out.rfind('\n', m.out.size() - 2) + 1);
        std::string want = dir.path() + "/release/dorvex examples/" + e.tape + ".tape examples/" +
                           e.machine + ".tm " + dir.path() + "/example-copy.tape\n";
        ASSERT_EQ(last, want);
        std::string copy = dir.file("example-copy.tape");
        auto r = harness::run(
            {example(std::string(e.tape) + ".tape"), example(std::string(e.machine) + ".tm"), copy},
            "nn");
        EXPECT_EQ(r.out, plain_run_output(e.termination));
        EXPECT_EQ(harness::read_file(copy),
                  harness::read_file(example(std::string(e.tape) + ".expected")));
    }
}

// Single step mode prints one trace line per step; each step takes two keys
// from a pipe (its poll and its wait), so three per step are more than enough.
TEST(Examples, StepCounts) {
    for (const auto &e : EXAMPLES) {
        if (!e.steps) continue;
        SCOPED_TRACE(e.tape);
        harness::TempDir dir;
        std::string copy = dir.file("copy.tape");
        std::string keys = "n" + std::string(3 * e.steps, ' ');
        auto r = harness::run({example(std::string(e.tape) + ".tape"),
                               example(std::string(e.machine) + ".tm"), "-e", copy},
                              keys);
        EXPECT_EQ(r.status, 0);
        std::string head =
            run_texts::prologue(EN, STEP) + run_texts::before(EN, NO) + run_texts::start(EN, true);
        std::string tail = run_texts::ending(EN, e.termination) + run_texts::after(EN, NO) +
                           run_texts::saved(EN) + run_texts::closing(EN);
        ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        ASSERT_GE(r.out.size(), head.size() + tail.size());
        ASSERT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
        auto trace = lines_of(r.out.substr(head.size(), r.out.size() - head.size() - tail.size()));
        EXPECT_EQ((int)trace.size(), e.steps);
        for (size_t i = 0; i < trace.size(); i++) {
            const std::string &line = trace[i];
            EXPECT_EQ(line.rfind('(', 0), 0u) << line;
            EXPECT_EQ(line.find("(SF,") != std::string::npos, i + 1 == trace.size()) << line;
        }
        std::string final_tape = harness::read_file(copy);
        EXPECT_EQ(final_tape, harness::read_file(example(std::string(e.tape) + ".expected")));
        if (e.ones >= 0) {
            EXPECT_EQ(std::count(final_tape.begin(), final_tape.end(), '1'), e.ones);
            EXPECT_EQ(final_tape.find_first_not_of("1*"), std::string::npos);
        }
    }
}

// The machines on more tapes than their own, edge cases of each included.
TEST(Examples, MachinesOnOtherTapes) {
    struct Case {
        const char *machine;
        std::string tape;
        std::string copy;
        End termination;
    };
    const Case cases[] = {
        {"binary_increment", "0", "1*", FINAL},
        {"binary_increment", "1", "10*", FINAL},
        {"binary_increment", "111", "1000*", FINAL},
        {"binary_increment", "10010", "10011*", FINAL},
        {"binary_increment", "", "1*", FINAL}, // no digits: 0 + 1
        {"unary_addition", "1+1", "11**", FINAL},
        {"unary_addition", "+111", "111**", FINAL},
        {"unary_addition", "11+", "11**", FINAL},
        {"unary_addition", "+", "**", FINAL},
        {"palindrome", "", "*", FINAL},
        {"palindrome", "a", "**", FINAL},
        {"palindrome", "bb", "***", FINAL},
        {"palindrome", "abba", "*****", FINAL},
        {"palindrome", "babab", "******", FINAL},
        {"palindrome", "ab", "*b*", EMPTY_SET},
        {"palindrome", "abab", "*bab*", EMPTY_SET},
        {"palindrome", "bbaa", "*baa*", EMPTY_SET},
        {"palindrome", "aca", "*ca", EMPTY_SET}, // no rule for c
        {"string_copy", "", "*", FINAL},
        {"string_copy", "a", "a*a", FINAL},
        {"string_copy", "ba", "ba*ba", FINAL},
        {"string_copy", "aaabbb", "aaabbb*aaabbb", FINAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " on '" + c.tape + "'");
        harness::TempDir dir;
        std::string tape = dir.write("in.tape", c.tape), copy = dir.file("copy.tape");
        auto r = harness::run({tape, example(std::string(c.machine) + ".tm"), copy}, "nn");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain_run_output(c.termination));
        EXPECT_EQ(harness::read_file(copy), c.copy);
    }
}

// The README's worked example, byte for byte: binary increment in single
// step mode, the tape shown before and after the run.
TEST(Examples, WorkedExampleOfTheReadme) {
    harness::TempDir dir;
    std::string copy = dir.file("copy.tape");
    auto r =
        harness::run({example("binary_increment.tape"), example("binary_increment.tm"), copy, "-e"},
                     "y" + std::string(16, ' ') + "y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_texts::whole(EN, STEP, "1011",
                                      "(0,1)->(0,1,R)\n"
                                      "(0,0)->(0,0,R)\n"
                                      "(0,1)->(0,1,R)\n"
                                      "(0,1)->(0,1,R)\n"
                                      "(0,*)->(1,*,L)\n"
                                      "(1,1)->(1,0,L)\n"
                                      "(1,1)->(1,0,L)\n"
                                      "(1,0)->(SF,1,N)\n",
                                      FINAL, "1100*"));
    EXPECT_EQ(harness::read_file(copy), "1100*");
}
