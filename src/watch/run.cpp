// The run of dorvex-watch, on dorvex's loop. Two copies of it: the recorded
// one calls a hook after every step, which writes the step's undo record
// into a ring and checks the breakpoints; the fast one, for full speed,
// calls its hook only every so many steps and keeps no record, as a record
// per step would halve its speed. What the fast copy leaves out is taken
// again when it is needed: from the latest copy of the tape (a snapshot,
// taken now and then at full speed) the machine runs once more to where it
// stands, recording the last steps. The machine is deterministic, so the
// second run is the first one.
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "companion/companion.h"
#include "driver/options.h"
#include "machine/loop.h"
#include "tape/tape.h"
#include "watch.h"

WatchRun watch_run;
std::vector<int32_t> watch_break_states, watch_break_in_states;
bool watch_break_symbols[256];
volatile int watch_signalled = 0;

// The machine before the step the recording hook is told about.
struct WatchBefore {
    int64_t head, leftmost, rightmost;
    int32_t state;
    char symbol;
};

// The whole machine at one step, to run again from.
struct WatchSnap {
    RunStats st;
    std::vector<char> cells; // leftmost first
};

static WatchBefore watch_before;
static int watch_any_break;   // a breakpoint is set
static int watch_breaking;    // this stretch stops at breakpoints
static double watch_deadline; // ... and at this time, if not 0
static int watch_stop_why;    // why the hook stopped the loop
static int watch_snapping;    // the fast copy takes snapshots (not while it runs again)

// Snapshot 0 is the tape at step 0; 1 and 2 the two latest of full speed.
static WatchSnap watch_snaps[3];
static int watch_snap_count;
static uint64_t watch_snap_next; // the step of the next snapshot at full speed

enum : uint64_t { WATCH_UNDO_MASK = WATCH_UNDO_STEPS - 1, WATCH_CLOCK_EVERY = 1u << 14 };

void watch_breaks_changed(void) {
    std::sort(watch_break_states.begin(), watch_break_states.end());
    watch_break_states.erase(std::unique(watch_break_states.begin(), watch_break_states.end()),
                             watch_break_states.end());
    std::sort(watch_break_in_states.begin(), watch_break_in_states.end());
    watch_break_in_states.erase(
        std::unique(watch_break_in_states.begin(), watch_break_in_states.end()),
        watch_break_in_states.end());
    watch_any_break = !watch_break_states.empty() || !watch_break_in_states.empty() ||
                      std::find(watch_break_symbols, watch_break_symbols + 256, true) !=
                          watch_break_symbols + 256;
}

int watch_breaks_set(void) { return watch_any_break; }

void watch_breaks_clear(void) {
    watch_break_states.clear();
    watch_break_in_states.clear();
    std::fill(watch_break_symbols, watch_break_symbols + 256, false);
    watch_breaks_changed();
}

static WatchBefore watch_before_of(const RunStats *st, char symbol) {
    return WatchBefore{st->head, st->leftmost, st->rightmost, st->state, symbol};
}

// The record of the step that took the machine from watch_before to st.
static inline void watch_record(const RunStats *st) {
    const WatchBefore &b = watch_before;
    uint8_t how =
        (uint8_t)((st->head > b.head ? WATCH_RIGHT : 0) | (st->head < b.head ? WATCH_LEFT : 0) |
                  (st->leftmost < b.leftmost ? WATCH_ADD_LEFT : 0) |
                  (st->rightmost > b.rightmost ? WATCH_ADD_RIGHT : 0));
    watch_run.undo[(st->steps - 1) & WATCH_UNDO_MASK] = WatchUndo{b.state, b.symbol, how};
}

// A step from state was into state, the head now on symbol: a state's
// breakpoint fires where the state changes into it, an "in" breakpoint at
// every step in its state, a symbol's where the head stands on it.
static int watch_break_hit(int32_t was, int32_t state, char symbol) {
    return watch_break_symbols[(unsigned char)symbol] ||
           (state != was &&
            std::binary_search(watch_break_states.begin(), watch_break_states.end(), state)) ||
           std::binary_search(watch_break_in_states.begin(), watch_break_in_states.end(), state);
}

