// Key presses as users make them: single keys on a real terminal (no Enter,
// no echo), bytes from a pipe or file, the end of input, and keys that the
// terminal delivers as several bytes.
#include <gtest/gtest.h>

#include <string>
#include <termios.h>
#include <vector>

#include "harness.h"

namespace {

using harness::crlf;
using harness::run;

const char banner[] = "DORVEX V1.13 - DETERMINISTIC TURING MACHINE SIMULATOR\n"
                      "COMPILED AT 27.07.13\n\n";
const char loaded[] = "Loading tape file...OK\nLoading state-transition function...OK\n";
const char question1[] = "\nShow tape content before machine start ? (y/n)";
const char question2[] = "\nShow tape content after termination ? (y/n) :";
const char started[] = "\n*** Starting machine *** (Cancel with ESC)\n\n";
const char single_step[] = "Single step mode on -> press key for each step !\nCancel with ESC\n\n";
const char final_state[] = "\nThe machine has terminated.\nIt has reached a final state !\n";
const char empty_set[] = "\nThe machine has terminated.\nIt has reached the empty set state !\n";
const char stopped[] = "\nThe machine was manually stopped !\n";
const char saved[] = "\nSave tape content after termination into separate file...OK\n";
const char closing[] = "\nOK - terminating program !\n";

// What a question prints after its key: the tape after a yes, else nothing.
std::string answer(const char *shown) {
    return shown ? std::string("\n\n") + shown + "\n" : std::string("\n");
}

// Two steps on the tape "ab": a -> x, right; b -> y, right into the final
// state, which adds a blank on the right: "xy*".
const char two_steps[] = "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n";

using harness::Files;

struct PipeCase {
    const char *name;
    harness::Stdin mode;
    std::string keys;
    std::string tape;
    std::vector<std::string> options;
    const char *first_shown, *second_shown; // tape shown at each question
    std::string run;                        // between the start message and question 2
    const char *copy;
};

const std::string single_steps = std::string(single_step) + "(0,a)->(0,x,R)\n";

const PipeCase pipe_cases[] = {
    {"end of input answers no",
     harness::Stdin::Pipe,
     "",
     "ab",
     {},
     nullptr,
     nullptr,
     final_state,
     "xy*"},
    {"one yes", harness::Stdin::Pipe, "y", "ab", {}, "ab", nullptr, final_state, "xy*"},
    // The run's first step takes the second key; question 2 meets the end.
    {"second key taken by the run",
     harness::Stdin::Pipe,
     "yy",
     "ab",
     {},
     "ab",
     nullptr,
     final_state,
     "xy*"},
    // One key per step poll, then the next byte answers question 2.
    {"one byte per poll",
     harness::Stdin::Pipe,
     "nxxy",
     "ab",
     {},
     nullptr,
     "xy*",
     final_state,
     "xy*"},
    // No step runs on an empty bounded tape, so both keys reach the questions.
    {"Enter is a key of its own",
     harness::Stdin::Pipe,
     "\nY",
     "",
     {"-l"},
     nullptr,
     "The tape is empty !",
     empty_set,
     ""},
    {"-e with no keys stops at the first wait",
     harness::Stdin::Pipe,
     "",
     "ab",
     {"-e"},
     nullptr,
     nullptr,
     single_steps + stopped,
     "xb"},
    {"-e, standard input closed",
     harness::Stdin::Closed,
     "",
     "ab",
     {"-e"},
     nullptr,
     nullptr,
     single_steps + stopped,
     "xb"},
    {"-e, standard input /dev/null",
     harness::Stdin::DevNull,
     "",
     "ab",
     {"-e"},
     nullptr,
     nullptr,
     single_steps + stopped,
     "xb"},
    // Step 1: its poll takes 'a', its wait 'b'; step 2 waits at the end of
    // input, which ends the wait as ESC, but the final state wins.
    {"-e, keys then end of input",
     harness::Stdin::Pipe,
     "nab",
     "ab",
     {"-e"},
     nullptr,
     nullptr,
     single_steps + "(0,b)->(SF,y,R)\n" + final_state,
     "xy*"},
};

TEST(PipedKeys, EachByteIsOneKeyAndTheEndIsNo) {
    for (const PipeCase &c : pipe_cases) {
        SCOPED_TRACE(c.name);
        Files f(c.tape, two_steps);
        harness::Options opts;
        opts.stdin_mode = c.mode;
        opts.timeout = 60;
        auto r = run(f.args(c.options), c.keys, opts);
        ASSERT_FALSE(r.timed_out) << r.out;
        EXPECT_EQ(r.status, 0);
        bool linear = !c.options.empty() && c.options[0] == "-l";
        std::string init = linear ? "Initializing linear limited Turing Machine\n"
                                  : "Initializing Turing Machine\n";
        EXPECT_EQ(r.out, std::string(banner) + init + loaded + question1 + answer(c.first_shown) +
                             started + c.run + question2 + answer(c.second_shown) + saved +
                             closing);
        EXPECT_EQ(harness::read_file(f.copy), c.copy);
    }
}

// A key on the terminal is taken without Enter and without echo; the
// terminal is in non-canonical mode while the program runs, with signal keys
// and output processing as they were.
TEST(TerminalKeys, KeyWithoutEnterAndWithoutEcho) {
    Files f("ab", two_steps);
    harness::Pty pty;
    struct termios before = pty.settings();
    ASSERT_TRUE(pty.start(f.args()));
    ASSERT_TRUE(pty.wait_for(crlf(question1))) << pty.output();

    struct termios during = pty.settings();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_EQ(during.c_oflag, before.c_oflag);
    EXPECT_EQ(during.c_cflag, before.c_cflag);
    EXPECT_EQ(during.c_cc[VINTR], before.c_cc[VINTR]);

    pty.send("y");
    ASSERT_TRUE(pty.wait_for(crlf(std::string(question1) + "\n\nab\n"))) << pty.output();
    ASSERT_TRUE(pty.wait_for(crlf(question2))) << pty.output();
    pty.send("Y");
    ASSERT_TRUE(pty.wait_exit());
    EXPECT_EQ(pty.status(), 0);
    EXPECT_EQ(pty.output(), crlf(std::string(banner) + "Initializing Turing Machine\n" + loaded +
                                 question1 + answer("ab") + started + final_state + question2 +
                                 answer("xy*") + saved + closing));
    EXPECT_EQ(harness::read_file(f.copy), "xy*");
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

// The run's poll sees a key at once on a terminal: ESC stops a machine that
// never ends.
TEST(TerminalKeys, EscStopsEndlessRun) {
    Files f("*", "(0, *0) -> (0, *0, N)\n");
    harness::Pty pty;
    struct termios before = pty.settings();
    ASSERT_TRUE(pty.start(f.args()));
    ASSERT_TRUE(pty.wait_for(crlf(question1)));
    pty.send("n");
    ASSERT_TRUE(pty.wait_for(crlf(started)));
    pty.send("\x1b");
    ASSERT_TRUE(pty.wait_for(crlf(question2))) << pty.output();
    pty.send("n");
    ASSERT_TRUE(pty.wait_exit());
    EXPECT_EQ(pty.status(), 0);
    EXPECT_EQ(pty.output(), crlf(std::string(banner) + "Initializing Turing Machine\n" + loaded +
                                 question1 + answer(nullptr) + started + stopped + question2 +
                                 answer(nullptr) + saved + closing));
    EXPECT_EQ(harness::read_file(f.copy), "*");
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

struct MultiByteCase {
    const char *name;
    std::string keys;         // typed at the first single step wait
    const char *second_shown; // what the second byte does to question 2
};

// A key that the terminal sends as several bytes is as many keys: its ESC
// answers the wait and stops the run, its next byte answers question 2.
const MultiByteCase multi_byte_cases[] = {
    {"arrow up", "\x1b[A", nullptr},
    {"Alt-y", "\x1by", "xb"},
};

TEST(TerminalKeys, MultiByteKeyIsSeveralKeys) {
    for (const MultiByteCase &c : multi_byte_cases) {
        SCOPED_TRACE(c.name);
        Files f("ab", two_steps);
        harness::Pty pty;
        struct termios before = pty.settings();
        ASSERT_TRUE(pty.start(f.args({"-e"})));
        ASSERT_TRUE(pty.wait_for(crlf(question1)));
        pty.send("n");
        ASSERT_TRUE(pty.wait_for(crlf(single_steps))) << pty.output();
        pty.send(c.keys);
        ASSERT_TRUE(pty.wait_exit()) << pty.output();
        EXPECT_EQ(pty.status(), 0);
        EXPECT_EQ(pty.output(),
                  crlf(std::string(banner) + "Initializing Turing Machine\n" + loaded + question1 +
                       answer(nullptr) + started + single_steps + stopped + question2 +
                       answer(c.second_shown) + saved + closing));
        EXPECT_EQ(harness::read_file(f.copy), "xb");
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

} // namespace
