// dorvex-watch: the command line, the loading with the loaders' messages
// kept off the screen, the signals, the tape copy and the exit status.
#include "watch.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "companion/companion.h"
#include "driver/options.h"
#include "generated/version.h"
#include "platform/membudget.h"
#include "rules/textform.h"
#include "tape/tape.h"

// Runs dorvex-watch from its arguments to its exit status: the arguments go into shared globals,
// the tape and the machine are loaded from them, and watch_screen then holds the terminal until
// the user quits or a signal comes. Only after that are the tape copy and the end report written,
// so neither mixes with the live view. Loading and copying both run between watch_hide and
// watch_unhide, which must be paired. The way out depends on watch_signalled, which the handlers
// set and watch_main reads once the screen has returned.
WatchOptions watch_options = {nullptr, 5};

const char *watch_tr(const char *german, const char *english) { return comp_tr(german, english); }

static void watch_error(const char *german, const char *english, const char *arg) {
    comp_error(german, english, arg, nullptr);
}

// --- the command line ---

static const char *const watch_usage_en =
    "usage: dorvex-watch TAPE FUNCTION [-l] [-g] [--copy FILE] [--speed N]\n"
    "       dorvex-watch --help | --version\n"
    "\n"
    "Shows the machine of FUNCTION running on TAPE in the terminal: the tape\n"
    "around the head, the earlier steps above it, forward and back, with\n"
    "breakpoints. It starts paused on step 0.\n"
    "\n"
    "  -l            linear bounded machine: the tape never grows\n"
    "  -g            German texts\n"
    "  --copy FILE   write the final tape into FILE, as dorvex's tape copy\n"
    "  --speed N     steps a second to start with (default 5), or full\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "FUNCTION may also be a machine in the one-line text form (1RB1LB_1LA1RZ),\n"
    "--- in it a halting step that writes 1 and moves right.\n"
    "\n"
    "Keys: space run/pause, s or Right one step, b or Left one step back,\n"
    "+ and - faster and slower, g go to step, p breakpoint, c clear the\n"
    "breakpoints, q or ESC quit.\n";

static const char *const watch_usage_de =
    "Aufruf: dorvex-watch BAND FUNKTION [-l] [-g] [--copy DATEI] [--speed N]\n"
    "        dorvex-watch --help | --version\n"
    "\n"
    "Zeigt den Automaten aus FUNKTION bei der Arbeit auf BAND im Terminal: das\n"
    "Band um den Kopf, die frueheren Schritte darueber, vor und zurueck, mit\n"
    "Haltepunkten. Er steht zu Beginn still, bei Schritt 0.\n"
    "\n"
    "  -l            linear beschraenkter Automat: das Band waechst nie\n"
    "  -g            deutsche Texte\n"
    "  --copy DATEI  das Band nach dem Lauf in DATEI speichern, wie dorvex\n"
    "  --speed N     Schritte je Sekunde zu Beginn (Vorgabe 5), oder full\n"
    "  --help        dieser Text\n"
    "  --version     die Version\n"
    "\n"
    "FUNKTION kann auch ein Automat in der einzeiligen Textform sein\n"
    "(1RB1LB_1LA1RZ), --- darin ein anhaltender Schritt, der 1 schreibt und\n"
    "nach rechts geht.\n"
    "\n"
    "Tasten: Leertaste Lauf/Pause, s oder Rechts ein Schritt, b oder Links ein\n"
    "Schritt zurueck, + und - schneller und langsamer, g gehe zu Schritt,\n"
    "p Haltepunkt, c Haltepunkte loeschen, q oder ESC Ende.\n";

// A step rate: digits only, 1 to WATCH_MAX_SPEED, or "full" (0).
static int watch_speed_read(const char *s, uint64_t *v) {
    if (strcmp(s, "full") == 0) {
        *v = 0;
        return 1;
    }
    // Zero is refused below, so a stored 0 can only mean full speed. On failure *v keeps its old
    // value.
    uint64_t n = 0;
    if (!*s) return 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9') return 0;
        n = n * 10 + (uint64_t)(*s - '0');
        // Tested after each digit, so n stays below about ten times the limit and cannot overflow
        // however long the input: 1000000 passes, 1000001 stops here.
        if (n > WATCH_MAX_SPEED) return 0;
    }
    if (n == 0) return 0;
    *v = n;
    return 1;
}