// The clock and the signals, now and then: 0 when the stretch is to end.
static int watch_time_left(uint64_t steps) {
    if ((steps & (WATCH_CLOCK_EVERY - 1)) != 0) return 1;
    if (!watch_signalled && (watch_deadline == 0 || comp_clock() < watch_deadline)) return 1;
    watch_stop_why = WATCH_TIME_UP;
    return 0;
}

// After every step of the recorded copy that did not end the run; the
// Stacks are up to date.
static inline int watch_record_hook(RunStats *st) {
    watch_record(st);
    char symbol = tape_at_head(); // the run goes on: a cell is under the head
    int32_t was = watch_before.state;
    watch_before = watch_before_of(st, symbol);
    if (watch_breaking && watch_any_break && watch_break_hit(was, st->state, symbol)) {
        watch_stop_why = WATCH_BREAK;
        return 0;
    }
    return watch_time_left(st->steps);
}

static void watch_snap_take(const RunStats *st);

// Every WATCH_CLOCK_EVERY steps of the fast copy.
static int watch_fast_hook(RunStats *st) {
    if (watch_snapping && st->steps >= watch_snap_next) watch_snap_take(st);
    return watch_time_left(st->steps);
}

template <int LINEAR> struct WatchRecordLoop : CompLoopOptions {
    static constexpr int track_frontier = 0;
    static constexpr int linear = LINEAR, step_limit = 1;
    static constexpr uint64_t hook_every = 1;
    static int hook(RunStats *st) { return watch_record_hook(st); }
};

// Without a limit when no step is aimed at, as dorvex-stats runs: the test
// of the limit each step costs a few per cent.
template <int LINEAR, int LIMIT> struct WatchFastLoop : CompLoopOptions {
    static constexpr int track_frontier = 0;
    static constexpr int linear = LINEAR, step_limit = LIMIT;
    static constexpr uint64_t hook_every = WATCH_CLOCK_EVERY;
    static int hook(RunStats *st) { return watch_fast_hook(st); }
};

typedef int (*WatchLoopFn)(RunStats *st);
static const WatchLoopFn watch_record_loops[2] = {machine_loop<WatchRecordLoop<0>>,
                                                  machine_loop<WatchRecordLoop<1>>};
static const WatchLoopFn watch_fast_loops[2][2] = {
    {machine_loop<WatchFastLoop<0, 0>>, machine_loop<WatchFastLoop<0, 1>>},
    {machine_loop<WatchFastLoop<1, 0>>, machine_loop<WatchFastLoop<1, 1>>}};

// The cell under the head, as the view shows it.
static void watch_see_head(void) {
    watch_run.on_cell = !stack_empty(&tape_right);
    watch_run.symbol = watch_run.on_cell ? stack_top(&tape_right) : current.symbol;
}

// --- snapshots ---

static void watch_snap_fill(WatchSnap *s, const RunStats *st) {
    s->st = *st;
    s->cells.resize((size_t)(st->rightmost - st->leftmost + 1));
    size_t left = (size_t)(st->head - st->leftmost), i = left;
    for (TapeWalk w = tape_walk(TAPE_LEFT); tape_walk_more(&w);) s->cells[--i] = tape_walk_next(&w);
    i = left;
    for (TapeWalk w = tape_walk(TAPE_RIGHT); tape_walk_more(&w);)
        s->cells[i++] = tape_walk_next(&w);
    // A copy of the tape costs about what this many steps cost: they pay for it.
    uint64_t every = 64 * (uint64_t)s->cells.size();
    watch_snap_next = st->steps + std::max(every, 4 * (uint64_t)WATCH_UNDO_STEPS);
}

static void watch_snap_take(const RunStats *st) {
    if (watch_snap_count == 3) { // the older of the two goes
        std::swap(watch_snaps[1], watch_snaps[2]);
        watch_snap_count = 2;
    }
    watch_snap_fill(&watch_snaps[watch_snap_count++], st);
}

