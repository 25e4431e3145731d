// dorvex-stats --fast: the run through the accelerated engine. The
// diagram's steps come first through the loop; the engine takes the run
// from there, a few milliseconds at a time, between which the progress line
// is drawn and Ctrl-C is heard.
#include "driver/options.h"
#include "fast/fast.h"
#include "stats/stats.h"

const int stats_has_fast = 1;
int stats_fast_seam = 0;

static void stats_fast_line(double t) {
    std::string steps, cells;
    uint64_t macro;
    fast_progress(&steps, &macro, &cells);
    char rate[32];
    stats_grouped(rate, sizeof rate, t > 0 ? (int64_t)((double)macro / t + 0.5) : 0);
    stats_draw_line(t, stats_grouped_text(steps).c_str(), rate,
                    stats_tr("Makroschritte/s", "macro steps/s"),
                    stats_grouped_text(cells).c_str());
}

static void stats_fast_take(StatsResult *r) {
    fast_figures(&r->big);
    r->end = r->big.end == END_RUNAWAY ? STATS_END_RUNAWAY : r->big.end;
    r->on_cell = r->big.on_cell;
    r->symbol = r->big.symbol;
}

void stats_run_fast(StatsResult *r) {
    r->end = stats_run_first(&r->st);
    if (r->end != END_NONE) return; // the report of the loop
    FastOptions o = {options.opt_linear, stats_options.block,  stats_options.max_steps_text,
                     stats_fast_seam,    stats_limited_loop(), stats_stretch_loop()};
    if (!fast_start(&o, &r->st)) return;
    int end;
    while ((end = fast_go()) == END_NONE) {
        if (stats_run_stop_asked()) break;
        double t;
        if (stats_progress_due(&t)) stats_fast_line(t);
    }
    stats_fast_take(r);
}

int stats_copy_fast(void) {
    int ok = stats_copy_by(fast_save_tape);
    fast_end();
    return ok;
}

void stats_fast_release(void) { fast_end(); }
