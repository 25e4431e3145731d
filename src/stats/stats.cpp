// dorvex-stats: the command line, the run through the execution loop with a
// step counter, the progress line and Ctrl-C, the tape copy and the report.
#include "stats/stats.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

#include "driver/options.h"
#include "machine/loop.h"
#include "machine/machine.h"
#include "platform/membudget.h"
#include "platform/process.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "tape/tape.h"

StatsOptions stats_options = {0, 0, 0, 0, nullptr, nullptr, STATS_DIAGRAM_STEPS};

static const char *tr(const char *german, const char *english) {
    return options.opt_german ? german : english;
}

void stats_error(const char *german, const char *english, const char *arg, const char *detail) {
    fprintf(stderr, "dorvex-stats: %s", tr(german, english));
    if (arg) fprintf(stderr, " '%s'", arg);
    if (detail) fprintf(stderr, ": %s", detail);
    fputc('\n', stderr);
}

// --- the command line ---

static const char *const stats_usage_en =
    "usage: dorvex-stats TAPE FUNCTION [-l] [-g] [--max-steps N] [--copy FILE]\n"
    "                    [--diagram FILE.png] [--diagram-steps N] [--json] [--quiet]\n"
    "\n"
    "Runs the machine of FUNCTION on TAPE as dorvex does, without questions or\n"
    "keys, and reports on the run.\n"
    "\n"
    "  -l                  linear bounded machine: the tape never grows\n"
    "  -g                  German texts\n"
    "  --max-steps N       stop before step N + 1\n"
    "  --copy FILE         write the final tape into FILE, as dorvex's tape copy\n"
    "  --diagram FILE.png  draw the first steps as a space-time diagram\n"
    "  --diagram-steps N   the steps drawn (default 1000, at most 10000000)\n"
    "  --json              the report as one JSON object\n"
    "  --quiet             no progress line\n";

static const char *const stats_usage_de =
    "Aufruf: dorvex-stats BAND FUNKTION [-l] [-g] [--max-steps N] [--copy DATEI]\n"
    "                     [--diagram DATEI.png] [--diagram-steps N] [--json] [--quiet]\n"
    "\n"
    "Laesst den Automaten aus FUNKTION auf BAND laufen wie dorvex, ohne Fragen und\n"
    "Tasten, und berichtet ueber den Lauf.\n"
    "\n"
    "  -l                  linear beschraenkter Automat: das Band waechst nie\n"
    "  -g                  deutsche Texte\n"
    "  --max-steps N       vor Schritt N + 1 anhalten\n"
    "  --copy DATEI        das Band nach dem Lauf in DATEI speichern, wie dorvex\n"
    "  --diagram DATEI.png die ersten Schritte als Raum-Zeit-Diagramm zeichnen\n"
    "  --diagram-steps N   die gezeichneten Schritte (Vorgabe 1000, hoechstens 10000000)\n"
    "  --json              der Bericht als ein JSON-Objekt\n"
    "  --quiet             keine Fortschrittszeile\n";

// What is wrong with a command line; the first fault found is reported.
enum StatsArgFault {
    ARG_FINE,
    ARG_FEW_PATHS,
    ARG_MANY_PATHS,
    ARG_UNKNOWN,
    ARG_NO_VALUE,
    ARG_NO_NUMBER
};

struct StatsArgs {
    int fault;
    const char *arg;   // the argument at fault
    const char *value; // the value that is not a number
    int paths;
    int help;
};

static void stats_fault(StatsArgs *a, int fault, const char *arg, const char *value) {
    if (a->fault) return;
    a->fault = fault;
    a->arg = arg;
    a->value = value;
}

// A decimal number of digits only, at most max.
static int stats_number(const char *s, uint64_t max, uint64_t *v) {
    uint64_t n = 0;
    if (!*s) return 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9') return 0;
        unsigned d = (unsigned)(*s - '0');
        if (n > (max - d) / 10) return 0;
        n = n * 10 + d;
    }
    *v = n;
    return 1;
}

