// The terminal is left as it was found, whatever ends the program: a normal
// end, an error, a fatal signal during a question, a run or a single step
// wait, a stop and continue, or standard output going to a closed pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "support/run_texts.h"

namespace {

using namespace run_texts;
using harness::crlf;
using harness::Files;
using harness::is_raw;
using harness::Pty;
using Clock = std::chrono::steady_clock;

const std::string question1 = question_before(EN), question2 = question_after(EN);
const std::string started = start_message(EN), stopped = ending(EN, STOPPED);
const char endless_step[] = "(0,*)->(0,*,N)\n";

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A machine that never stops, on a one-cell tape.
struct Endless : Files {
    Endless() : Files("*", "(0, *0) -> (0, *0, N)\n") {}
};

// A SIGQUIT must not leave core files behind.
void no_core_files() {
    struct rlimit rl = {0, 0};
    setrlimit(RLIMIT_CORE, &rl);
}

struct EndCase {
    const char *name;
    std::string tape, rules;
    bool answer_questions;
    int status;
};

const EndCase end_cases[] = {
    {"normal end", "ab", "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n", true, 0},
    {"function file malformed", "ab", "(0, a0) -> (1, b0, r)\n", false, 1},
    {"function file missing", "ab", "", false, 1},
};

TEST(TerminalRestore, AfterNormalEndAndErrorExit) {
    for (const EndCase &c : end_cases) {
        SCOPED_TRACE(c.name);
        Files f(c.tape, c.rules);
        std::vector<std::string> args = f.args();
        if (c.rules.empty()) args[1] = f.dir.file("missing.tm");
        Pty pty;
        struct termios before = pty.settings();
        ASSERT_TRUE(pty.start(args));
        if (c.answer_questions) {
            ASSERT_TRUE(pty.answer(question1, "n"));
            ASSERT_TRUE(pty.answer(question2, "n"));
        }
        ASSERT_TRUE(pty.wait_exit()) << pty.output();
        EXPECT_EQ(pty.status(), c.status) << pty.output();
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

enum class Phase { Question, Run, StepWait };

struct SignalCase {
    Phase phase;
    int sig;
    const char *typed; // the signal key typed on the terminal, or sent by kill
};

const char *phase_name(Phase p) {
    return p == Phase::Question ? "question" : p == Phase::Run ? "run" : "single step wait";
}

std::vector<SignalCase> signal_cases() {
    std::vector<SignalCase> cases;
    for (Phase p : {Phase::Question, Phase::Run, Phase::StepWait})
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) cases.push_back({p, sig, nullptr});
    cases.push_back({Phase::Question, SIGINT, "\x03"});
    cases.push_back({Phase::Run, SIGINT, "\x03"});
    cases.push_back({Phase::StepWait, SIGQUIT, "\x1c"});
    return cases;
}

// Start the endless machine and bring it to the phase; the terminal is raw.
void reach(Pty &pty, const Endless &f, Phase phase) {
    ASSERT_TRUE(pty.start(f.args(phase == Phase::StepWait ? std::vector<std::string>{"-e"}
                                                          : std::vector<std::string>{})));
    ASSERT_TRUE(pty.wait_for(crlf(question1))) << pty.output();
    if (phase == Phase::Run) {
        pty.send("n");
        ASSERT_TRUE(pty.wait_for(crlf(started))) << pty.output();
    } else if (phase == Phase::StepWait) {
        pty.send("n");
        ASSERT_TRUE(pty.wait_for(crlf(endless_step))) << pty.output();
    }
    ASSERT_TRUE(is_raw(pty.settings()));
}

TEST(TerminalRestore, FatalSignalsRestoreAndKill) {
    no_core_files();
    Endless f;
    for (const SignalCase &c : signal_cases()) {
        SCOPED_TRACE(std::string(phase_name(c.phase)) + ", " + strsignal(c.sig) +
                     (c.typed ? ", typed" : ", kill"));
        Pty pty;
        struct termios before = pty.settings();
        reach(pty, f, c.phase);
        if (HasFatalFailure()) return;
        if (c.typed)
            pty.send(c.typed);
        else
            pty.kill(c.sig);
        ASSERT_TRUE(pty.wait_exit()) << pty.output();
        EXPECT_EQ(pty.signal(), c.sig) << "status " << pty.status();
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

struct StopCase {
    Phase phase;
    const char *typed; // Ctrl-Z typed, or SIGTSTP sent by kill
};

const StopCase stop_cases[] = {
    {Phase::Run, nullptr},
    {Phase::Run, "\x1a"},
    {Phase::Question, nullptr},
    {Phase::StepWait, "\x1a"},
};

// Stopped: the terminal as it was; continued: raw again, and a single key
// without Enter goes on where the program was.
TEST(TerminalRestore, StopAndContinue) {
    for (const StopCase &c : stop_cases) {
        SCOPED_TRACE(std::string(phase_name(c.phase)) + (c.typed ? ", Ctrl-Z" : ", kill SIGTSTP"));
        Endless f;
        Pty pty;
        struct termios before = pty.settings();
        bool step = c.phase == Phase::StepWait;
        ASSERT_TRUE(
            pty.start(f.args(step ? std::vector<std::string>{"-e"} : std::vector<std::string>{})));
        ASSERT_TRUE(pty.wait_for(crlf(question1))) << pty.output();
        if (c.phase != Phase::Question) {
            pty.send("n");
            ASSERT_TRUE(pty.wait_for(crlf(step ? endless_step : started))) << pty.output();
        }
        ASSERT_TRUE(pty.wait_settings(is_raw));

        if (c.typed)
            pty.send(c.typed);
        else
            pty.kill(SIGTSTP);
        ASSERT_TRUE(pty.wait_state([](char s) { return s == 'T'; })) << "state " << pty.state();
        EXPECT_TRUE(harness::same_settings(before, pty.settings())) << "restored while stopped";

        pty.kill(SIGCONT);
        ASSERT_TRUE(pty.wait_state([](char s) { return s != 'T'; }));
        ASSERT_TRUE(pty.wait_settings(is_raw)) << "raw again after SIGCONT";
        if (c.phase == Phase::Question) {
            pty.send("y");
            ASSERT_TRUE(pty.wait_for(crlf("\n\n*\n" + started))) << pty.output();
        }
        pty.send("\x1b");
        ASSERT_TRUE(pty.answer(stopped + question2, "n"));
        ASSERT_TRUE(pty.wait_exit()) << pty.output();
        EXPECT_EQ(pty.status(), 0);
        EXPECT_EQ(pty.output(),
                  crlf(whole(EN, step ? STEP : PLAIN, c.phase == Phase::Question ? "*" : NO,
                             step ? endless_step : "", STOPPED, NO)));
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

// A stop while the program is blocked writing to the terminal loses no
// output: the write goes on after SIGCONT.
TEST(TerminalRestore, StopDuringBlockedOutput) {
    const std::string tape(200000, 'a');
    Files f(tape, "(0, a0) -> (-1, b0, N)\n");
    Pty pty;
    struct termios before = pty.settings();
    ASSERT_TRUE(pty.start(f.args({"-l"})));
    ASSERT_TRUE(pty.wait_for(crlf(question1)));
    ASSERT_TRUE(pty.wait_settings(is_raw));
    pty.send("y");
    // Far more than the terminal buffers: with nobody reading, the program
    // sleeps in its write once it has taken the key. Output after the
    // question shows that it has; the next wait comes only after the tape.
    auto t0 = Clock::now();
    while (!(pty.unread_output() > 0 && pty.state() == 'S')) {
        ASSERT_LT(seconds_since(t0), 60) << "never blocked in its write";
        poll(nullptr, 0, 10);
    }
    pty.kill(SIGTSTP);
    ASSERT_TRUE(pty.wait_state([](char s) { return s == 'T'; }, false));
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    pty.kill(SIGCONT);
    ASSERT_TRUE(pty.answer(question2, "n", 120));
    ASSERT_TRUE(pty.wait_exit());
    EXPECT_EQ(pty.status(), 0);
    const std::string &out = pty.output();
    size_t at = out.find(crlf(question1));
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(out.compare(at, std::string::npos,
                            crlf(from_question(EN, LINEAR, tape, "", FINAL, NO))) == 0)
        << "output lost: " << out.size() - at << " bytes from the first question on";
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

// Standard output a pipe whose reader has gone (as with `dorvex ... | head
// -c 10`), keys from the terminal: the program is neither killed nor stuck,
// saves the whole tape and leaves the terminal as it was.
TEST(TerminalRestore, OutputToClosedPipe) {
    const std::string tape(100000, 'a');
    const std::string copy = "b" + tape.substr(1);
    for (bool read_first : {false, true}) {
        SCOPED_TRACE(read_first ? "reader closes after 10 bytes" : "reader closed at start");
        Files f(tape, "(0, a0) -> (-1, b0, N)\n");
        Pty pty;
        struct termios before = pty.settings();
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        if (!read_first) close(out[0]);
        harness::Options opts;
        opts.pty_stdout = out[1];
        ASSERT_TRUE(pty.start(f.args({"-l"}), opts));
        close(out[1]);
        if (read_first) {
            std::string got;
            auto t0 = Clock::now();
            while (got.size() < 10 && seconds_since(t0) < 60) {
                struct pollfd p = {out[0], POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                char buf[10];
                ssize_t r = read(out[0], buf, sizeof buf - got.size());
                if (r <= 0) break;
                got.append(buf, (size_t)r);
            }
            EXPECT_EQ(got, banner().substr(0, 10));
            close(out[0]);
        }
        // The first question is the first reader: show the tape to the dead
        // pipe. After that answer no whenever the program waits for a key.
        // (A key typed before raw mode would be echoed by the terminal.)
        ASSERT_TRUE(pty.wait_settings(is_raw));
        pty.send("y");
        auto t0 = Clock::now();
        while (!pty.exited() && seconds_since(t0) < 60) {
            if (pty.state() == 'S' && pty.unread_input() == 0) pty.send("n");
            pty.drain(20);
        }
        ASSERT_TRUE(pty.exited()) << "still running";
        EXPECT_EQ(pty.signal(), 0);
        EXPECT_EQ(pty.status(), 0);
        EXPECT_EQ(pty.output(), "") << "nothing on the terminal";
        EXPECT_TRUE(harness::read_file(f.copy) == copy) << "tape copy incomplete";
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

} // namespace
