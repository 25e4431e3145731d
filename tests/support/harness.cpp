// The test harness: running the program through pipes and as a terminal job,
// temporary folders, captured output, and playing a run by either transport.
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

const char *const program = DORVEX_BIN;
const char *const seam_program = DORVEX_SEAM_BIN;
const char *const source_dir = DORVEX_SOURCE_DIR;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

static std::vector<char *> make_argv(const std::string &bin, const std::vector<std::string> &args,
                                     std::vector<std::string> &store) {
    store.clear();
    store.push_back(bin);
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &s : store) argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::vector<pid_t> members(Members of, pid_t id) {
    std::vector<pid_t> found;
    DIR *d = opendir("/proc");
    if (!d) return found;
    while (struct dirent *e = readdir(d)) {
        pid_t pid = (pid_t)atol(e->d_name);
        if (pid <= 0) continue;
        std::string stat = read_file(std::string("/proc/") + e->d_name + "/stat");
        // pid (comm) state ppid pgrp session ...: comm may hold anything but
        // ends at the last ')'.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) !=
            4)
            continue;
        if (state == 'Z' || state == 'X') continue;
        if ((of == Members::Group ? pgrp : session) == id) found.push_back(pid);
    }
    closedir(d);
    return found;
}

bool end_members(Members of, pid_t id, double timeout) {
    if (id <= 0) return true;
    auto t0 = Clock::now();
    for (;;) {
        std::vector<pid_t> left = members(of, id);
        if (left.empty()) return true;
        for (pid_t p : left) ::kill(p, SIGKILL);
        if (seconds_since(t0) > timeout) return false;
        // Gone once their parents have reaped them: a poll, not a guess.
        struct timespec ts = {0, 2000000};
        nanosleep(&ts, nullptr);
    }
}

static void decode_status(int wstatus, int *status, int *sig) {
    if (WIFEXITED(wstatus)) {
        *status = WEXITSTATUS(wstatus);
        *sig = 0;
    } else if (WIFSIGNALED(wstatus)) {
        *status = -1;
        *sig = WTERMSIG(wstatus);
    }
}