static void stats_path(StatsArgs *a, const char *arg) {
    if (a->paths == 0)
        tape_path = arg;
    else if (a->paths == 1)
        function_path = arg;
    else
        stats_fault(a, ARG_MANY_PATHS, arg, nullptr);
    a->paths++;
}

// An option with a value, as "--name value" or "--name=value". Returns 0 when
// arg is no such option.
static int stats_value_option(StatsArgs *a, int argc, char **argv, int *i) {
    static const char *const names[] = {"--max-steps", "--copy", "--diagram", "--diagram-steps"};
    const char *arg = argv[*i];
    for (int k = 0; k < 4; k++) {
        size_t len = strlen(names[k]);
        if (strncmp(arg, names[k], len) != 0 || (arg[len] != '\0' && arg[len] != '=')) continue;
        const char *value = arg[len] == '=' ? arg + len + 1 : *i + 1 < argc ? argv[++*i] : nullptr;
        if (!value) {
            stats_fault(a, ARG_NO_VALUE, names[k], nullptr);
            return 1;
        }
        uint64_t n = 0;
        if (k == 1) {
            stats_options.copy = value;
        } else if (k == 2) {
            stats_options.diagram = value;
        } else if (!stats_number(value, k == 0 ? UINT64_MAX : (uint64_t)STATS_DIAGRAM_MAX_STEPS,
                                 &n)) {
            stats_fault(a, ARG_NO_NUMBER, names[k], value);
        } else if (k == 0) {
            stats_options.limit = 1;
            stats_options.max_steps = n;
        } else {
            stats_options.diagram_steps = n;
        }
        return 1;
    }
    return 0;
}

static void stats_print_fault(const StatsArgs *a) {
    switch (a->fault) {
    case ARG_FEW_PATHS:
        stats_error("ein Band und eine Zustandsuebergangsfunktion werden gebraucht",
                    "a tape file and a state-transition function file are needed", nullptr,
                    nullptr);
        break;
    case ARG_MANY_PATHS:
        stats_error("mehr als zwei Pfade:", "more than two paths:", a->arg, nullptr);
        break;
    case ARG_UNKNOWN:
        stats_error("unbekannte Option", "unknown option", a->arg, nullptr);
        break;
    case ARG_NO_VALUE:
        stats_error("ohne Wert:", "without a value:", a->arg, nullptr);
        break;
    case ARG_NO_NUMBER:
        fprintf(stderr, "dorvex-stats: '%s': %s '%s'\n", a->arg,
                tr("keine Zahl in den Grenzen:", "not a number within bounds:"), a->value);
        break;
    }
}

int stats_args_read(int argc, char **argv) {
    StatsArgs a = {};
    int only_paths = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (only_paths || arg[0] != '-' || arg[1] == '\0')
            stats_path(&a, arg);
        else if (strcmp(arg, "--") == 0)
            only_paths = 1;
        else if (strcmp(arg, "-l") == 0)
            options.opt_linear = 1;
        else if (strcmp(arg, "-g") == 0)
            options.opt_german = 1;
        else if (strcmp(arg, "--json") == 0)
            stats_options.json = 1;
        else if (strcmp(arg, "--quiet") == 0)
            stats_options.quiet = 1;
        else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0)
            a.help = 1;
        else if (!stats_value_option(&a, argc, argv, &i))
            stats_fault(&a, ARG_UNKNOWN, arg, nullptr);
    }
    if (a.paths < 2) stats_fault(&a, ARG_FEW_PATHS, nullptr, nullptr);
    const char *usage = tr(stats_usage_de, stats_usage_en);
    if (a.help) {
        fputs(usage, stdout);
        return 0;
    }
    if (a.fault) {
        stats_print_fault(&a);
        fputc('\n', stderr);
        fputs(usage, stderr);
        return -1;
    }
    return 1;
}

// --- loading, and the messages of the loaders ---

