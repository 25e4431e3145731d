// dorvex-stats' run: the loads with their messages kept off the report, the
// run through the execution loop with a step counter, the progress line and
// Ctrl-C, and the program's flow from the command line to the report.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
// While they work it goes into memory instead (so that a full /tmp cannot
// swallow it), and to standard error only when they fail: the report stays
// alone on standard output. The descriptor itself is left alone, so that a
// tape copy to /dev/stdout reaches it.
struct StatsHidden {
    FILE *stream; // standard output while it is hidden
    FILE *memory;
    char *text; // the memory stream's, where it keeps them
    size_t len;
};

static StatsHidden stats_hidden;

static void stats_hide(void) {
    StatsHidden *h = &stats_hidden;
    fflush(stdout);
    h->stream = stdout;
    h->memory = open_memstream(&h->text, &h->len);
    stdout = h->memory ? h->memory : stderr;
}

static void stats_unhide(int show) {
    StatsHidden *h = &stats_hidden;
    stdout = h->stream;
    if (!h->memory) return;
    fclose(h->memory);
    if (show) fwrite(h->text, 1, h->len, stderr);
    free(h->text);
    *h = StatsHidden{};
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
    stats_hide();
    int ok = load_tape(tape_path), shown = !ok;
    TextformError missed;
    if (ok && textform_is_argument(function_path)) {
        ok = stats_load_text(function_path); // its message is on standard error already
    } else if (ok && textform_missed(function_path, &missed)) {
        textform_print_error(stderr, "dorvex-stats", function_path, &missed);
        ok = 0;
    } else if (ok) {
        ok = load_function(function_path);
        shown = !ok;
    }
    stats_unhide(shown);
    if (!ok) release_all();
    return ok ? 1 : -1;
}

// --- Ctrl-C and the progress line ---

static volatile sig_atomic_t stats_interrupted = 0; // a Ctrl-C came: the run or the picture stops
static volatile sig_atomic_t stats_line_shown = 0;  // a progress line stands on the terminal

// The run has ended, and whether a Ctrl-C had stopped it by then.
static int stats_run_ended = 0, stats_stopped_in_run = 0;

static void stats_clear_line(void) {
    if (!stats_line_shown) return;
    stats_line_shown = 0;
    if (write(2, "\r\033[K", 4) < 0) {}
}

