// Console keyboard: raw mode on a terminal, block reads of pipes and files
// into a buffer of our own, and the restore of the terminal on every way out.
#include "platform/keyboard.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static size_t kbd_plain_left = 0;

// The keys read and not yet taken are kbd_plain - kbd_plain_left up to
// kbd_end; kbd_plain is the first ESC among them, or kbd_end.
static unsigned char kbd_buf[1 << 16];
static const unsigned char *kbd_plain = kbd_buf, *kbd_end = kbd_buf;

static const unsigned char *kbd_next(void) { return kbd_plain - kbd_plain_left; }

// The keys from next on: where the first ESC is, and how many come before it.
static void kbd_find_esc(const unsigned char *next) {
    const void *esc = memchr(next, 27, (size_t)(kbd_end - next));
    kbd_plain = esc ? (const unsigned char *)esc : kbd_end;
    kbd_plain_left = (size_t)(kbd_plain - next);
}

static struct termios kbd_orig; // settings found when raw mode began
static volatile sig_atomic_t kbd_raw_on = 0;
static int kbd_is_tty = 0;
static int kbd_opened = 0;
static int kbd_eof = 0; // input has ended for good

static volatile sig_atomic_t kbd_escape_out = 0; // an ESC byte went to the terminal

static const int kbd_fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// May we change the terminal? Not while another process group of ours has
// it in the foreground: tcsetattr would stop us with SIGTTOU, in a handler
// for ever. A terminal that is not our controlling one (setsid) has no
// foreground for us: tcgetpgrp fails, and the terminal is ours to change.
static int kbd_foreground(void) {
    pid_t fg = tcgetpgrp(STDIN_FILENO);
    return fg < 0 || fg == getpgrp();
}

static long kbd_ms_now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A terminal answers an escape sequence in the output (a cursor position
// report, say) when it gets to it, over a network some 20-50 ms late: what
// it answers is read and dropped until it has been quiet for 100 ms, for
// 500 ms at most.
static void kbd_drain_answers(void) {
    unsigned char sink[256];
    long end = kbd_ms_now() + 500;
    for (long left = 500; left > 0; left = end - kbd_ms_now()) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        int r = poll(&p, 1, left < 100 ? (int)left : 100);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(p.revents & POLLIN) || read(STDIN_FILENO, sink, sizeof sink) <= 0) break;
    }
}

// Async-signal-safe: tcgetpgrp, poll, read, clock_gettime, tcflush and
// tcsetattr are, and the flags are sig_atomic_t. Input that was typed and
// not read is discarded first, so that no key meant for us (or a terminal's
// answer to a tape's escape sequence) ever reaches the next program.
static void kbd_restore_now(void) {
    if (!kbd_raw_on) return;
    if (kbd_foreground()) {
        if (kbd_escape_out) kbd_drain_answers();
        tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &kbd_orig);
    }
    kbd_raw_on = 0;
}

void kbd_output_escape(void) { kbd_escape_out = 1; }

// The settings are taken afresh each time, so that a change made while we
// were stopped is what the restore gives back. The flag is set before the
// change: a signal that comes in between restores settings that have not
// changed yet, which does no harm, while the other order could leave the
// terminal raw.
static void kbd_enter_raw(void) {
    struct termios t;
    if (kbd_raw_on || tcgetattr(STDIN_FILENO, &t) != 0) return;
    kbd_orig = t;
    // No line editing, no echo, no flow control (Ctrl-S and Ctrl-Q are keys);
    // the signal keys (Ctrl-C) and output stay as they are.
    t.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    t.c_iflag &= ~IXON;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    kbd_raw_on = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) kbd_raw_on = 0;
}

// Restore the terminal, then die of the same signal.
static void kbd_on_fatal(int sig) {
    int saved = errno;
    kbd_restore_now();
    signal(sig, SIG_DFL);
    raise(sig); // blocked while we are in the handler: delivered on return
    errno = saved;
}

// Restore, stop for real, and go raw again once continued in the
// foreground. Continued in the background (bg), the terminal stays as it is;
// the next read of a key in the foreground makes it raw again.
static void kbd_on_stop(int sig) {
    int saved = errno;
    int was_raw = kbd_raw_on;
    kbd_restore_now();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr); // we stop here until SIGCONT
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction sa = {};
    sa.sa_handler = kbd_on_stop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    if (was_raw && kbd_foreground()) kbd_enter_raw();
    errno = saved;
}