// The loaders and the tape copy print their progress on standard output.
// While they work it goes into a temporary file instead, and to standard
// error only when they fail: the report stays alone on standard output.
struct StatsHidden {
    FILE *file;
    int saved; // standard output while it is hidden
};

static StatsHidden stats_hide(void) {
    StatsHidden h = {tmpfile(), -1};
    fflush(stdout);
    h.saved = dup(1);
    if (h.saved >= 0) dup2(h.file ? fileno(h.file) : 2, 1);
    return h;
}

static void stats_unhide(StatsHidden h, int show) {
    fflush(stdout);
    if (h.saved >= 0) {
        dup2(h.saved, 1);
        close(h.saved);
    }
    if (!h.file) return;
    if (show) {
        rewind(h.file);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, h.file)) > 0) fwrite(buf, 1, n, stderr);
    }
    fclose(h.file);
}

static int stats_load(void) {
    if (!stack_init(&tape_left)) return 0;
    if (!stack_init(&tape_right)) {
        stack_destroy(&tape_left);
        return 0;
    }
    rule_list_init();
    StatsHidden h = stats_hide();
    int ok = load_tape(tape_path) && load_function(function_path);
    stats_unhide(h, !ok);
    if (!ok) release_all();
    return ok ? 1 : -1;
}

// --- Ctrl-C and the progress line ---

static volatile sig_atomic_t stats_interrupted = 0; // a Ctrl-C asks the run to stop
static volatile sig_atomic_t stats_running = 0;     // the machine is running
static volatile sig_atomic_t stats_line_shown = 0;  // a progress line stands on the terminal

static void stats_clear_line(void) {
    if (!stats_line_shown) return;
    stats_line_shown = 0;
    if (write(2, "\r\033[K", 4) < 0) {}
}

// The first Ctrl-C of a run stops it at the next check; a second one, or one
// while no machine runs, ends the program at once, as the signal does.
static void stats_on_sigint(int sig) {
    if (stats_running && !stats_interrupted) {
        stats_interrupted = 1;
        return;
    }
    stats_clear_line();
    signal(sig, SIG_DFL);
    raise(sig); // blocked in the handler, delivered on return
}

