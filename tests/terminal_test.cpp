// The terminal is left as it was found, whatever ends the program: a normal
// end, an error, a fatal signal during a question, a run or a single step
// wait, a stop and continue, or standard output going to a closed pipe.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

using harness::crlf;
using Clock = std::chrono::steady_clock;

const char question1[] = "\nShow tape content before machine start ? (y/n)";
const char question2[] = "\nShow tape content after termination ? (y/n) :";
const char started[] = "\n*** Starting machine *** (Cancel with ESC)\n\n";
const char stopped[] = "\nThe machine was manually stopped !\n";
const char endless_step[] = "(0,*)->(0,*,N)\n";

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool is_raw(const struct termios &t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

using harness::Files;

// A machine that never stops, on a one-cell tape.
struct Endless : Files {
    Endless() : Files("*", "(0, *0) -> (0, *0, N)\n") {}
};

// A SIGQUIT must not leave core files behind.
void no_core_files() {
    struct rlimit rl = {0, 0};
    setrlimit(RLIMIT_CORE, &rl);
}

// The program as a job of a small shell on a terminal of its own: the shell
// leads the session and the program runs in the foreground in a process group
// of its own, as from an interactive shell. A session leader, as harness::Pty
// starts it, is in an orphaned process group, where the kernel drops SIGTSTP
// instead of stopping the process.
class Job {
  public:
    Job() {
        struct winsize ws = {24, 80, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) master_ = slave_ = -1;
    }
    ~Job() {
        if (shell_ > 0 && !exited_) {
            ::kill(pid_ > 0 ? pid_ : shell_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    struct termios settings() const {
        struct termios t;
        memset(&t, 0, sizeof t);
        tcgetattr(slave_, &t);
        return t;
    }

    // out_fd: the program's standard output instead of the terminal.
    bool start(const std::vector<std::string> &args, int out_fd = -1) {
        if (master_ < 0) return false;
        std::vector<std::string> store = {harness::program};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &s : store) argv.push_back(&s[0]);
        argv.push_back(nullptr);
        int p[2];
        if (pipe(p) != 0) return false;
        shell_ = fork();
        if (shell_ < 0) return false;
        if (shell_ == 0) {
            for (int fd = 0; fd < 256; fd++) // the pipe's reader too, wherever it is
                if (fd != slave_ && fd != p[1] && fd != out_fd) close(fd);
            ::signal(SIGTTOU, SIG_IGN);
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            pid_t child = fork();
            if (child == 0) {
                setpgid(0, 0);
                tcsetpgrp(slave_, getpid());
                for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGPIPE})
                    ::signal(sig, SIG_DFL);
                // Above 2 first: with the test's own 0-2 closed, these may be low.
                int in = fcntl(slave_, F_DUPFD, 10);
                int out = out_fd >= 0 ? fcntl(out_fd, F_DUPFD, 10) : in;
                dup2(in, 0);
                dup2(out, 1);
                dup2(in, 2);
                for (int fd = 3; fd < 256; fd++) close(fd);
                execv(argv[0], argv.data());
                _exit(127);
            }
            setpgid(child, child);
            if (out_fd >= 0) close(out_fd);
            if (write(p[1], &child, sizeof child) != (ssize_t)sizeof child) _exit(126);
            close(p[1]);
            int st = 0;
            while (waitpid(child, &st, 0) < 0 && errno == EINTR) {}
            _exit(WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st));
        }
        close(p[1]);
        bool ok = read(p[0], &pid_, sizeof pid_) == (ssize_t)sizeof pid_;
        close(p[0]);
        return ok;
    }

    void send(const std::string &keys) {
        if (write(master_, keys.data(), keys.size()) != (ssize_t)keys.size()) ADD_FAILURE();
    }

    bool wait_for(const std::string &needle, double timeout = 60) {
        auto t0 = Clock::now();
        while (out_.find(needle) == std::string::npos) {
            if (seconds_since(t0) > timeout) return false;
            drain(50);
        }
        return true;
    }

    // Wait until the terminal's settings satisfy pred.
    template <class Pred> bool wait_settings(Pred pred, double timeout = 60) {
        auto t0 = Clock::now();
        while (!pred(settings())) {
            if (seconds_since(t0) > timeout) return false;
            drain(10);
        }
        return true;
    }

    // The program's state letter in /proc ('R', 'S', 'T', ...), 0 once gone.
    char state() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t paren = s.rfind(')');
        return paren == std::string::npos || paren + 2 >= s.size() ? 0 : s[paren + 2];
    }

    // read_output false: leave the output unread, so that a writer stays blocked.
    bool wait_state(bool (*pred)(char), bool read_output = true, double timeout = 60) {
        auto t0 = Clock::now();
        while (!pred(state())) {
            if (seconds_since(t0) > timeout) return false;
            if (read_output)
                drain(10);
            else
                poll(nullptr, 0, 10);
        }
        return true;
    }

    // Bytes typed but not yet read by the program.
    int unread_input() const {
        int n = 0;
        ioctl(slave_, FIONREAD, &n);
        return n;
    }

    // Bytes written by the program that the test has not read yet.
    int unread_output() const {
        int n = 0;
        ioctl(master_, FIONREAD, &n);
        return n;
    }

    // Poll for the end; false while it still runs.
    bool exited() {
        if (exited_) return true;
        int st = 0;
        if (waitpid(shell_, &st, WNOHANG) != shell_) return false;
        exited_ = true;
        int code = WIFEXITED(st) ? WEXITSTATUS(st) : 255;
        if (code >= 128 && code != 255)
            signal_ = code - 128;
        else
            status_ = code;
        for (int i = 0; i < 100; i++) { // what is still in the terminal's buffer
            size_t before = out_.size();
            drain(0);
            if (out_.size() == before) break;
        }
        return true;
    }

    bool wait_exit(double timeout = 60) {
        auto t0 = Clock::now();
        while (!exited()) {
            if (seconds_since(t0) > timeout) return false;
            drain(20);
        }
        return true;
    }

    void drain(int timeout_ms) {
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return;
        char buf[65536];
        ssize_t r = read(master_, buf, sizeof buf);
        if (r > 0) out_.append(buf, (size_t)r);
    }

    void kill(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    const std::string &output() const { return out_; }
    int status() const { return status_; }
    int signal() const { return signal_; }

  private:
    int master_ = -1, slave_ = -1;
    pid_t shell_ = -1, pid_ = -1;
    std::string out_;
    int status_ = -1, signal_ = 0;
    bool exited_ = false;
};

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
        harness::Pty pty;
        struct termios before = pty.settings();
        ASSERT_TRUE(pty.start(args));
        if (c.answer_questions) {
            ASSERT_TRUE(pty.wait_for(crlf(question1)));
            EXPECT_TRUE(is_raw(pty.settings()));
            pty.send("n");
            ASSERT_TRUE(pty.wait_for(crlf(question2)));
            pty.send("n");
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
void reach(harness::Pty &pty, const Endless &f, Phase phase) {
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
        harness::Pty pty;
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
    const std::string banner = "DORVEX V1.13 - DETERMINISTIC TURING MACHINE SIMULATOR\n"
                               "COMPILED AT 27.07.13\n\n"
                               "Initializing Turing Machine\n"
                               "Loading tape file...OK\n"
                               "Loading state-transition function...OK\n";
    const std::string notice =
        "Single step mode on -> press key for each step !\nCancel with ESC\n\n";
    for (const StopCase &c : stop_cases) {
        SCOPED_TRACE(std::string(phase_name(c.phase)) + (c.typed ? ", Ctrl-Z" : ", kill SIGTSTP"));
        Endless f;
        Job job;
        struct termios before = job.settings();
        bool step = c.phase == Phase::StepWait;
        ASSERT_TRUE(
            job.start(f.args(step ? std::vector<std::string>{"-e"} : std::vector<std::string>{})));
        ASSERT_TRUE(job.wait_for(crlf(question1))) << job.output();
        if (c.phase != Phase::Question) {
            job.send("n");
            ASSERT_TRUE(job.wait_for(crlf(step ? endless_step : started))) << job.output();
        }
        ASSERT_TRUE(job.wait_settings(is_raw));

        if (c.typed)
            job.send(c.typed);
        else
            job.kill(SIGTSTP);
        ASSERT_TRUE(job.wait_state([](char s) { return s == 'T'; })) << "state " << job.state();
        EXPECT_TRUE(harness::same_settings(before, job.settings())) << "restored while stopped";

        job.kill(SIGCONT);
        ASSERT_TRUE(job.wait_state([](char s) { return s != 'T'; }));
        ASSERT_TRUE(job.wait_settings(is_raw)) << "raw again after SIGCONT";
        if (c.phase == Phase::Question) {
            job.send("y");
            ASSERT_TRUE(job.wait_for(crlf(std::string("\n\n*\n") + started))) << job.output();
        }
        job.send("\x1b");
        ASSERT_TRUE(job.wait_for(crlf(std::string(stopped) + question2))) << job.output();
        job.send("n");
        ASSERT_TRUE(job.wait_exit()) << job.output();
        EXPECT_EQ(job.status(), 0);
        EXPECT_EQ(job.output(),
                  crlf(banner + question1 + (c.phase == Phase::Question ? "\n\n*\n" : "\n") +
                       started + (step ? notice + endless_step : "") + stopped + question2 +
                       "\n\nSave tape content after termination into separate file...OK\n"
                       "\nOK - terminating program !\n"));
        EXPECT_TRUE(harness::same_settings(before, job.settings()));
    }
}

// A stop while the program is blocked writing to the terminal loses no
// output: the write goes on after SIGCONT.
TEST(TerminalRestore, StopDuringBlockedOutput) {
    const std::string tape(200000, 'a');
    Files f(tape, "(0, a0) -> (-1, b0, N)\n");
    Job job;
    struct termios before = job.settings();
    ASSERT_TRUE(job.start(f.args({"-l"})));
    ASSERT_TRUE(job.wait_for(crlf(question1)));
    ASSERT_TRUE(job.wait_settings(is_raw));
    job.send("y");
    // Far more than the terminal buffers: with nobody reading, the program
    // sleeps in its write once it has taken the key. Output after the
    // question shows that it has; the next wait comes only after the tape.
    auto t0 = Clock::now();
    while (!(job.unread_output() > 0 && job.state() == 'S')) {
        ASSERT_LT(seconds_since(t0), 60) << "never blocked in its write";
        poll(nullptr, 0, 10);
    }
    job.kill(SIGTSTP);
    ASSERT_TRUE(job.wait_state([](char s) { return s == 'T'; }, false));
    EXPECT_TRUE(harness::same_settings(before, job.settings()));
    job.kill(SIGCONT);
    ASSERT_TRUE(job.wait_for(crlf(question2), 120));
    job.send("n");
    ASSERT_TRUE(job.wait_exit());
    EXPECT_EQ(job.status(), 0);
    const std::string &out = job.output();
    size_t at = out.find(crlf(question1));
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(out.compare(at, std::string::npos,
                            crlf(std::string(question1) + "\n\n" + tape + "\n" + started +
                                 "\nThe machine has terminated.\nIt has reached a final state !\n" +
                                 question2 + "\n" +
                                 "\nSave tape content after termination into separate file...OK\n"
                                 "\nOK - terminating program !\n")) == 0)
        << "output lost: " << out.size() - at << " bytes from the first question on";
    EXPECT_TRUE(harness::same_settings(before, job.settings()));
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
        Job job;
        struct termios before = job.settings();
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        if (!read_first) close(out[0]);
        ASSERT_TRUE(job.start(f.args({"-l"}), out[1]));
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
            EXPECT_EQ(got, "DORVEX V1.");
            close(out[0]);
        }
        // The first question is the first reader: show the tape to the dead
        // pipe. After that answer no whenever the program waits for a key.
        // (A key typed before raw mode would be echoed by the terminal.)
        ASSERT_TRUE(job.wait_settings(is_raw));
        job.send("y");
        auto t0 = Clock::now();
        while (!job.exited() && seconds_since(t0) < 60) {
            if (job.state() == 'S' && job.unread_input() == 0) job.send("n");
            job.drain(20);
        }
        ASSERT_TRUE(job.exited()) << "still running";
        EXPECT_EQ(job.signal(), 0);
        EXPECT_EQ(job.status(), 0);
        EXPECT_EQ(job.output(), "") << "nothing on the terminal";
        EXPECT_TRUE(harness::read_file(f.copy) == copy) << "tape copy incomplete";
        EXPECT_TRUE(harness::same_settings(before, job.settings()));
    }
}

} // namespace