// The tape, the state and the counts as they were at the snapshot.
static void watch_snap_restore(const WatchSnap *s) {
    while (!stack_empty(&tape_left)) stack_pop(&tape_left);
    while (!stack_empty(&tape_right)) stack_pop(&tape_right);
    size_t left = (size_t)(s->st.head - s->st.leftmost);
    for (size_t i = 0; i < left; i++) stack_push(&tape_left, s->cells[i]);
    for (size_t i = left; i < s->cells.size(); i++) stack_append(&tape_right, s->cells[i]);
    watch_run.st = s->st;
    current.state = s->st.state;
    watch_see_head();
    current.symbol = watch_run.symbol;
    watch_before = watch_before_of(&watch_run.st, watch_run.symbol);
}

// --- the record ---

// Is the record of step n kept? Each step wrote over the record of the
// step WATCH_UNDO_STEPS before it, and the fast copy wrote none.
static int watch_kept(uint64_t n) {
    const WatchRun &r = watch_run;
    return n > 0 && n > r.lo && n + WATCH_UNDO_STEPS > r.high && !(n > r.gap_lo && n <= r.gap_hi);
}

int watch_can_back(void) { return watch_kept(watch_run.st.steps); }

// The steps from n - rows + 1 to n can be drawn or taken back.
static int watch_missing(uint64_t n, uint64_t rows) {
    uint64_t from = n >= rows ? n - rows + 1 : 1;
    return watch_run.gap_hi > watch_run.gap_lo && from <= watch_run.gap_hi && n > watch_run.gap_lo;
}

static int watch_loop(int fast, uint64_t n, int breaks, double deadline) {
    RunStats *st = &watch_run.st;
    uint64_t before = st->steps;
    st->max_steps = UINT64_MAX - st->steps < n ? UINT64_MAX : st->steps + n;
    watch_breaking = breaks;
    watch_deadline = deadline;
    watch_stop_why = WATCH_DONE;
    int end = fast ? watch_fast_loops[options.opt_linear][n != UINT64_MAX](st)
                   : watch_record_loops[options.opt_linear](st);
    if (!fast && st->steps > before &&
        (end == END_FINAL || end == END_TAPE_LIMIT || end == END_OUT_OF_MEMORY))
        watch_record(st); // the step that ended the run is not hooked
    if (!fast && st->steps > watch_run.high) watch_run.high = st->steps;
    watch_see_head();
    watch_before = watch_before_of(st, watch_run.symbol);
    if (end == END_STEP_LIMIT) return WATCH_DONE;
    if (end == END_STOPPED) return watch_stop_why;
    watch_run.end = end;
    return WATCH_ENDED;
}

// Run again from the latest snapshot that lies the whole record before the
// step the machine stands on, recording the last of the steps.
static void watch_replay(void) {
    uint64_t target = watch_run.st.steps;
    uint64_t from_record = target > WATCH_UNDO_STEPS ? target - WATCH_UNDO_STEPS : 0;
    int k = 0;
    for (int i = 1; i < watch_snap_count; i++) {
        uint64_t at = watch_snaps[i].st.steps;
        if (at <= from_record && at > watch_snaps[k].st.steps) k = i;
    }
    int end = watch_run.end;
    watch_snap_restore(&watch_snaps[k]);
    watch_run.end = END_NONE;
    uint64_t start = watch_snaps[k].st.steps;
    watch_snapping = 0;
    if (from_record > start) watch_loop(1, from_record - start, 0, 0);
    watch_run.high = watch_run.st.steps; // nothing newer is kept
    watch_loop(0, target - watch_run.st.steps, 0, 0);
    watch_snapping = 1;
    watch_run.lo = start;
    watch_run.gap_lo = watch_run.gap_hi = 0;
    watch_run.end = end;
}

uint64_t watch_rewind(uint64_t n) {
    int k = 0;
    for (int i = 1; i < watch_snap_count; i++) {
        uint64_t at = watch_snaps[i].st.steps;
        if (at <= n && at > watch_snaps[k].st.steps) k = i;
    }
    watch_snap_restore(&watch_snaps[k]);
    watch_run.end = END_NONE;
    watch_run.lo = watch_run.high = watch_snaps[k].st.steps; // nothing before or after is kept
    watch_run.gap_lo = watch_run.gap_hi = 0;
    return watch_run.lo;
}