// The first Ctrl-C stops the run at the next check, or, after the run, the
// picture; the copy and the report still come. A second one ends the
// program at once, as the signal does.
static void stats_on_sigint(int sig) {
    if (!stats_interrupted) {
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
    sa.sa_flags = SA_RESTART; // a copy into a pipe goes on writing
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
}

void stats_progress_clear(void) { stats_clear_line(); }

int stats_stop_asked(void) { return stats_run_ended && stats_interrupted && !stats_stopped_in_run; }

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

int stats_in_front(void) { return tcgetpgrp(2) == getpgrp(); }

void stats_draw_line(double t, const char *steps, const char *rate, const char *rate_unit,
                     const char *cells) {
    if (!stats_in_front()) return;
    char line[512];
    long s = (long)t;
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
    stats_draw_line(t, stats_grouped(steps, sizeof steps, (int64_t)st->steps),
                    stats_grouped(rate, sizeof rate, (int64_t)stats_rate(st->steps, t)),
                    stats_tr("Schritte/s", "steps/s"),
                    stats_grouped(cells, sizeof cells, st->rightmost - st->leftmost + 1));
}

int stats_run_stop_asked(void) { return stats_interrupted; }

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

// The accelerated engine's stretches of the loop end where its own line is
// due, so that the line is the engine's (macro steps) while the loop runs too.
static int stats_stretch_tick(RunStats *st) {
    if (stats_interrupted || st->steps >= st->max_steps) return 0;
    return !stats_progress.on || stats_clock() - stats_progress.start < stats_progress.next_draw;
}

int stats_picture_tick(uint64_t row, uint64_t rows) {
    if (stats_stop_asked()) return 0;
    if (!stats_progress.on) return 1;
    double t = stats_clock() - stats_progress.start;
    if (t < stats_progress.next_draw) return 1;
    stats_progress.next_draw = t + stats_draw_every;
    if (!stats_in_front()) return 1;
    char done[32], all[32], line[128];
    int n = snprintf(line, sizeof line,
                     stats_tr("\rDiagramm: Zeile %s von %s", "\rdiagram: row %s of %s"),
                     stats_grouped(done, sizeof done, (int64_t)row),
                     stats_grouped(all, sizeof all, (int64_t)rows));
    if (n > stats_progress.width) n = stats_progress.width;
    fwrite(line, 1, (size_t)n, stderr);
    fputs("\033[K", stderr);
    stats_line_shown = 1;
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
    static constexpr int track_frontier = 0;
    static constexpr int linear = LINEAR, single_step = 0, poll_keys = 0, count_steps = 1,
                         step_limit = LIMIT;
    static constexpr uint64_t hook_every = STATS_TICK;
    static int hook(RunStats *st) { return stats_tick(st); }
};

// The accelerated engine's stretches of the loop: to the first tick past
// RunStats::max_steps; TRACK keeps the stretch of steps onto new cells,
// where a runaway can be (no step limit, no linear bounded tape).
template <int LINEAR, int TRACK> struct StatsStretchLoop {
    static constexpr int track_frontier = TRACK;
    static constexpr int linear = LINEAR, single_step = 0, poll_keys = 0, count_steps = 1,
                         step_limit = 0;
    static constexpr uint64_t hook_every = STATS_TICK;
    static int hook(RunStats *st) { return stats_stretch_tick(st); }
};

// The steps of the diagram, each one recorded.
template <int LINEAR> struct StatsDiagramLoop {
    static constexpr int track_frontier = 0;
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
static const StatsLoopFn stats_loops[2][2] = {
    {machine_loop<StatsLoop<0, 0>>, machine_loop<StatsLoop<0, 1>>},
    {machine_loop<StatsLoop<1, 0>>, machine_loop<StatsLoop<1, 1>>}};
static const StatsLoopFn stats_diagram_loops[2] = {machine_loop<StatsDiagramLoop<0>>,
                                                   machine_loop<StatsDiagramLoop<1>>};

static const StatsLoopFn stats_stretch_loops[3] = {machine_loop<StatsStretchLoop<0, 0>>,
                                                   machine_loop<StatsStretchLoop<0, 1>>,
                                                   machine_loop<StatsStretchLoop<1, 0>>};

StatsLoopFn stats_limited_loop(void) { return stats_loops[options.opt_linear][1]; }

StatsLoopFn stats_stretch_loop(void) {
    return stats_stretch_loops[options.opt_linear ? 2 : !stats_options.limit];
}

static void stats_picture_early(void);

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
        stats_picture_early();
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

// The picture written while the run went on, and whether that went well.
static StatsResult stats_early;
static int stats_early_done = 0, stats_early_ok = 1;

// The diagram, if asked for; 0 when it cannot be written.
static int stats_picture(StatsResult *r) {
    if (!stats_options.diagram) return 1;
    if (stats_early_done) {
        r->pic = stats_early.pic;
        r->pictured = stats_early.pictured;
        return stats_early_ok;
    }
    const char *path = stats_options.diagram;
    if (!stats_diagram_layout(&r->pic)) {
        stats_error("das Band hat keine Zellen, kein Diagramm:",
                    "the tape has no cells, no diagram:", path, nullptr);
        return 0;
    }
    if (stats_stop_asked()) { // Ctrl-C during the copy
        stats_error("abgebrochen, kein Diagramm:", "interrupted, no diagram:", path, nullptr);
        return 1;
    }
    stats_progress.next_draw = stats_clock() - stats_progress.start + stats_draw_every;
    r->pictured = stats_diagram_write(path, &r->pic);
    stats_clear_line();
    if (r->pictured && r->pic.cut && stats_options.json) stats_report_picture(stderr, &r->pic);
    return r->pictured || stats_stop_asked();
}

// A run that goes on after the diagram's steps, which may be for years,
// gets its picture at once (into a new or regular file); on a terminal the user learns that the
// picture is there and how to end the run. The time it takes is not the run's.
static void stats_picture_early(void) {
    struct stat st; // a FIFO's open waits for a reader: the run need not
    if (stat(stats_options.diagram, &st) == 0 && !S_ISREG(st.st_mode)) return;
    double t0 = stats_clock();
    stats_early_ok = stats_picture(&stats_early);
    stats_early_done = 1;
    if (stats_early.pictured && isatty(2)) {
        char name[3 * PATH_MAX], steps[32];
        stats_grouped(steps, sizeof steps, (int64_t)stats_early.pic.last_step);
        fprintf(stderr,
                stats_tr("dorvex-stats: das Diagramm %s ist geschrieben (%s Schritte); der Lauf "
                         "geht weiter: Strg-C beendet ihn mit dem Bericht\n",
                         "dorvex-stats: the diagram %s is written (%s steps); the run goes on: "
                         "Ctrl-C ends it with the report\n"),
                stats_visible(name, sizeof name, stats_options.diagram), steps);
    }
    stats_progress.start += stats_clock() - t0;
}

// The tape copy by save, its messages kept off the report.
int stats_copy_by(int (*save)(const char *path)) {
    if (!stats_options.copy) return 1;
    stats_hide();
    save_keep_path = function_path; // a typo, never meant: the rules overwritten by the tape
    int ok = save(stats_options.copy);
    save_keep_path = nullptr;
    stats_unhide(!ok);
    return ok;
}

// Standard output flushed and closed, as the report's last act: a full disk
// or a closed pipe is a failure like any other.
static int stats_close_stdout(void) {
    int ok = fflush(stdout) == 0 && !ferror(stdout);
    ok = fclose(stdout) == 0 && ok;
    if (!ok)
        stats_error("kann den Bericht nicht schreiben", "can not write the report", nullptr,
                    strerror(errno));
    return ok;
}

static int stats_copy(void) { return stats_copy_by(save_tape); }

int stats_main(int argc, char **argv) {
    proc_fix_std_fds();
    proc_ignore_sigpipe();
    int args = stats_args_read(argc, argv);
    if (args <= 0) {
        int ok = stats_close_stdout();
        return args < 0 ? 2 : ok ? 0 : 1;
    }
    mem_budget_init();
    if (stats_options.batch) {
        int status = stats_batch();
        return stats_close_stdout() || status == 130 ? status : 1;
    }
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
    if (stats_options.fast)
        stats_run_fast(&r);
    else
        r.end = stats_run(&r.st);
    index_free(); // the run's, built by machine_start
    r.seconds = stats_clock() - stats_progress.start;
    stats_run_ended = 1;
    stats_stopped_in_run = stats_interrupted;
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
    ok &= stats_close_stdout();
    return !ok ? 1 : stats_interrupted ? 130 : 0;
}