static void kbd_install(int sig, void (*handler)(int)) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return; // nohup & co.
    struct sigaction sa = {};
    sa.sa_handler = handler;
    // A stop in the middle of a write to the terminal must not cut the
    // output short: stdio drops a buffer whose write fails with EINTR.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void kbd_open(void) {
    if (kbd_opened) return;
    kbd_opened = 1;
    atexit(kbd_close);
    struct termios t;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &t) != 0) return;
    kbd_is_tty = 1;
    for (int sig : kbd_fatal_signals) kbd_install(sig, kbd_on_fatal);
    kbd_install(SIGTSTP, kbd_on_stop);
}

void kbd_start(void) {
    if (kbd_is_tty) kbd_enter_raw();
}

void kbd_start_in_foreground(void) {
    if (kbd_is_tty && kbd_foreground()) kbd_enter_raw();
}

int kbd_names_terminal(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    int tty = isatty(fd);
    close(fd);
    return tty;
}

// Keys read from a file but not taken go back to it, as stdio does, so that
// the next reader of the same descriptor continues after the last key used.
static void kbd_give_back(void) {
    off_t unused = kbd_end - kbd_next();
    if (unused > 0 && !kbd_is_tty) lseek(STDIN_FILENO, -unused, SEEK_CUR);
    kbd_find_esc(kbd_end);
}

void kbd_close(void) {
    kbd_restore_now();
    kbd_give_back();
}

// The length of the rest of a terminal key sequence from p on, just after
// its ESC: '[' or 'O' (or the console's "[["), parameters, and a final
// letter or '~'; 0 where the bytes are not one.
static size_t kbd_sequence_rest(const unsigned char *p, const unsigned char *end) {
    if (p == end || (*p != '[' && *p != 'O')) return 0;
    const unsigned char *q = p + 1;
    if (*p == '[' && q < end && *q == '[') q++;
    while (q < end && *q >= ' ' && *q <= '?') q++; // parameters and intermediates
    if (q == end) return 0;
    int final = (*q >= 'A' && *q <= 'Z') || (*q >= 'a' && *q <= 'z') || *q == '~';
    return final ? (size_t)(q + 1 - p) : 0;
}

// A key that the terminal sends as a sequence (an arrow key, a function
// key, a report) arrives in one read: it is one key press, its ESC. The
// rest of it would otherwise answer the next question.
static ssize_t kbd_drop_sequences(unsigned char *buf, ssize_t n) {
    unsigned char *to = buf, *end = buf + n;
    for (unsigned char *p = buf; p < end;) {
        unsigned char c = *p++;
        *to++ = c;
        if (c == 27) p += kbd_sequence_rest(p, end);
    }
    return to - buf;
}

// Read what is waiting, without waiting: 1 when keys are in the buffer.
// In the background a terminal gives no keys, and it is not touched.
static int kbd_fill(void) {
    if (kbd_eof) return 0;
    if (kbd_is_tty && !kbd_raw_on) {
        if (!kbd_foreground()) return 0;
        kbd_enter_raw();
    }
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r == 0 || (r < 0 && errno == EINTR)) return 0;
    if (r < 0 || (p.revents & POLLNVAL)) {
        kbd_eof = 1;
        return 0;
    }
    // A terminal gives what has been typed, at least one key; what the
    // program never takes is discarded at the end.
    ssize_t n = read(STDIN_FILENO, kbd_buf, sizeof kbd_buf);
    if (n > 0 && kbd_is_tty) n = kbd_drop_sequences(kbd_buf, n);
    if (n > 0) {
        kbd_end = kbd_buf + n;
        kbd_find_esc(kbd_buf);
        return 1;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    kbd_eof = 1; // end of file, hang-up or a read error: no key will ever come
    return 0;
}

int kbd_hit(void) { return kbd_next() != kbd_end || kbd_fill(); }

int kbd_get(void) {
    const unsigned char *next = kbd_next();
    if (next == kbd_end) return 0;
    if (kbd_plain_left > 0)
        kbd_plain_left--;
    else
        kbd_find_esc(next + 1); // it is the ESC: on to the next
    return *next;
}

size_t kbd_plain_waiting(void) { return kbd_plain_left; }

void kbd_drop_plain(size_t n) { kbd_plain_left -= n < kbd_plain_left ? n : kbd_plain_left; }

int kbd_block(void) {
    if (kbd_next() != kbd_end) return 1;
    if (kbd_eof) return 0;
    kbd_start();
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        int r = poll(&p, 1, -1);
        if (r > 0) break;
        if (r < 0 && errno != EINTR) {
            kbd_eof = 1;
            return 0;
        }
        kbd_start(); // continued in the background after a stop: wait for the foreground
    }
    if (p.revents & POLLNVAL) {
        kbd_eof = 1;
        return 0;
    }
    return 1;
}