void watch_fill(uint64_t rows) {
    if (watch_missing(watch_run.st.steps, rows)) watch_replay();
}

// --- the interface ---

int watch_open(void) {
    watch_run = WatchRun{};
    watch_run.undo = (WatchUndo *)malloc(sizeof(WatchUndo) * WATCH_UNDO_STEPS);
    if (!watch_run.undo) return 0;
    watch_run.st = RunStats{0, 0, 0, 0, -1, INITIAL_STATE, 0, 0}; // no cell yet
    int end = END_NONE;
    if (!machine_start(&watch_run.st, &end)) watch_run.end = end;
    watch_see_head();
    watch_before = watch_before_of(&watch_run.st, watch_run.symbol);
    watch_breaks_clear();
    watch_snap_count = 0;
    watch_snap_take(&watch_run.st);
    watch_snapping = 1;
    return 1;
}

void watch_close(void) {
    free(watch_run.undo);
    watch_run.undo = nullptr;
    for (WatchSnap &s : watch_snaps) std::vector<char>().swap(s.cells);
}

int watch_forward(uint64_t n, int breaks, double deadline) {
    if (watch_run.end != END_NONE) return WATCH_ENDED;
    if (n == 0) return WATCH_DONE;
    return watch_loop(0, n, breaks, deadline);
}

int watch_forward_fast(uint64_t n, double deadline, uint64_t rows) {
    if (watch_run.end != END_NONE) return WATCH_ENDED;
    uint64_t from = watch_run.st.steps;
    uint64_t fast_n = n == UINT64_MAX ? n : n > rows ? n - rows : 0; // UINT64_MAX: no limit
    int why = fast_n ? watch_loop(1, fast_n, 0, deadline) : WATCH_DONE;
    uint64_t fast_to = watch_run.st.steps;
    if (fast_to > from) { // no record from there to fast_to: one gap with any before
        if (watch_run.gap_hi <= watch_run.gap_lo) watch_run.gap_lo = from;
        watch_run.gap_lo = std::min(watch_run.gap_lo, from);
        watch_run.gap_hi = std::max(watch_run.gap_hi, fast_to);
        watch_run.high = std::max(watch_run.high, fast_to);
    }
    if (why == WATCH_ENDED) return WATCH_ENDED; // the last steps are left to watch_fill
    if (watch_signalled) return WATCH_TIME_UP;
    uint64_t done = watch_run.st.steps - from;
    int tail = watch_loop(0, std::min(rows, n - done), 0, 0); // the rows the screen shows
    return why == WATCH_TIME_UP && tail == WATCH_DONE ? WATCH_TIME_UP : tail;
}

WatchUndo watch_undo_of(uint64_t n) { return watch_run.undo[(n - 1) & WATCH_UNDO_MASK]; }

int watch_undo_kept(uint64_t n) { return watch_kept(n); }

int watch_back(void) {
    RunStats *st = &watch_run.st;
    watch_fill(1);
    if (!watch_can_back()) return 0;
    WatchUndo u = watch_undo_of(st->steps);
    // Nodes given back by the pops are taken again by the pushes: no push fails.
    if (u.how & (WATCH_ADD_LEFT | WATCH_ADD_RIGHT)) stack_pop(&tape_right); // the new blank
    if (u.how & WATCH_RIGHT)
        stack_push(&tape_right, stack_pop(&tape_left));
    else if ((u.how & WATCH_LEFT) && !(u.how & WATCH_ADD_LEFT))
        stack_push(&tape_left, stack_pop(&tape_right));
    tape_set_at_head(u.symbol);
    st->steps--;
    st->head += (u.how & WATCH_LEFT) ? 1 : (u.how & WATCH_RIGHT) ? -1 : 0;
    if (u.how & WATCH_ADD_LEFT) st->leftmost++;
    if (u.how & WATCH_ADD_RIGHT) st->rightmost--;
    st->state = u.state;
    current.state = u.state;
    current.symbol = u.symbol;
    watch_run.end = END_NONE;
    watch_see_head();
    watch_before = watch_before_of(st, u.symbol);
    return 1;
}
