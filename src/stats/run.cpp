// dorvex-stats' run: the loads with their messages kept off the report, the
// run through the execution loop with a step counter, the progress line and
// Ctrl-C, and the program's flow from the command line to the report.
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
#include "rules/textform.h"
#include "stats/stats.h"
#include "tape/tape.h"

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

// A machine in the text form as the function; 0 after its message.
static int stats_load_text(const char *text) {
    TextformShape shape;
    TextformError err;
    if (textform_read(text, stats_options.undefined, &shape, &err)) return 1;
    textform_print_error(stderr, "dorvex-stats", text, &err);
    return 0;
}

static int stats_load(void) {
    if (!stack_init(&tape_left)) return 0;
    if (!stack_init(&tape_right)) {
        stack_destroy(&tape_left);
        return 0;
    }
    rule_list_init();
    StatsHidden h = stats_hide();
    int ok = load_tape(tape_path), shown = !ok;
    if (ok && textform_is_argument(function_path)) {
        ok = stats_load_text(function_path); // its message is on standard error already
    } else if (ok) {
        ok = load_function(function_path);
        shown = !ok;
    }
    stats_unhide(h, shown);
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

double stats_clock(void) {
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

void stats_draw_line(const char *steps, const char *rate, const char *rate_unit,
                     const char *cells) {
    char line[512];
    long s = (long)(stats_clock() - stats_progress.start);
    int n = snprintf(line, sizeof line, "\r%s %s | %s %s | %s %s | %ld:%02ld:%02ld",
                     stats_tr("Schritte", "steps"), steps, rate, rate_unit, cells,
                     stats_tr("Zellen", "cells"), s / 3600, s / 60 % 60, s % 60);
    if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
    if (n > stats_progress.width) n = stats_progress.width; // a wrapped line is not redrawn
    fwrite(line, 1, (size_t)n, stderr);
    fputs("\033[K", stderr);
    stats_line_shown = 1;
}

static void stats_draw(const RunStats *st, double t) {
    char steps[32], rate[32], cells[32];
    stats_draw_line(stats_grouped(steps, sizeof steps, (int64_t)st->steps),
                    stats_grouped(rate, sizeof rate, (int64_t)stats_rate(st->steps, t)),
                    stats_tr("Schritte/s", "steps/s"),
                    stats_grouped(cells, sizeof cells, st->rightmost - st->leftmost + 1));
}

int stats_stop_asked(void) { return stats_interrupted; }

int stats_progress_due(double *t) {
    if (!stats_progress.on) return 0;
    *t = stats_clock() - stats_progress.start;
    if (*t < stats_progress.next_draw) return 0;
    stats_progress.next_draw = *t + stats_draw_every;
    return 1;
}

// Called by the loop every STATS_TICK steps: 0 stops the run.
static int stats_tick(RunStats *st) {
    if (stats_interrupted) return 0;
    double t;
    if (stats_progress_due(&t)) stats_draw(st, t);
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

// The start of a run and the diagram's steps: END_NONE when the run is to go
// on from there.
int stats_run_first(RunStats *st) {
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
    return END_NONE;
}

// The first steps with their record, then the rest of the run.
int stats_run(RunStats *st) {
    int end = stats_run_first(st);
    if (end != END_NONE) return end;
    st->max_steps = stats_options.limit ? stats_options.max_steps : UINT64_MAX;
    return stats_loops[options.opt_linear][stats_options.limit](st);
}

// --- the program ---

// What the tape holds at the end, before the tape copy takes it apart.
void stats_measure(StatsResult *r) {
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

// The tape copy by save, its messages kept off the report.
int stats_copy_by(int (*save)(const char *path)) {
    if (!stats_options.copy) return 1;
    StatsHidden h = stats_hide();
    int ok = save(stats_options.copy);
    stats_unhide(h, !ok);
    return ok;
}

static int stats_copy(void) { return stats_copy_by(save_tape); }

int stats_main(int argc, char **argv) {
    proc_fix_std_fds();
    proc_ignore_sigpipe();
    int args = stats_args_read(argc, argv);
    if (args <= 0) return args == 0 ? 0 : 2;
    mem_budget_init();
    if (stats_options.batch) return stats_batch();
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
    if (stats_options.fast)
        stats_run_fast(&r);
    else
        r.end = stats_run(&r.st);
    index_free(); // the run's, built by machine_start
    r.seconds = stats_clock() - stats_progress.start;
    stats_running = 0;
    stats_clear_line();
    if (!r.big.on) stats_measure(&r);
    int ok = r.big.on ? stats_copy_fast() : stats_copy();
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
