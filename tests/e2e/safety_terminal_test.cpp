// The terminal handed back safely: what was typed (or answered by the
// terminal) and not read never reaches the next program, Ctrl-S and Ctrl-Q
// are keys, the terminal is cooked until the first key is read, and a job in
// the background dies of the signals that end jobs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "support/run_texts.h"

namespace {

using namespace run_texts;
using Clock = std::chrono::steady_clock;
using harness::crlf;
using harness::Files;
using harness::is_raw;
using harness::Pty;
using harness::seconds_since;

const std::string question1 = question_before(EN);
const std::string question2 = question_after(EN);

// A machine that never halts on its first cell, whatever the cell holds.
const char *const endless = "(0, *0) -> (0, *0, N)\n(0, #27) -> (0, #27, N)\n";

const std::string stopped_to_end = ending(EN, STOPPED) + after(EN, NO) + saved(EN) + closing(EN);

struct LeftoverCase {
    const char *name;
    std::string tape;
    std::string first_answer; // typed at the first question
    Shown shown;
    std::string during_run; // typed while the machine runs; its ESC stops it
    std::string at_last;    // typed once the last question shows
};

// In each case ESC stops the run, the next key answers the last question and
// the rest is never read. A sequence that the terminal sends (a key, a
// report) is one key, its ESC.
const LeftoverCase leftover_cases[] = {
    // The tape asks the terminal for the cursor position; the terminal's
    // answer comes while the machine runs.
    {"terminal's answer to a query on the tape", "\x1b[6na", "y", Shown("\x1b[6na"), "\x1b[10;1R",
     "nxyz"},
    {"arrow key during the run", "*", "n", NO, "\x1b[A", "nxyz"},
    {"keys typed after the answer", "*", "n", NO, Esc + "nxyz", ""},
};

TEST(TerminalHandover, InputNotReadIsDiscardedAtTheEnd) {
    for (const LeftoverCase &c : leftover_cases) {
        SCOPED_TRACE(c.name);
        Files f(c.tape, endless);
        Pty pty;
        struct termios before = pty.settings();
        ASSERT_TRUE(pty.start(f.args()));
        ASSERT_TRUE(pty.answer(question1, c.first_answer));
        ASSERT_TRUE(pty.wait_for(crlf(start(EN, false)))) << pty.output();
        pty.send(c.during_run);
        if (!c.at_last.empty()) {
            ASSERT_TRUE(pty.wait_for(crlf(ending(EN, STOPPED) + question2))) << pty.output();
            pty.send(c.at_last);
        }
        ASSERT_TRUE(pty.wait_exit()) << pty.output();
        EXPECT_EQ(pty.status(), 0);
        EXPECT_EQ(pty.output(), crlf(prologue(EN, PLAIN) + run_texts::before(EN, c.shown) +
                                     start(EN, false) + stopped_to_end));
        EXPECT_EQ(pty.unread_input(), 0) << "bytes left for the next program";
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

// Killed while it shows a long tape to a terminal that nobody reads: the
// keys typed meanwhile go with it.
TEST(TerminalHandover, InputNotReadIsDiscardedOnAFatalSignal) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Files f(std::string(200000, 'a'), "(0, a0) -> (-1, a0, N)\n");
        Pty job;
        struct termios before = job.settings();
        ASSERT_TRUE(job.start(f.args()));
        ASSERT_TRUE(job.answer(question1, "y"));
        // Output after the question shows that the key was taken; the program
        // then sleeps in its write.
        auto t0 = Clock::now();
        while (!(job.unread_output() > 0 && job.state() == 'S'))
            ASSERT_LT(seconds_since(t0), 60) << "never blocked in its write";
        job.send("nxyz");
        while (job.unread_input() < 4)
            ASSERT_LT(seconds_since(t0), 60) << "the keys never reached the terminal";
        EXPECT_EQ(job.state(), 'S') << "still in its write";
        job.kill(sig);
        ASSERT_TRUE(job.wait_exit()) << job.output();
        EXPECT_EQ(job.signal(), sig);
        EXPECT_EQ(job.unread_input(), 0) << "bytes left for the next program";
        EXPECT_TRUE(harness::same_settings(before, job.settings()));
    }
}

// Flow control is off while the terminal is raw: Ctrl-S does not freeze the
// output, and both it and Ctrl-Q answer questions and single step waits.
TEST(TerminalHandover, CtrlSAndCtrlQAreKeys) {
    Files f("*", endless);
    Pty pty;
    struct termios before = pty.settings();
    const std::string step = "(0,*)->(0,*,N)\n";
    ASSERT_TRUE(pty.start(f.args({"-e"})));
    ASSERT_TRUE(pty.wait_for(crlf(question1)));
    std::string shown = prologue(EN, STEP) + run_texts::before(EN, NO) + start(EN, true) + step;
    pty.send("\x13");
    ASSERT_TRUE(pty.wait_for(crlf(shown), 30)) << pty.output();
    for (const char *key : {"\x11", "\x13"}) {
        pty.send(key);
        shown += step;
        ASSERT_TRUE(pty.wait_for(crlf(shown), 30)) << pty.output();
    }
    pty.send(Esc);
    ASSERT_TRUE(pty.wait_for(crlf(shown + ending(EN, STOPPED) + question2)));
    pty.send("\x11");
    ASSERT_TRUE(pty.wait_exit()) << pty.output();
    EXPECT_EQ(pty.output(), crlf(shown + stopped_to_end));
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

// The tape file is the terminal itself: it is read as a terminal reads
// lines, with echo, and Ctrl-D ends it. Raw mode begins with the question.
TEST(TerminalHandover, CookedUntilTheFirstKey) {
    Files f("", "(0, a0) -> (-1, a0, N)\n");
    Pty pty;
    struct termios before = pty.settings();
    ASSERT_TRUE(pty.start({"/dev/tty", f.rules, f.copy}));
    std::string head = banner() + init(EN, false) + loading_tape(EN);
    ASSERT_TRUE(pty.wait_for(crlf(head)));
    EXPECT_TRUE(harness::same_settings(before, pty.settings())) << "raw before any key is read";
    pty.send("ab\n");
    ASSERT_TRUE(pty.wait_for(crlf(head + "ab\n"))) << "no echo: " << pty.output();
    pty.send("\x04");
    std::string rest = "...OK\n" + loading_function(EN) + "...OK\n";
    ASSERT_TRUE(pty.answer(head + "ab\n" + rest + question1, "y"));
    ASSERT_TRUE(pty.answer(question2, "n"));
    ASSERT_TRUE(pty.wait_exit()) << pty.output();
    EXPECT_EQ(pty.status(), 0);
    EXPECT_EQ(pty.output(),
              crlf(head + "ab\n" + rest + from_question(EN, PLAIN, Shown("ab\n"), "", FINAL, NO)));
    EXPECT_EQ(harness::read_file(f.copy), "ab\n");
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

bool is_stopped(char s) { return s == 'T'; }
bool is_running(char s) { return s == 'R'; }

harness::Options as_job(harness::Options::Job job) {
    harness::Options o;
    o.job = job;
    return o;
}

// kill %1: the signal, then SIGCONT; the program must die of the signal.
void expect_killed_by(Pty &job, int sig) {
    job.kill(sig);
    job.kill(SIGCONT);
    ASSERT_TRUE(job.wait_exit()) << "state " << job.state();
    EXPECT_EQ(job.signal(), sig);
}

// Started with &: the program stops when it wants the terminal for its first
// question ("Stopped (tty output)"), and kill %1, which continues it after the
// signal, ends it.
TEST(TerminalHandover, BackgroundJobDiesOfTheSignal) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Files f("*", endless);
        Pty job;
        struct termios before = job.settings();
        ASSERT_TRUE(job.start(f.args(), as_job(harness::Options::Background)));
        ASSERT_TRUE(job.wait_for(crlf(prologue(EN, PLAIN)))) << job.output();
        ASSERT_TRUE(job.wait_state(is_stopped)) << "state " << job.state();
        EXPECT_EQ(job.output(), crlf(prologue(EN, PLAIN))) << "stopped before the question";
        expect_killed_by(job, sig);
        EXPECT_TRUE(harness::same_settings(before, job.settings()));
    }
}

// Ctrl-Z during the run, then bg: the run goes on in the background with the
// shell's terminal untouched, and dies of a signal; or, after fg, the
// terminal is raw again and ESC stops the run.
TEST(TerminalHandover, StoppedThenContinuedInTheBackground) {
    const int FG = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, FG}) {
        SCOPED_TRACE(sig == FG ? "fg" : strsignal(sig));
        Files f("*", endless);
        Pty job;
        struct termios before = job.settings();
        ASSERT_TRUE(job.start(f.args(), as_job(harness::Options::Shell)));
        ASSERT_TRUE(job.answer(question1, "n"));
        ASSERT_TRUE(job.wait_for(crlf(start(EN, false))));
        job.send("\x1a");
        ASSERT_TRUE(job.wait_state(is_stopped));
        auto shell_has_it = [&] {
            for (int i = 0; i < 6000 && job.foreground() != job.shell(); i++) job.drain(10);
            return job.foreground() == job.shell();
        };
        ASSERT_TRUE(shell_has_it());
        EXPECT_TRUE(harness::same_settings(before, job.settings()));
        job.bg();
        ASSERT_TRUE(job.wait_state(is_running)) << "state " << job.state();
        EXPECT_TRUE(harness::same_settings(before, job.settings()))
            << "changed from the background";
        if (sig != FG) {
            expect_killed_by(job, sig);
        } else {
            job.fg();
            ASSERT_TRUE(job.wait_settings(is_raw));
            job.send(Esc);
            ASSERT_TRUE(job.wait_for(crlf(ending(EN, STOPPED) + question2)));
            job.send("n");
            ASSERT_TRUE(job.wait_exit()) << job.output();
            EXPECT_EQ(job.status(), 0);
            EXPECT_EQ(job.output(), crlf(prologue(EN, PLAIN) + run_texts::before(EN, NO) +
                                         start(EN, false) + stopped_to_end));
        }
        EXPECT_TRUE(harness::same_settings(before, job.settings()));
    }
}