Result run(const std::vector<std::string> &args, const std::string &input, const Options &opts) {
    // A program that ends before reading all its input must not kill us with
    // SIGPIPE when we write the rest; the write then fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    Result res;
    std::string bin = opts.binary.empty() ? program : opts.binary;
    std::vector<std::string> store;
    std::vector<char *> argv = make_argv(bin, args, store);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return res;
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // a group of its own, ended as a whole below
        dup2(out[1], 1);
        dup2(err[1], 2);
        switch (opts.stdin_mode) {
        case Stdin::Pipe:
            dup2(in[0], 0);
            break;
        case Stdin::Closed:
            close(0);
            break;
        case Stdin::DevNull: {
            int fd = open("/dev/null", O_RDONLY);
            dup2(fd, 0);
            break;
        }
        case Stdin::File: {
            int fd = open(opts.stdin_file.c_str(), O_RDONLY);
            dup2(fd, 0);
            break;
        }
        }
        for (int fd = 3; fd < 256; fd++) close(fd);
        for (auto &kv : opts.env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        signal(SIGPIPE, SIG_DFL);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    setpgid(pid, pid); // before any kill of the group, whichever of the two runs first
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (opts.stdin_mode != Stdin::Pipe) {
        close(in[1]);
        in[1] = -1;
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (in[1] >= 0 && input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    auto t0 = Clock::now();
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        if (seconds_since(t0) > opts.timeout) {
            res.timed_out = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        struct pollfd p[3];
        int n = 0;
        if (out_open) p[n++] = {out[0], POLLIN, 0};
        if (err_open) p[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) p[n++] = {in[1], POLLOUT, 0};
        if (poll(p, n, 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; i++) {
            if (!p[i].revents) continue;
            if (p[i].fd == in[1]) {
                ssize_t w = write(in[1], input.data() + written, input.size() - written);
                if (w > 0) written += (size_t)w;
                if (w < 0 && errno != EAGAIN) written = input.size();
                if (written >= input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t r = read(p[i].fd, buf, sizeof buf);
            if (r > 0) {
                (p[i].fd == out[0] ? res.out : res.err).append(buf, (size_t)r);
            } else if (r == 0 || errno != EINTR) {
                if (p[i].fd == out[0])
                    out_open = false;
                else
                    err_open = false;
            }
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    close(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    decode_status(wstatus, &res.status, &res.signal);
    EXPECT_TRUE(end_members(Members::Group, pid)) << "processes of " << bin << " left running";
    return res;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/dorvex-test-XXXXXX";
    path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (system(cmd.c_str()) != 0) {}
}

std::string TempDir::write(const std::string &name, const std::string &content) const {
    std::string p = file(name);
    write_file(p, content);
    return p;
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string &path, bool *exists) {
    std::ifstream f(path, std::ios::binary);
    if (exists) *exists = f.good();
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(content.data(), (std::streamsize)content.size());
}

std::string crlf(const std::string &s) {
    std::string r;
    for (char c : s) {
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

Pty::Pty() {
    struct winsize ws = {24, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) master_ = slave_ = -1;
}

// The shell leads a session of its own: the job and everything it started
// are in it, whatever groups they made.
Pty::~Pty() {
    if (shell_ > 0 && !exited_) {
        ::kill(pid_ > 0 ? pid_ : shell_, SIGKILL);
        waitpid(shell_, nullptr, 0);
    }
    if (shell_ > 0) {
        EXPECT_TRUE(end_members(Members::Session, shell_)) << "processes left running";
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

struct termios Pty::settings() const {
    struct termios t;
    memset(&t, 0, sizeof t);
    tcgetattr(slave_, &t);
    return t;
}

// In the shell's child: the foreground job, then the program.
static void exec_job(int slave, int out_fd, const std::string &bin, char *const *argv,
                     const Options &opts) {
    setpgid(0, 0);
    if (opts.job != Options::Background) tcsetpgrp(slave, getpid());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTOU, SIGPIPE})
        ::signal(sig, SIG_DFL);
    // Above 2 first: with the test's own 0-2 closed, these may be low.
    int in = fcntl(slave, F_DUPFD, 10);
    int out = out_fd >= 0 ? fcntl(out_fd, F_DUPFD, 10) : in;
    dup2(in, 0);
    dup2(out, 1);
    dup2(in, 2);
    for (int fd = 3; fd < 256; fd++) close(fd);
    for (auto &kv : opts.env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
    execv(bin.c_str(), argv);
    _exit(127);
}

// The shell's side of Options::Shell, in the shell process: fg and bg come
// as SIGUSR1 and SIGUSR2.
static pid_t shell_job = -1;
static int shell_tty = -1;

static void shell_fg(int) {
    tcsetpgrp(shell_tty, shell_job);
    ::kill(-shell_job, SIGCONT);
}

static void shell_bg(int) { ::kill(-shell_job, SIGCONT); }

static void shell_take_fg_bg(pid_t child, int tty) {
    shell_job = child;
    shell_tty = tty;
    struct sigaction sa = {};
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = shell_fg;
    sigaction(SIGUSR1, &sa, nullptr);
    sa.sa_handler = shell_bg;
    sigaction(SIGUSR2, &sa, nullptr);
}

bool Pty::start(const std::vector<std::string> &args, const Options &opts) {
    if (master_ < 0) return false;
    std::string bin = opts.binary.empty() ? program : opts.binary;
    std::vector<std::string> store;
    std::vector<char *> argv = make_argv(bin, args, store);
    int out_fd = opts.pty_stdout;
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
        sigset_t block, old;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        sigaddset(&block, SIGUSR2);
        sigprocmask(SIG_BLOCK, &block, &old); // until the shell knows its job
        pid_t child = fork();
        if (child == 0) {
            sigprocmask(SIG_SETMASK, &old, nullptr);
            exec_job(slave_, out_fd, bin, argv.data(), opts);
        }
        setpgid(child, child);
        shell_take_fg_bg(child, slave_);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (out_fd >= 0) close(out_fd);
        if (write(p[1], &child, sizeof child) != (ssize_t)sizeof child) _exit(126);
        close(p[1]);
        int st = 0;
        int flags = opts.job == Options::Shell ? WUNTRACED : 0;
        for (;;) {
            pid_t r = waitpid(child, &st, flags);
            if (r < 0 && errno == EINTR) continue;
            if (r == child && WIFSTOPPED(st)) { // as a shell does: the terminal is its own again
                tcsetpgrp(slave_, getpgrp());
                continue;
            }
            break;
        }
        _exit(WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st));
    }
    close(p[1]);
    bool ok = read(p[0], &pid_, sizeof pid_) == (ssize_t)sizeof pid_;
    close(p[0]);
    return ok;
}

void Pty::fg() { ::kill(shell_, SIGUSR1); }

void Pty::bg() { ::kill(shell_, SIGUSR2); }

// The master side may ask for the foreground group of the slave side.
pid_t Pty::foreground() const { return tcgetpgrp(master_); }

void Pty::send(const std::string &keys) {
    size_t done = 0;
    while (done < keys.size()) {
        ssize_t w = write(master_, keys.data() + done, keys.size() - done);
        if (w > 0)
            done += (size_t)w;
        else if (errno != EINTR && errno != EAGAIN)
            break;
    }
}

void Pty::drain(int timeout_ms) {
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buf[65536];
    ssize_t r = read(master_, buf, sizeof buf);
    if (r > 0) out_.append(buf, (size_t)r);
}

bool Pty::wait_for(const std::string &needle, double timeout, size_t from) {
    auto t0 = Clock::now();
    while (out_.size() < from || out_.find(needle, from) == std::string::npos) {
        if (seconds_since(t0) > timeout) return false;
        drain(50);
    }
    return true;
}

bool Pty::wait_settings(bool (*pred)(const struct termios &), double timeout) {
    auto t0 = Clock::now();
    while (!pred(settings())) {
        if (seconds_since(t0) > timeout) return false;
        drain(10);
    }
    return true;
}

char Pty::state() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t paren = s.rfind(')');
    return paren == std::string::npos || paren + 2 >= s.size() ? 0 : s[paren + 2];
}

bool Pty::wait_state(bool (*pred)(char), bool read_output, double timeout) {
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

int Pty::unread_input() const {
    int n = 0;
    ioctl(slave_, FIONREAD, &n);
    return n;
}

int Pty::unread_output() const {
    int n = 0;
    ioctl(master_, FIONREAD, &n);
    return n;
}

bool Pty::answer(const std::string &question, const std::string &keys, double timeout) {
    if (!wait_for(crlf(question), timeout)) {
        ADD_FAILURE() << "never asked: " << question << "\nshown: " << out_;
        return false;
    }
    EXPECT_TRUE(is_raw(settings())) << "not raw at: " << question;
    send(keys);
    return true;
}

bool Pty::exited() {
    if (exited_) return true;
    int st = 0;
    if (shell_ <= 0 || waitpid(shell_, &st, WNOHANG) != shell_) return false;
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

bool Pty::wait_exit(double timeout) {
    auto t0 = Clock::now();
    while (!exited()) {
        if (seconds_since(t0) > timeout) return false;
        drain(20);
    }
    return true;
}

void Pty::kill(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

bool is_raw(const struct termios &t) { return (t.c_lflag & (ICANON | ECHO | IEXTEN)) == 0; }

const char *via_name(Via via) { return via == Via::Pipe ? "Pipe" : "Pty"; }

std::string as_seen(Via via, const std::string &printed) {
    return via == Via::Pty ? crlf(printed) : printed;
}

Keys typed(const std::vector<Typed> &steps) {
    Keys k;
    k.pipe.reset();
    k.pty = steps;
    return k;
}

Keys both(const std::string &piped, const std::vector<Typed> &steps) {
    Keys k(piped);
    k.pty = steps;
    return k;
}

static Result play_on_terminal(const std::vector<std::string> &args,
                               const std::vector<Typed> &steps, const Options &opts) {
    Result res;
    Pty pty;
    struct termios before = pty.settings();
    if (!pty.start(args, opts)) return res;
    size_t from = 0;
    for (const Typed &step : steps) {
        std::string text = crlf(step.after);
        if (!pty.wait_for(text, opts.timeout, from)) {
            res.not_shown = step.after;
            break;
        }
        from = pty.output().find(text, from) + text.size();
        res.raw = res.raw && is_raw(pty.settings());
        pty.send(step.keys);
    }
    res.timed_out = !res.not_shown.empty() || !pty.wait_exit(opts.timeout);
    res.out = pty.output();
    res.status = pty.status();
    res.signal = pty.signal();
    res.restored = same_settings(before, pty.settings());
    return res;
}

Result play(Via via, const std::vector<std::string> &args, const Keys &keys, const Options &opts) {
    if (via == Via::Pipe) return run(args, keys.pipe ? *keys.pipe : "", opts);
    return play_on_terminal(args, keys.pty ? *keys.pty : std::vector<Typed>(), opts);
}

StdoutCapture::StdoutCapture() {
    fflush(stdout);
    char name[] = "/tmp/dorvex-out-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    saved_ = dup(1);
    dup2(fd_, 1);
}

StdoutCapture::~StdoutCapture() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    close(fd_);
}

std::string StdoutCapture::take() {
    fflush(stdout);
    off_t end = lseek(fd_, 0, SEEK_END);
    std::string s(end > pos_ ? (size_t)(end - pos_) : 0, '\0');
    if (!s.empty() && pread(fd_, &s[0], s.size(), pos_) != (ssize_t)s.size()) s = "<read error>";
    pos_ = end;
    return s;
}

bool same_settings(const struct termios &a, const struct termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

} // namespace harness