static void stats_catch_sigint(void) {
    struct sigaction old;
    if (sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return; // nohup & co.
    struct sigaction sa = {};
    sa.sa_handler = stats_on_sigint;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
}

static double stats_clock(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

struct StatsProgress {
    int on;
    double start;     // the run's start on stats_clock
    double next_draw; // seconds into the run
    int width;        // of the terminal
};

static StatsProgress stats_progress;

double stats_draw_every = 0.25;

// v with thousands separated in the user's language, into buf.
static const char *stats_grouped(char *buf, size_t size, int64_t v) {
    char digits[32];
    uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    int n = snprintf(digits, sizeof digits, "%llu", (unsigned long long)u);
    char sep = options.opt_german ? '.' : ',';
    size_t o = 0;
    if (v < 0 && o + 1 < size) buf[o++] = '-';
    for (int i = 0; i < n && o + 2 < size; i++) {
        if (i > 0 && (n - i) % 3 == 0) buf[o++] = sep;
        buf[o++] = digits[i];
    }
    buf[o] = '\0';
    return buf;
}

static uint64_t stats_rate(uint64_t steps, double seconds) {
    return seconds > 0 ? (uint64_t)((double)steps / seconds + 0.5) : 0;
}

static void stats_draw(const RunStats *st, double t) {
    char steps[32], rate[32], cells[32], line[256];
    long s = (long)t;
    int n =
        snprintf(line, sizeof line, "\r%s %s | %s %s | %s %s | %ld:%02ld:%02ld",
                 tr("Schritte", "steps"), stats_grouped(steps, sizeof steps, (int64_t)st->steps),
                 stats_grouped(rate, sizeof rate, (int64_t)stats_rate(st->steps, t)),
                 tr("Schritte/s", "steps/s"),
                 stats_grouped(cells, sizeof cells, st->rightmost - st->leftmost + 1),
                 tr("Zellen", "cells"), s / 3600, s / 60 % 60, s % 60);
    if (n > stats_progress.width) n = stats_progress.width; // a wrapped line is not redrawn
    fwrite(line, 1, (size_t)n, stderr);
    fputs("\033[K", stderr);
    stats_line_shown = 1;
}

// Called by the loop every STATS_TICK steps: 0 stops the run.
static int stats_tick(RunStats *st) {
    if (stats_interrupted) return 0;
    if (stats_progress.on) {
        double t = stats_clock() - stats_progress.start;
        if (t >= stats_progress.next_draw) {
            stats_draw(st, t);
            stats_progress.next_draw = t + stats_draw_every;
        }
    }
    return 1;
}

static void stats_progress_open(void) {
    stats_progress = StatsProgress{};
    stats_progress.on = !stats_options.quiet && isatty(2);
    stats_progress.next_draw = stats_draw_every;
    struct winsize ws;
    int cols = ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    stats_progress.width = cols; // the leading '\r' takes no column
}

// --- the run ---

enum : uint64_t { STATS_TICK = 1u << 16 };

template <int LINEAR, int LIMIT> struct StatsLoop {
    static constexpr int linear = LINEAR, single_step = 0, poll_keys = 0, count_steps = 1,
                         step_limit = LIMIT;
    static constexpr uint64_t hook_every = STATS_TICK;
    static int hook(RunStats *st) { return stats_tick(st); }
};

// The steps of the diagram, each one recorded.
template <int LINEAR> struct StatsDiagramLoop {
    static constexpr int linear = LINEAR, single_step = 0, poll_keys = 0, count_steps = 1,
                         step_limit = 1;
    static constexpr uint64_t hook_every = 1;
    static int hook(RunStats *st) {
        stats_diagram_step(st);
        return st->steps % STATS_TICK ? !stats_interrupted : stats_tick(st);
    }
};

// The copies of the loop, by [linear][limit]; the diagram's by [linear]. Called
// through the tables, each copy stays a function of its own, which the
// compiler optimises on its own.
typedef int (*StatsLoopFn)(RunStats *st);
static const StatsLoopFn stats_loops[2][2] = {
    {machine_loop<StatsLoop<0, 0>>, machine_loop<StatsLoop<0, 1>>},
    {machine_loop<StatsLoop<1, 0>>, machine_loop<StatsLoop<1, 1>>}};
static const StatsLoopFn stats_diagram_loops[2] = {machine_loop<StatsDiagramLoop<0>>,
                                                   machine_loop<StatsDiagramLoop<1>>};

// The first steps with their record, then the rest of the run.
static int stats_run(RunStats *st) {
    int end = END_NONE;
    *st = RunStats{0, 0, 0, 0, -1, INITIAL_STATE, 0, 0}; // a run that ends at its start has no cell
    int started = machine_start(st, &end);
    if (stats_options.diagram) stats_diagram_start(st);
    stats_progress.start = stats_clock(); // the steps are timed, their preparation is not
    if (!started) return end;
    uint64_t limit = stats_options.limit ? stats_options.max_steps : UINT64_MAX;
    if (stats_options.diagram) {
        st->max_steps = stats_options.diagram_steps < limit ? stats_options.diagram_steps : limit;
        end = stats_diagram_loops[options.opt_linear](st);
        stats_diagram_step(st); // the step that ended the run
        if (end != END_STEP_LIMIT || st->steps >= limit) return end;
    }
    st->max_steps = limit;
    return stats_loops[options.opt_linear][stats_options.limit](st);
}

// --- the report ---

struct StatsResult {
    int end;
    RunStats st;
    int on_cell;          // a cell is under the head
    unsigned char symbol; // the symbol under the head, or the blank
    uint64_t non_blank;
    double seconds;
    int pictured; // the diagram was written
    StatsPicture pic;
};

// The state the report gives: the code of a termination, else the state the
// loop left (after END_EMPTY_SET the state that found no rule).
static int32_t stats_state(const StatsResult *r) {
    if (machine_end_is_code(r->end) && r->end != END_EMPTY_SET) return machine_end_code(r->end);
    return r->st.state;
}

static const char *stats_ending_key(int end) {
    switch (end) {
    case END_FINAL:
        return "final";
    case END_EMPTY_SET:
        return "empty_set";
    case END_TAPE_LIMIT:
        return "tape_limit";
    case END_OUT_OF_MEMORY:
        return "out_of_memory";
    case END_STEP_LIMIT:
        return "step_limit";
    }
    return "interrupted";
}

static const char *stats_ending_text(int end) {
    switch (end) {
    case END_FINAL:
        return tr("Endezustand", "final state");
    case END_EMPTY_SET:
        return tr("leere Menge", "empty set");
    case END_TAPE_LIMIT:
        return tr("Bandgrenze", "tape limit");
    case END_OUT_OF_MEMORY:
        return tr("nicht genuegend Speicher", "out of memory");
    case END_STEP_LIMIT:
        return tr("Schrittgrenze", "step limit");
    }
    return tr("abgebrochen", "interrupted");
}

static void stats_report_json(const StatsResult *r) {
    const RunStats *st = &r->st;
    printf("{\"ending\": \"%s\", \"steps\": %llu, \"state\": %d, \"symbol\": %d, \"head\": %lld, "
           "\"leftmost\": %lld, \"rightmost\": %lld, \"cells\": %lld, \"non_blank\": %llu, "
           "\"seconds\": %.6f, \"steps_per_second\": %llu}\n",
           stats_ending_key(r->end), (unsigned long long)st->steps, (int)stats_state(r),
           (int)r->symbol, (long long)st->head, (long long)st->leftmost, (long long)st->rightmost,
           (long long)(st->rightmost - st->leftmost + 1), (unsigned long long)r->non_blank,
           r->seconds, (unsigned long long)stats_rate(st->steps, r->seconds));
}

// The diagram's line, in the report or, beside a JSON report, on standard error.
static void stats_report_picture(FILE *out, const StatsPicture *pic) {
    char rows[32], cols[32], all[32], first[32], last[32];
    stats_grouped(rows, sizeof rows, (int64_t)pic->rows);
    stats_grouped(cols, sizeof cols, pic->last - pic->first + 1);
    fprintf(out, "%s%s, %s %s, ", tr("Diagramm:  ", "Diagram:   "), stats_options.diagram, rows,
            tr("Zeilen", "rows"));
    if (!pic->cut) {
        fprintf(out, "%s %s\n", cols, tr("Spalten", "columns"));
        return;
    }
    fprintf(out,
            tr("%s von %s Spalten: die vom Kopf besuchten Zellen, %s bis %s\n",
               "%s of %s columns: the cells the head visited, %s to %s\n"),
            cols, stats_grouped(all, sizeof all, pic->rightmost - pic->leftmost + 1),
            stats_grouped(first, sizeof first, pic->first),
            stats_grouped(last, sizeof last, pic->last));
}

static void stats_report_text(const StatsResult *r) {
    const RunStats *st = &r->st;
    char a[32], b[32], c[32], d[32];
    printf("%s%s\n", tr("Ende:      ", "Ending:    "), stats_ending_text(r->end));
    printf("%s%s\n", tr("Schritte:  ", "Steps:     "),
           stats_grouped(a, sizeof a, (int64_t)st->steps));
    printf("%s%d\n", tr("Zustand:   ", "State:     "), (int)stats_state(r));
    if (r->symbol > ' ' && r->symbol < 127)
        printf("Symbol:    '%c' (%d)", r->symbol, r->symbol);
    else
        printf("Symbol:    #%d", r->symbol);
    puts(r->on_cell ? "" : tr(", keine Zelle unter dem Kopf", ", no cell under the head"));
    printf("%s%s%s\n", tr("Kopf:      Zelle ", "Head:      cell "),
           stats_grouped(a, sizeof a, st->head),
           st->head > st->rightmost && st->rightmost >= st->leftmost
               ? tr(", hinter dem rechten Ende", ", past the right end")
               : "");
    if (st->rightmost < st->leftmost)
        puts(tr("Band:      keine Zellen", "Tape:      no cells"));
    else
        printf(tr("Band:      Zellen %s bis %s, %s Zellen, %s nicht leer\n",
                  "Tape:      cells %s to %s, %s cells, %s not blank\n"),
               stats_grouped(a, sizeof a, st->leftmost), stats_grouped(b, sizeof b, st->rightmost),
               stats_grouped(c, sizeof c, st->rightmost - st->leftmost + 1),
               stats_grouped(d, sizeof d, (int64_t)r->non_blank));
    if (r->pictured) stats_report_picture(stdout, &r->pic);
    char secs[32];
    snprintf(secs, sizeof secs, "%.3f", r->seconds);
    if (options.opt_german) *strchr(secs, '.') = ',';
    printf("%s%s s, %s %s\n", tr("Zeit:      ", "Time:      "), secs,
           stats_grouped(a, sizeof a, (int64_t)stats_rate(st->steps, r->seconds)),
           tr("Schritte/s", "steps/s"));
}

// --- the program ---

// What the tape holds at the end, before the tape copy takes it apart.
static void stats_measure(StatsResult *r) {
    r->on_cell = !stack_empty(&tape_right);
    r->symbol = (unsigned char)(r->on_cell ? stack_top(&tape_right) : BLANK_SYMBOL);
    r->non_blank = (uint64_t)(tape_cell_count() - tape_symbol_count(BLANK_SYMBOL));
}

// The diagram, if asked for; 0 when it cannot be written.
static int stats_picture(StatsResult *r) {
    if (!stats_options.diagram) return 1;
    if (!stats_diagram_layout(&r->pic)) {
        stats_error("das Band hat keine Zellen, kein Diagramm:",
                    "the tape has no cells, no diagram:", stats_options.diagram, nullptr);
        return 0;
    }
    r->pictured = stats_diagram_write(stats_options.diagram, &r->pic);
    if (r->pictured && r->pic.cut && stats_options.json) stats_report_picture(stderr, &r->pic);
    return r->pictured;
}

static int stats_copy(void) {
    if (!stats_options.copy) return 1;
    StatsHidden h = stats_hide();
    int ok = save_tape(stats_options.copy);
    stats_unhide(h, !ok);
    return ok;
}

int stats_main(int argc, char **argv) {
    proc_fix_std_fds();
    proc_ignore_sigpipe();
    int args = stats_args_read(argc, argv);
    if (args <= 0) return args == 0 ? 0 : 2;
    mem_budget_init();
    if (stats_options.diagram && !stats_diagram_open(stats_options.diagram_steps)) return 1;
    int loaded = stats_load();
    if (loaded <= 0) {
        if (loaded == 0)
            stats_error("kein Speicher fuer das Band", "no memory for the tape", nullptr, nullptr);
        stats_diagram_close();
        return 1;
    }
    StatsResult r = {};
    stats_progress_open();
    stats_catch_sigint();
    stats_running = 1;
    r.end = stats_run(&r.st);
    index_free(); // the run's, built by machine_start
    r.seconds = stats_clock() - stats_progress.start;
    stats_running = 0;
    stats_clear_line();
    stats_measure(&r);
    int ok = stats_copy();
    ok &= stats_picture(&r);
    stats_diagram_close();
    if (stats_options.json)
        stats_report_json(&r);
    else
        stats_report_text(&r);
    release_all();
    fflush(stdout);
    return !ok ? 1 : r.end == END_STOPPED ? 130 : 0;
}