// A terminal over a network answers a query in the output 20-50 ms after
// it has shown it (here: the tape shown at the last question asks for the
// cursor position). The answer must not reach the next program. The wait
// below is the terminal's latency that the test plays, not a
// synchronisation.
TEST(TerminalHandover, LateAnswerToTheShownTapeIsDrained) {
    const std::string tape = "\x1b[6na";
    for (int late_ms : {20, 40}) {
        SCOPED_TRACE(std::to_string(late_ms) + " ms late");
        Files f(tape, "(0, #27) -> (-1, #27, N)\n");
        Pty pty;
        struct termios before = pty.settings();
        ASSERT_TRUE(pty.start(f.args()));
        ASSERT_TRUE(pty.answer(question1, "n"));
        ASSERT_TRUE(pty.answer(question2, "y"));
        ASSERT_TRUE(pty.wait_for(tape)) << pty.output();
        poll(nullptr, 0, late_ms);
        pty.send("\x1b[10;1R");
        ASSERT_TRUE(pty.wait_exit()) << pty.output();
        EXPECT_EQ(pty.status(), 0);
        EXPECT_EQ(pty.output(), crlf(prologue(EN, PLAIN) + run_texts::before(EN, NO) +
                                     start(EN, false) + ending(EN, FINAL) +
                                     run_texts::after(EN, Shown(tape)) + saved(EN) + closing(EN)));
        EXPECT_EQ(pty.unread_input(), 0) << "the answer is left for the next program";
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

// A terminal that never stops sending does not keep the program from its
// end: the drain is bounded.
TEST(TerminalHandover, DrainOfATerminalThatKeepsSendingEnds) {
    Files f("\x1b[6n", "(0, #27) -> (-1, #27, N)\n");
    Pty pty;
    ASSERT_TRUE(pty.start(f.args()));
    ASSERT_TRUE(pty.answer(question1, "n"));
    ASSERT_TRUE(pty.answer(question2, "y"));
    auto t0 = Clock::now();
    while (!pty.exited()) {
        ASSERT_LT(seconds_since(t0), 60) << "still draining";
        pty.send("x");
        pty.drain(20);
    }
    EXPECT_EQ(pty.status(), 0);
}

// Started by setsid, the program's terminal is not its controlling one:
// tcgetpgrp fails, and that is no reason to leave the terminal raw.
TEST(TerminalRestore, RestoredWhenNotTheControllingTerminal) {
    if (access("/usr/bin/setsid", X_OK) != 0) GTEST_SKIP() << "no setsid here";
    Files f("ab", "(0, a0) -> (-1, b0, N)\n");
    Pty pty;
    struct termios before = pty.settings();
    harness::Options opts;
    opts.binary = "/usr/bin/setsid";
    std::vector<std::string> args = {"-w", harness::program};
    for (const std::string &a : f.args()) args.push_back(a);
    ASSERT_TRUE(pty.start(args, opts));
    ASSERT_TRUE(pty.answer(question1, "n"));
    ASSERT_TRUE(pty.answer(question2, "n"));
    ASSERT_TRUE(pty.wait_exit()) << pty.output();
    EXPECT_EQ(pty.status(), 0);
    EXPECT_EQ(pty.output(), crlf(whole(EN, PLAIN, NO, "", FINAL, NO)));
    EXPECT_TRUE(harness::same_settings(before, pty.settings())) << "left raw";
    EXPECT_EQ(harness::read_file(f.copy), "bb");
}

// Keys typed while the files load (here the tape is a FIFO that is written
// only later) are neither echoed nor line-edited: the DEL is a key of its
// own. The first question takes 'n', the run's first step the DEL, the last
// question 'y'.
TEST(TerminalHandover, KeysTypedWhileLoadingAreNeitherEchoedNorEdited) {
    Files f("", "(0, a0) -> (-1, b0, N)\n");
    std::string fifo = f.dir.file("tape.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Pty pty;
    struct termios before = pty.settings();
    ASSERT_TRUE(pty.start({fifo, f.rules, f.copy}));
    ASSERT_TRUE(pty.wait_for(crlf(head(EN, false) + loading_tape(EN))));
    pty.send("n\x7fy");
    int w = open(fifo.c_str(), O_WRONLY); // the program waits in its open
    ASSERT_GE(w, 0);
    ASSERT_EQ(write(w, "ab", 2), 2);
    close(w);
    ASSERT_TRUE(pty.wait_exit()) << pty.output();
    EXPECT_EQ(pty.status(), 0);
    EXPECT_EQ(pty.output(), crlf(whole(EN, PLAIN, NO, "", FINAL, Shown("bb"))));
    EXPECT_EQ(harness::read_file(f.copy), "bb");
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

// The function file is the terminal: it is read as lines, with echo, until
// Ctrl-D; raw mode begins with the question.
TEST(TerminalHandover, FunctionFileFromTheTerminalIsReadAsLines) {
    Files f("ab", "");
    Pty pty;
    struct termios before = pty.settings();
    ASSERT_TRUE(pty.start({f.tape, "/dev/tty", f.copy}));
    std::string head_text = head(EN, false) + loading_tape(EN) + OK + loading_function(EN);
    ASSERT_TRUE(pty.wait_for(crlf(head_text)));
    EXPECT_TRUE(harness::same_settings(before, pty.settings())) << "raw while the file loads";
    const std::string rule = "(0, a0) -> (-1, b0, N)\n";
    pty.send(rule);
    ASSERT_TRUE(pty.wait_for(crlf(head_text + rule))) << "no echo: " << pty.output();
    pty.send("\x04");
    ASSERT_TRUE(pty.answer(question1, "n"));
    ASSERT_TRUE(pty.answer(question2, "n"));
    ASSERT_TRUE(pty.wait_exit()) << pty.output();
    EXPECT_EQ(pty.output(),
              crlf(head_text + rule + OK + from_question(EN, PLAIN, NO, "", FINAL, NO)));
    EXPECT_EQ(harness::read_file(f.copy), "bb");
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

} // namespace
