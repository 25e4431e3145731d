#include "keyboard.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

static struct termios kbd_orig; // settings found at start
static struct termios kbd_raw;  // settings while we run
static volatile sig_atomic_t kbd_raw_on = 0;
static int kbd_is_tty = 0;
static int kbd_opened = 0;
static int kbd_pending = -1; // byte read ahead by kbd_hit
static int kbd_eof = 0;      // input has ended for good

static const int kbd_fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Async-signal-safe: tcsetattr is, and the flag is only a sig_atomic_t.
static void kbd_restore_now(void) {
    if (kbd_raw_on) {
        tcsetattr(STDIN_FILENO, TCSANOW, &kbd_orig);
        kbd_raw_on = 0;
    }
}

// The flag is set first: a signal that comes in between restores settings
// that may not have changed yet, which does no harm, while the other order
// could leave the terminal raw.
static void kbd_enter_raw(void) {
    if (!kbd_is_tty || kbd_raw_on) return;
    kbd_raw_on = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &kbd_raw) != 0) kbd_raw_on = 0;
}

// Restore the terminal, then die of the same signal.
static void kbd_on_fatal(int sig) {
    int saved = errno;
    kbd_restore_now();
    signal(sig, SIG_DFL);
    raise(sig); // blocked while we are in the handler: delivered on return
    errno = saved;
}

// Restore, stop for real, and go raw again once continued.
static void kbd_on_stop(int sig) {
    int saved = errno;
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
    kbd_enter_raw();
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
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &kbd_orig) != 0) return;
    kbd_is_tty = 1;
    kbd_raw = kbd_orig;
    // No line editing, no echo; signal keys (Ctrl-C) and output stay as they are.
    kbd_raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    kbd_raw.c_cc[VMIN] = 1;
    kbd_raw.c_cc[VTIME] = 0;
    for (int sig : kbd_fatal_signals) kbd_install(sig, kbd_on_fatal);
    kbd_install(SIGTSTP, kbd_on_stop);
    atexit(kbd_close);
    kbd_enter_raw();
}

void kbd_close(void) { kbd_restore_now(); }

int kbd_hit(void) {
    if (kbd_pending >= 0) return 1;
    if (kbd_eof) return 0;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r == 0 || (r < 0 && errno == EINTR)) return 0;
    if (r < 0 || (p.revents & POLLNVAL)) {
        kbd_eof = 1;
        return 0;
    }
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) {
        kbd_pending = c;
        return 1;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    kbd_eof = 1; // end of file, hang-up or a read error: no key will ever come
    return 0;
}

int kbd_get(void) {
    int c = kbd_pending;
    kbd_pending = -1;
    return c < 0 ? 0 : c;
}

int kbd_block(void) {
    if (kbd_pending >= 0) return 1;
    if (kbd_eof) return 0;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        int r = poll(&p, 1, -1);
        if (r > 0) break;
        if (r < 0 && errno != EINTR) {
            kbd_eof = 1;
            return 0;
        }
    }
    if (p.revents & POLLNVAL) {
        kbd_eof = 1;
        return 0;
    }
    return 1;
}
