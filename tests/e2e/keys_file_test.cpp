// Keys from a file or a pipe, however many: the run takes exactly one a
// step while keys are waiting, so ESC stops it at the step that reads it,
// also far beyond the first block the program reads; and the keys it did not
// use are left in a file for the next program that reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/run_texts.h"

namespace {

using namespace run_texts;
using harness::Files;

// Each step writes 'x' over an 'a' and moves right; the tape limit ends the
// run after as many steps as the tape has cells, unless ESC comes first.
const char *const mark_right = "(0, a0) -> (0, x0, R)\n";

struct EscCase {
    const char *name;
    long cells;       // tape length
    std::string q1;   // answer to the first question
    long esc_step;    // the step whose key is ESC; 0 for none
    std::string fill; // the keys of the steps before it, repeated
    std::string q2;   // the key after ESC, for the second question
};

const EscCase esc_cases[] = {
    {"ESC at the first step", 10, "n", 1, "", "n"},
    {"ESC at the second step", 10, "n", 2, "k", "y"},
    {"every byte value is a key", 300, "n", 257, std::string("\0\xff\n\r y\x1a", 7), "n"},
    {"ESC at the last step: the tape limit wins", 10, "y", 10, "k", "y"},
    {"keys run out before the end", 10, "n", 0, "kkk", ""},
    {"ESC answers both questions and stops the run", 10, Esc, 3, "k", Esc},
    {"ESC at the end of the first block", 200000, "n", 65535, "k", "n"},
    {"ESC first in the second block", 200000, "n", 65536, "kj", "y"},
    {"ESC far into the third block", 200000, "n", 150001, "Yy", "n"},
};

std::string repeat(const std::string &fill, long n) {
    std::string s;
    for (long i = 0; i < n; i++) s += fill.empty() ? 'k' : fill[(size_t)i % fill.size()];
    return s;
}

// The keys of a case, and the whole output and tape copy it must give.
struct Expected {
    std::string keys, out, copy;
};

Expected expect(const EscCase &c) {
    Expected e;
    std::string tape(c.cells, 'a');
    long steps = c.esc_step ? c.esc_step : c.cells;
    e.keys = c.q1 + repeat(c.fill, c.esc_step ? c.esc_step - 1 : 3);
    if (c.esc_step) e.keys += Esc + c.q2;
    e.copy = std::string(steps, 'x') + tape.substr(steps);
    End end = steps == c.cells ? TAPE_LIMIT : STOPPED;
    e.out = prologue(EN, LINEAR) + before(EN, c.q1 == "y" ? Shown(tape) : NO) + start(EN, false) +
            ending(EN, end) + after(EN, c.q2 == "y" ? Shown(e.copy) : NO) + saved(EN) + closing(EN);
    return e;
}

TEST(KeysFromFiles, FromAFileEscStopsAtItsStep) {
    for (const EscCase &c : esc_cases) {
        SCOPED_TRACE(c.name);
        Expected e = expect(c);
        Files f(std::string(c.cells, 'a'), mark_right);
        harness::Options opts;
        opts.stdin_mode = harness::Stdin::File;
        opts.stdin_file = f.dir.write("keys", e.keys);
        auto r = harness::run(f.args({"-l"}), "", opts);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out == e.out)
            << "output differs; " << r.out.size() << " bytes, expected " << e.out.size();
        EXPECT_TRUE(harness::read_file(f.copy) == e.copy);
    }
}

// A pipe that holds every key before the program reads the first one.
TEST(KeysFromFiles, FromAPipeEscStopsAtItsStep) {
    for (const EscCase &c : esc_cases) {
        if (c.cells > 1000) continue;
        SCOPED_TRACE(c.name);
        Expected e = expect(c);
        Files f(std::string(c.cells, 'a'), mark_right);
        auto r = harness::run(f.args({"-l"}), e.keys);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, e.out);
        EXPECT_EQ(harness::read_file(f.copy), e.copy);
    }
}

struct RestCase {
    const char *name;
    std::vector<std::string> options;
    std::string rules; // empty: a function file that does not load
    std::string keys;  // the keys the program uses
    std::string run;   // printed between the start message and the end of the run
    End end;
    std::string rest; // what is left for the next reader
};

const std::string big_rest = repeat("0123456789abcdef\n", 10000);

const RestCase rest_cases[] = {
    {"a line after the answers", {"-l"}, mark_right, "nk" + Esc + "n", "", STOPPED, "rest\n"},
    {"the rest spans blocks",
     {"-l"},
     mark_right,
     "n" + repeat("k", 70000) + Esc + "n",
     "",
     STOPPED,
     big_rest},
    {"nothing left", {"-l"}, mark_right, "nk" + Esc + "n", "", STOPPED, ""},
    {"single step: one key a wait",
     {"-l", "-e"},
     mark_right,
     "nk" + Esc + "n",
     "(0,a)->(0,x,R)\n",
     STOPPED,
     "rest\n"},
    {"the function file does not load: no key is read", {"-l"}, "", "", "", STOPPED, "all\n"},
};

// The next program on the same standard input reads on where the keys that
// the run used end.
TEST(KeysFromFiles, UnusedKeysAreLeftInTheFile) {
    for (const RestCase &c : rest_cases) {
        SCOPED_TRACE(c.name);
        Files f(std::string(100000, 'a'), c.rules.empty() ? "(0, a0) -> (0, x0, r)\n" : c.rules);
        harness::Options opts;
        opts.stdin_mode = harness::Stdin::File;
        opts.stdin_file = f.dir.write("keys", c.keys + c.rest);
        opts.binary = "/bin/sh";
        std::vector<std::string> args = {"-c", "\"$0\" \"$@\"; cat", harness::program};
        for (const std::string &a : f.args(c.options)) args.push_back(a);
        auto r = harness::run(args, "", opts);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        std::string out = r.out;
        if (c.rules.empty()) {
            ASSERT_GE(out.size(), c.rest.size());
            EXPECT_EQ(out.substr(out.size() - c.rest.size()), c.rest);
            continue;
        }
        bool single = c.options.size() > 1;
        std::string expected = prologue(EN, single ? LINEAR_STEP : LINEAR) + before(EN, NO) +
                               start(EN, single) + c.run + ending(EN, c.end) + after(EN, NO) +
                               saved(EN) + closing(EN) + c.rest;
        EXPECT_TRUE(out == expected)
            << "output differs; " << out.size() << " bytes, expected " << expected.size() << "\n"
            << out.substr(0, 2000);
    }
}

} // namespace