int watch_args_read(int argc, char **argv) {
    int paths = 0, help = 0, version = 0, only_paths = 0;
    const char *bad = nullptr;
    const char *german = nullptr, *english = nullptr; // what is wrong
    auto fault = [&](const char *g, const char *e, const char *arg) {
        if (german) return;
        german = g;
        english = e;
        bad = arg;
    };
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (only_paths || arg[0] != '-' || arg[1] == '\0' ||
            (textform_looks_like(arg) &&
             strcmp(arg, "--") != 0)) { // a text form may start with ---
            if (paths == 0)
                tape_path = arg;
            else if (paths == 1)
                function_path = arg;
            else
                fault("mehr als zwei Pfade:", "more than two paths:", arg);
            paths++;
        } else if (strcmp(arg, "--") == 0) {
            only_paths = 1;
        } else if (strcmp(arg, "-l") == 0) {
            options.opt_linear = 1;
        } else if (strcmp(arg, "-g") == 0) {
            options.opt_german = 1;
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            help = 1;
        } else if (strcmp(arg, "--version") == 0) {
            version = 1;
        } else if (strncmp(arg, "--copy", 6) == 0 && (arg[6] == '\0' || arg[6] == '=')) {
            const char *v = arg[6] == '=' ? arg + 7 : i + 1 < argc ? argv[++i] : nullptr;
            if (!v || !*v) fault("ohne Wert:", "without a value:", "--copy");
            watch_options.copy = v;
        } else if (strncmp(arg, "--speed", 7) == 0 && (arg[7] == '\0' || arg[7] == '=')) {
            const char *v = arg[7] == '=' ? arg + 8 : i + 1 < argc ? argv[++i] : nullptr;
            if (!v)
                fault("ohne Wert:", "without a value:", "--speed");
            else if (!watch_speed_read(v, &watch_options.speed))
                fault("--speed: weder full noch eine Zahl von 1 bis 1000000:",
                      "--speed: neither full nor a number from 1 to 1000000:", v);
        } else {
            fault("unbekannte Option", "unknown option", arg);
        }
    }
    if (paths < 2)
        fault("ein Band und eine Zustandsuebergangsfunktion werden gebraucht",
              "a tape file and a state-transition function file are needed", nullptr);
    const char *usage = watch_tr(watch_usage_de, watch_usage_en);
    if (help) {
        fputs(usage, stdout);
        return 0;
    }
    if (version) {
        printf("dorvex-watch %s\n", VERSION_TEXT);
        return 0;
    }
    if (german) {
        watch_error(german, english, bad);
        fputc('\n', stderr);
        fputs(usage, stderr);
        return -1;
    }
    return 1;
}

// --- signals ---

static void watch_on_signal(int sig) { watch_signalled = sig; }

// A crash: the terminal back as it was, then the signal's own end.
static void watch_on_crash(int sig) {
    watch_screen_emergency();
    // The default action has to be back before raise, or this handler would be entered again. The
    // signal is blocked while its handler runs, so it takes effect on return.
    signal(sig, SIG_DFL);
    raise(sig);
}

static void watch_catch(int sig, void (*handler)(int)) {
    struct sigaction old;
    // A signal ignored from the start stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return; // nohup & co.
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr); // no SA_RESTART: a wait for a key ends at once
}

static const int watch_stopping[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static void watch_catch_signals(void) {
    for (int sig : watch_stopping) watch_catch(sig, watch_on_signal);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) watch_catch(sig, watch_on_crash);
}

// Once the screen is gone the signals that end the program wait, blocked,
// for its end: the copy gives itself up when one waits, and none cuts the
// end short.
static void watch_hold_signals(sigset_t *held) {
    sigemptyset(held);
    for (int sig : watch_stopping) sigaddset(held, sig);
    sigprocmask(SIG_BLOCK, held, nullptr);
}

// The signal that came, caught or waiting; 0 for none.
static int watch_signal_of(const sigset_t *held) {
    if (watch_signalled) return watch_signalled;
    sigset_t waiting;
    if (sigpending(&waiting) != 0) return 0;
    for (int sig : watch_stopping)
        if (sigismember(held, sig) && sigismember(&waiting, sig)) return sig;
    return 0;
}

// --- the program ---

static void watch_print_end(void) {
    char steps[32];
    snprintf(steps, sizeof steps, "%llu", (unsigned long long)watch_run.st.steps);
    // END_NONE means the machine could have gone on: the user quit first, which is reported as
    // END_MANUAL.
    machine_print_end(watch_run.end != END_NONE ? watch_run.end : END_MANUAL);
    printf("%s%s\n", watch_tr("Schritte: ", "Steps: "), steps);
}

int watch_main(int argc, char **argv) {
    comp_start("dorvex-watch");
    int args = watch_args_read(argc, argv);
    if (args <= 0) return comp_args_status(args);
    if (!isatty(0) || !isatty(1)) {
        watch_error("Standardeingabe und -ausgabe muessen ein Terminal sein; fuer Skripte "
                    "gibt es dorvex-stats",
                    "standard input and output must be a terminal; for scripts there is "
                    "dorvex-stats",
                    nullptr);
        return 2;
    }
    mem_budget_init();
    if (!comp_load(tape_path, function_path, TEXTFORM_HALT_RULE)) return 1;
    if (!watch_open()) {
        watch_error("kein Speicher fuer den Verlauf", "no memory for the record", nullptr);
        release_all();
        return 1;
    }
    watch_rules_open(function_path); // without it the rule line shows no rule texts
    watch_catch_signals();
    watch_screen();
    sigset_t held;
    watch_hold_signals(&held);
    int ok = 1;
    if (!watch_signal_of(&held)) {
        ok = comp_copy(watch_options.copy, save_tape);
        watch_print_end();
    }
    watch_close();
    release_all();
    ok &= comp_close_stdout();
    int sig = watch_signal_of(&held);
    if (sig) { // the terminal is restored: end as the signal would have
        signal(sig, SIG_DFL);
        raise(sig);
        sigprocmask(SIG_UNBLOCK, &held, nullptr); // delivered here
    }
    // Everything is given back and written: the end goes without the exit
    // handlers, among them the sanitizers' leak check, which stops every
    // thread and can wait for ever when the terminal hangs up meanwhile (the
    // kernel continues an orphaned group that holds a stopped process, and
    // the stop the check waits for is undone).
    _exit(ok ? 0 : 1);
}
