// Memory exhaustion end to end. Through dorvex_seam every allocation of a
// run fails in turn, the first, the second, ... until the run is the one
// without a failure, and each run must take one of the paths that the
// program has for it: the right messages, the status, the tape copy holding
// every cell there was (and under the sanitizers, nothing leaked). In the
// persistent sweep every allocation from the n-th on fails, so that a run
// that ran out of memory goes on to a show and a save that cannot have a
// cell either. A few
// rows keep the exact cell where it matters. Then under a limit of the
// process's address space (or data segment), set by the shell's ulimit just
// before the program starts, the memory budget must run out before the
// system says no, and the same paths must follow.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <set>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "support/sanitizer.h"
#include "support/function_file.h"
#include "support/harness.h"
#include "support/reference_loader.h"
#include "support/run_case.h"

using harness::run;
using namespace run_texts;

namespace {

// The shadow memory of AddressSanitizer needs far more address space than
// any limit that we could set.
#ifdef DORVEX_ASAN
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "address-space limits and AddressSanitizer do not mix"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

// --- every allocation failed in turn, through dorvex_seam ---

// What a run does to the tape, worked out from the rules: the places where
// it takes a new cell (step 0: the blank cell of an empty tape), the trace,
// the end, the final tape and where the head is left.
struct Allocation {
    int step;
    std::string tape;    // the tape when that cell cannot be had
    bool cells_left_out; // cells stand left of the head then: a rewind must move them
};

struct Simulated {
    std::vector<Allocation> cells;
    std::vector<std::string> trace;
    std::string tape;
    size_t head = 0;
    End end = EMPTY_SET;
};

Simulated simulate(const std::vector<Rule> &rules, const std::string &tape, Lang l, Mode m) {
    Simulated s;
    s.tape = tape;
    if (s.tape.empty()) {
        if (m.linear) {
            s.trace.push_back(empty_set_line(l));
            return s;
        }
        s.cells.push_back({0, "", false});
        s.tape = "*";
    }
    int32_t state = 0;
    for (int step = 1; step < 100000; step++) {
        unsigned char c = (unsigned char)s.tape[s.head];
        const Rule *r = nullptr;
        for (const Rule &rule : rules) // the last of the file wins
            if (rule.state == state && rule.symbol == c) r = &rule;
        std::string line = "(" + std::to_string(state) + "," + (char)c + ")->";
        if (!r || r->next_state == STATE_EMPTY_SET) {
            s.trace.push_back(line + empty_set_line(l));
            s.end = EMPTY_SET;
            return s;
        }
        line += r->next_state == STATE_FINAL ? "(SF," : "(" + std::to_string(r->next_state) + ",";
        s.trace.push_back(line + (char)r->write_symbol + "," + r->move + ")\n");
        s.tape[s.head] = (char)r->write_symbol;
        bool off =
            (r->move == 'R' && s.head + 1 == s.tape.size()) || (r->move == 'L' && s.head == 0);
        if (off && m.linear) {
            if (r->move == 'R') s.head++;
            s.end = TAPE_LIMIT;
            return s;
        }
        if (off) s.cells.push_back({step, s.tape, r->move == 'R'});
        if (r->move == 'R') {
            if (off) s.tape += '*';
            s.head++;
        } else if (r->move == 'L') {
            if (off)
                s.tape.insert(0, 1, '*');
            else
                s.head--;
        }
        switch (r->next_state) {
        case STATE_FINAL:
            s.end = FINAL;
            return s;
        case STATE_TAPE_LIMIT:
            s.end = TAPE_LIMIT;
            return s;
        case STATE_OUT_OF_MEMORY:
            s.end = OUT_OF_MEMORY;
            return s;
        }
        state = r->next_state;
    }
    ADD_FAILURE() << "the machine of a sweep does not halt";
    return s;
}

// A machine, its tape and the answers to the two questions.
struct Sweep {
    std::string name;
    Lang lang;
    Mode mode;
    std::string machine, tape;
    bool show_before, show_after;
};

// The ways a run with one failed allocation may go, in the order in which
// the program takes its cells: the phase, and the place within it.
enum Phase { STACKS, LOAD, SHOW_BEFORE, RUN, SHOW_AFTER, SAVE, NO_FAILURE };

struct Path {
    Phase phase;
    size_t at; // the cells shown, or the allocation of the run
    std::string out;
    int status;
    std::optional<std::string> copy;
};

class AllocationSweep {
  public:
    // persistent: every allocation from the failed one on fails as well.
    explicit AllocationSweep(const Sweep &s, bool persistent = false)
        : s_(s), persistent_(persistent) {
        std::string tm = dir_.write("tm", s.machine);
        int element = 0;
        EXPECT_EQ(reference::load(tm.c_str(), rules_, &element), 1) << "the sweep's machine";
        sim_ = simulate(rules_, s.tape, s.lang, s.mode);
        paths_ = paths();
        args_ = {dir_.write("tape", s.tape), tm};
        if (s.lang == DE) args_.push_back("-g");
        if (s.mode.linear) args_.push_back("-l");
        if (s.mode.single) args_.push_back("-e");
        args_.push_back(dir_.file("copy"));
        // The first key answers the first question; the steps take as many
        // as they poll (and wait for), all alike, and the next one answers
        // the second question, wherever the run ended.
        keys_ = std::string(1, s.show_before ? 'y' : 'n') +
                std::string(2 * sim_.trace.size() + 16, s.show_after ? 'y' : 'n');
    }

    size_t elements() const { return rules_.size(); }

    // The run with the n-th allocation of the seam failed (0: none).
    harness::Result run(const char *seam, long n) {
        unlink(dir_.file("copy").c_str());
        harness::Options o;
        o.binary = harness::seam_program;
        o.env = {{seam, std::to_string(n)}};
        if (persistent_) o.env.push_back({"DORVEX_FAIL_PERSIST", "1"});
        return harness::run(args_, keys_, o);
    }

    // The path that r took, or null if none fits.
    const Path *path_of(const harness::Result &r) const {
        bool exists = false;
        std::string copy = harness::read_file(dir_.file("copy"), &exists);
        for (const Path &p : paths_)
            if (r.out == p.out && r.status == p.status && r.err.empty() && r.signal == 0 &&
                exists == p.copy.has_value() && (!exists || copy == *p.copy))
                return &p;
        return nullptr;
    }

    // Every path that a failure must have taken at some n.
    std::set<std::pair<Phase, size_t>> required() const {
        std::set<std::pair<Phase, size_t>> need;
        for (const Path &p : paths_) need.insert({p.phase, p.at});
        return need;
    }

    bool copy_made() const {
        bool exists = false;
        harness::read_file(dir_.file("copy"), &exists);
        return exists;
    }

  private:
    std::string trace(size_t lines) const {
        std::string t;
        for (size_t i = 0; s_.mode.single && i < lines && i < sim_.trace.size(); i++)
            t += sim_.trace[i];
        return t;
    }

    std::vector<Path> paths() const {
        const Lang l = s_.lang;
        const Mode m = s_.mode;
        const Shown first = s_.show_before ? Shown(shown(l, s_.tape)) : NO;
        std::vector<Path> v;
        v.push_back({STACKS, 0, head(l, m.linear) + flow_out_of_memory(l), 1, std::nullopt});
        if (!s_.tape.empty())
            v.push_back({LOAD, 0, head(l, m.linear) + loading_tape(l) + tape_memory_error(l), 1,
                         std::nullopt});
        const std::string asked = prologue(l, m) + question_before(l) + "\n\n";
        for (size_t j = 0; s_.show_before && !s_.tape.empty() && j <= s_.tape.size(); j++)
            v.push_back({SHOW_BEFORE, j, asked + s_.tape.substr(0, j) + flow_out_of_memory(l), 1,
                         std::nullopt});
        for (size_t k = 0; k < sim_.cells.size(); k++) {
            const Allocation &a = sim_.cells[k];
            Shown second = s_.show_after ? Shown(shown(l, a.tape)) : NO;
            const std::string ran_out = prologue(l, m) + before(l, first) + start(l, m.single) +
                                        trace(a.step) + ending(l, OUT_OF_MEMORY);
            if (!persistent_ || a.tape.empty()) // an empty tape needs no cell to show or save
                v.push_back(
                    {RUN, k, whole(l, m, first, trace(a.step), OUT_OF_MEMORY, second), 0, a.tape});
            else if (s_.show_after) // the show takes a cell for the first one it shows
                v.push_back({RUN, k, ran_out + question_after(l) + "\n\n" + flow_out_of_memory(l),
                             1, std::nullopt});
            else if (a.cells_left_out) // the rewind before the save
                v.push_back(
                    {RUN, k, ran_out + after(l, NO) + saving(l) + closing(l), 0, std::nullopt});
            else // the save only gives cells back
                v.push_back(
                    {RUN, k, whole(l, m, first, trace(a.step), OUT_OF_MEMORY, NO), 0, a.tape});
        }
        const std::string ran = prologue(l, m) + before(l, first) + start(l, m.single) +
                                trace(sim_.trace.size()) + ending(l, sim_.end);
        for (size_t j = 0; s_.show_after && !sim_.tape.empty() && j <= sim_.tape.size(); j++)
            v.push_back(
                {SHOW_AFTER, j,
                 ran + question_after(l) + "\n\n" + sim_.tape.substr(0, j) + flow_out_of_memory(l),
                 1, std::nullopt});
        if (!s_.show_after && sim_.head > 0) // the rewind before the save: no copy is made
            v.push_back({SAVE, 0, ran + after(l, NO) + saving(l) + closing(l), 0, std::nullopt});
        Shown second = s_.show_after ? Shown(shown(l, sim_.tape)) : NO;
        v.push_back({NO_FAILURE, 0, whole(l, m, first, trace(sim_.trace.size()), sim_.end, second),
                     0, sim_.tape});
        // Paths that look alike are one: without the shown tape, two cells of
        // a run that fail alike leave the same output.
        std::vector<Path> distinct;
        for (const Path &p : v) {
            bool seen = false;
            for (const Path &q : distinct)
                seen = seen || (q.out == p.out && q.status == p.status && q.copy == p.copy);
            if (!seen) distinct.push_back(p);
        }
        return distinct;
    }

    Sweep s_;
    bool persistent_;
    harness::TempDir dir_;
    std::vector<Rule> rules_;
    Simulated sim_;
    std::vector<Path> paths_;
    std::vector<std::string> args_;
    std::string keys_;
};

// Grows at both ends: a blank on the left in step 1, one on the right in
// step 4; the run ends with the head on the right.
const char *const BOTH_ENDS =
    "(0,a0)->(1,x0,L) (1,*0)->(2,y0,R) (2,x0)->(2,x0,R) (2,b0)->(3,z0,R) (3,*0)->(-1,w0,N)";

std::string example_machine(const char *name) {
    return harness::read_file(std::string(harness::source_dir) + "/examples/" + name + ".tm");
}

std::vector<Sweep> sweeps() {
    return {
        {"BothEnds", EN, PLAIN, BOTH_ENDS, "ab", true, true},
        {"BothEndsSingleStepGerman", DE, STEP, BOTH_ENDS, "ab", true, false},
        {"EmptyTape", EN, PLAIN, "(0,*0)->(1,a0,R) (1,*0)->(-1,b0,N)", "", false, true},
        {"Linear", EN, LINEAR, "(0,a0)->(0,x0,R) (0,b0)->(0,y0,R) (0,c0)->(-1,z0,N)", "abc", false,
         false},
        {"LinearSingleStepOffTheEnd", DE, LINEAR_STEP, "(0,a0)->(0,x0,R) (0,b0)->(0,y0,R)", "ab",
         true, true},
        {"BusyBeaver3", EN, PLAIN, example_machine("busy_beaver_3"), "", true, true},
        {"BusyBeaver3SingleStepGerman", DE, STEP, example_machine("busy_beaver_3"), "", false,
         false},
    };
}

class Sweeps : public ::testing::TestWithParam<Sweep> {};

// Tape cells: DORVEX_FAIL_CELL=n for n = 1, 2, ... until the run has no
// failure. The paths come in the order of the program's work, each at least
// once: every allocation of the run among them, each with its cells saved.
void expect_every_path(AllocationSweep &sweep) {
    ASSERT_EQ(sweep.path_of(sweep.run("DORVEX_FAIL_CELL", 0))->phase, NO_FAILURE)
        << "the run without a failure is not the one the rules make";
    std::set<std::pair<Phase, size_t>> seen;
    std::pair<Phase, size_t> last = {STACKS, 0};
    for (long n = 1;; n++) {
        ASSERT_LT(n, 10000) << "no end of the allocations";
        harness::Result r = sweep.run("DORVEX_FAIL_CELL", n);
        const Path *p = sweep.path_of(r);
        ASSERT_NE(p, nullptr) << "allocation " << n << ": status " << r.status << ", signal "
                              << r.signal << ", output\n"
                              << r.out << "\nerror output\n"
                              << r.err;
        std::pair<Phase, size_t> at = {p->phase, p->at};
        EXPECT_LE(last, at) << "allocation " << n << " out of order";
        last = at;
        seen.insert(at);
        if (p->phase == NO_FAILURE) break;
    }
    EXPECT_EQ(seen, sweep.required()) << "not every path taken";
}

TEST_P(Sweeps, EveryCellAllocationFailedInTurn) {
    AllocationSweep sweep(GetParam());
    expect_every_path(sweep);
}

// DORVEX_FAIL_CELL=n with DORVEX_FAIL_PERSIST=1: the n-th and every later
// cell allocation fail. After a run that ran out of memory the show and the
// save find no cell either: each of them fails on its first cell.
TEST_P(Sweeps, EveryCellAllocationFromTheNthOnFailed) {
    AllocationSweep sweep(GetParam(), true);
    expect_every_path(sweep);
}

// Rules: DORVEX_FAIL_RULE=n fails the n-th element, and the loader says so.
TEST_P(Sweeps, EveryRuleInsertionFailedInTurn) {
    const Sweep &s = GetParam();
    AllocationSweep sweep(s);
    for (long n = 1; n <= (long)sweep.elements() + 1; n++) {
        SCOPED_TRACE("rule " + std::to_string(n));
        harness::Result r = sweep.run("DORVEX_FAIL_RULE", n);
        if (n > (long)sweep.elements()) {
            const Path *p = sweep.path_of(r);
            EXPECT_TRUE(p && p->phase == NO_FAILURE) << r.out;
            break;
        }
        EXPECT_EQ(r.out, head(s.lang, s.mode.linear) + loading_tape(s.lang) + OK +
                             function_error(s.lang, insert_error(s.lang), (int)n));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(sweep.copy_made());
    }
}

INSTANTIATE_TEST_SUITE_P(Memory, Sweeps, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep> &i) { return i.param.name; });

void PrintTo(const Sweep &s, std::ostream *os) { *os << s.name; }

// Rows where the exact cell matters.
std::vector<run_case::Case> exact_cells() {
    using run_case::Case;
    const char *const walk_right = "(0, a0) -> (0, x0, R)\n(0, *0) -> (0, y0, R)\n";
    const char *const halt = "(0, a0) -> (-1, b0, N)\n";
    std::vector<Case> v;
    // Cells 1-4 are the Stacks', 5 'a', 6 the first blank; 7 fails in the
    // second step, traced, and the ESC that ends its wait loses to the
    // out-of-memory code.
    v.push_back(Case{"WalkRightSingleStep", EN, STEP, walk_right, "a", "nkkk" + Esc + "y",
                     whole(EN, STEP, NO, "(0,a)->(0,x,R)\n(0,*)->(0,y,R)\n", OUT_OF_MEMORY, "xy"),
                     0, "xy"}
                    .failing_cell(7));
    // Empty tape: the first blank cell cannot be had; no step is made.
    v.push_back(Case{"EmptyTapeStart", EN, STEP, walk_right, "", "yy",
                     whole(EN, STEP, empty_tape(EN), "", OUT_OF_MEMORY, empty_tape(EN)), 0, ""}
                    .failing_cell(5));
    // Showing the tape after the run moves its cells one by one: 7 is the
    // first, 8 the second, after 'b' has been shown.
    for (Lang l : {EN, DE})
        v.push_back(Case{std::string("ShowAfter") + (l == DE ? "De" : "En"), l, PLAIN, halt, "ab",
                         "n_y",
                         prologue(l, PLAIN) + before(l, NO) + start(l, false) + ending(l, FINAL) +
                             after(l, NO) + "\nb" + flow_out_of_memory(l),
                         1, std::nullopt}
                        .failing_cell(8));
    // The third byte of the tape file cannot be had.
    v.push_back(Case{"LoadTape", EN, PLAIN, halt, "abc", "yy",
                     head(EN, false) + loading_tape(EN) + tape_memory_error(EN), 1, std::nullopt}
                    .failing_cell(7));
    return v;
}

class ExactCell : public ::testing::TestWithParam<run_case::Run> {};

TEST_P(ExactCell, OutputStatusAndCopy) { run_case::expect_run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Memory, ExactCell, ::testing::ValuesIn(run_case::each_via(exact_cells())),
                         run_case::run_name);

// --- under a limit of the address space ---

const long LIMIT_KB = 40000; // about 40 MB: a budget of some 30 MB

// Run the program with a limit ("-v" address space, "-d" data) of kb.
harness::Result run_limited(const char *limit, long kb, const std::vector<std::string> &args,
                            const std::string &keys = "") {
    std::vector<std::string> sh = {
        "-c", std::string("ulimit ") + limit + " " + std::to_string(kb) + " && exec \"$@\"", "sh",
        harness::program};
    sh.insert(sh.end(), args.begin(), args.end());
    harness::Options opts;
    opts.binary = "/bin/sh";
    opts.timeout = 60;
    return run(sh, keys, opts);
}

// Everything after the banner and the initialisation line.
std::string after_init(const std::string &out) {
    size_t at = out.find(head(EN, false));
    return at == std::string::npos ? out : out.substr(at + head(EN, false).size());
}

// The machines write a, b, c, a, b, c, ... on every new cell, so a cell lost
// or doubled anywhere shows in the copy.
const char *const GROW_RIGHT =
    "(0,x0)->(0,x0,R) (0,*0)->(1,a0,R) (1,*0)->(2,b0,R) (2,*0)->(0,c0,R)";
const char *const GROW_LEFT = "(0,x0)->(0,x0,L) (0,*0)->(1,a0,L) (1,*0)->(2,b0,L) (2,*0)->(0,c0,L)";

std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += "abc"[i % 3];
    return s;
}

struct GrowCase {
    const char *name;
    const char *limit;
    const char *rules;
    bool right;
};

TEST(MemoryBudget, TapeThatGrowsForeverEndsOutOfMemoryWithEveryCellSaved) {
    SKIP_UNDER_ASAN();
    const GrowCase cases[] = {
        {"address space, to the right", "-v", GROW_RIGHT, true},
        {"address space, to the left", "-v", GROW_LEFT, false},
        {"data segment, to the right", "-d", GROW_RIGHT, true},
    };
    for (const GrowCase &c : cases) {
        SCOPED_TRACE(c.name);
        harness::TempDir dir;
        auto r = run_limited(c.limit, LIMIT_KB,
                             {dir.write("tape", "x"), dir.write("tm", c.rules), dir.file("copy")});
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, whole(EN, PLAIN, NO, "", OUT_OF_MEMORY, NO));
        std::string copy = harness::read_file(dir.file("copy"));
        ASSERT_GT(copy.size(), 1u);
        size_t grown = copy.size() - 1;
        std::string expected = pattern(grown);
        if (c.right) {
            expected = "x" + expected;
        } else {
            expected.assign(expected.rbegin(), expected.rend());
            expected += "x";
        }
        EXPECT_TRUE(copy == expected) << "the copy is not x and the cells a, b, c, ... in order";
        // Some 30 MB of budget hold well over a million cells of 16 bytes;
        // the limit itself cannot hold more than one cell per 16 bytes.
        EXPECT_GT(grown, 1000000u);
        EXPECT_LT(grown, (size_t)LIMIT_KB * 1024 / 16);
    }
}

// Under the same limit a machine that needs little runs as without it.
TEST(MemoryBudget, SmallMachineRunsUnderALimit) {
    SKIP_UNDER_ASAN();
    harness::TempDir dir;
    std::string ex = std::string(harness::source_dir) + "/examples/binary_increment";
    auto r = run_limited("-v", LIMIT_KB, {ex + ".tape", ex + ".tm", dir.file("copy")});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(ending(EN, FINAL)), std::string::npos) << r.out;
    EXPECT_EQ(harness::read_file(dir.file("copy")), harness::read_file(ex + ".expected"));
}

TEST(MemoryBudget, TapeFileTooLargeForTheBudget) {
    SKIP_UNDER_ASAN();
    harness::TempDir dir;
    // 4 million cells of 16 bytes are twice the budget.
    std::string tape = dir.write("tape", std::string(4u << 20, 'a'));
    auto r = run_limited("-v", LIMIT_KB, {tape, dir.write("tm", GROW_RIGHT), dir.file("copy")});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_init(r.out), loading_tape(EN) + tape_memory_error(EN));
    bool exists = true;
    harness::read_file(dir.file("copy"), &exists);
    EXPECT_FALSE(exists);
}

// A tape file that never ends is read until the budget is spent.
TEST(MemoryBudget, TapeFileWithoutAnEnd) {
    SKIP_UNDER_ASAN();
    harness::TempDir dir;
    auto r = run_limited("-v", LIMIT_KB, {"/dev/zero", dir.write("tm", GROW_RIGHT)});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_init(r.out), loading_tape(EN) + tape_memory_error(EN));
}

TEST(MemoryBudget, FunctionFileTooLargeForTheBudget) {
    SKIP_UNDER_ASAN();
    harness::TempDir dir;
    // Every element names a state of its own: a rule node takes 48 bytes of
    // the budget, so 1,000,000 are more than it holds. Each rule halts, so
    // that a file that did load ends the run.
    const int elements = 1000000;
    std::string tm;
    for (int i = 0; i < elements; i++) tm += "(" + std::to_string(i) + ",a0)->(-1,a0,N)\n";
    auto r = run_limited("-v", LIMIT_KB, {dir.write("tape", "a"), dir.write("tm", tm)});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    std::string out = after_init(r.out);
    int element = function_error_at_end(EN, out, insert_error(EN));
    EXPECT_EQ(out, loading_tape(EN) + OK + function_error(EN, insert_error(EN), element));
    // As many as the rule nodes alone allow: the index is made only for
    // the run, so it cannot be what fails first.
    EXPECT_GT(element, 500000);
    EXPECT_LT(element, elements);
}

// --- on a small system ---

// A system with little memory: an address-space limit of 7,000 kB, or
// 60,000 kB of MemAvailable (a changed /proc/meminfo bound over the real one
// in a mount namespace of the program's own).
struct SmallSystem {
    const char *name;
    long limit_kb;     // for ulimit -v, or 0
    long available_kb; // for /proc/meminfo, or 0
};

const SmallSystem small_systems[] = {
    {"address space of 7,000 kB", 7000, 0},
    {"MemAvailable of 60,000 kB", 0, 60000},
};

// The program on such a system; false (with a reason) where it cannot be made.
bool run_small(const SmallSystem &s, const harness::TempDir &dir,
               const std::vector<std::string> &args, harness::Result *r, std::string *why) {
#ifdef DORVEX_ASAN
    if (s.limit_kb) {
        *why = "address-space limits and AddressSanitizer do not mix";
        return false;
    }
#endif
    if (s.limit_kb) {
        *r = run_limited("-v", s.limit_kb, args, "nn");
        return true;
    }
    std::string meminfo = harness::read_file("/proc/meminfo");
    size_t at = meminfo.find("MemAvailable:");
    if (at == std::string::npos) {
        *why = "no MemAvailable";
        return false;
    }
    std::string fake = meminfo.substr(0, at) + "MemAvailable:   " + std::to_string(s.available_kb) +
                       " kB" + meminfo.substr(meminfo.find('\n', at));
    std::string path = dir.write("meminfo", fake);
    harness::Options opts;
    opts.binary = "/usr/bin/unshare";
    opts.timeout = 60;
    std::vector<std::string> sh = {"-m", "/bin/sh", "-c",
                                   "mount --bind \"$0\" /proc/meminfo && exec \"$@\"", path};
    auto probe = sh;
    probe.insert(probe.end(), {"cat", "/proc/meminfo"});
    if (run(probe, "", opts).out != fake) {
        *why = "no private mount namespace here";
        return false;
    }
    sh.push_back(harness::program);
    sh.insert(sh.end(), args.begin(), args.end());
    *r = run(sh, "nn", opts);
    return true;
}

// The margin left for others scales down: a run that fits runs.
TEST(MemoryBudget, SmallSystemRunsASmallMachine) {
    for (const SmallSystem &s : small_systems) {
        SCOPED_TRACE(s.name);
        harness::TempDir dir;
        harness::Result r;
        std::string why;
        if (!run_small(
                s, dir,
                {dir.write("tape", "abc"), dir.write("tm", "(0,a0)->(-1,b0,N)"), dir.file("copy")},
                &r, &why)) {
            std::cout << "not run on " << s.name << ": " << why << "\n";
            continue;
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, whole(EN, PLAIN, NO, "", FINAL, NO));
        EXPECT_EQ(harness::read_file(dir.file("copy")), "bbc");
    }
}

// And still: a run that does not fit ends out of memory with every cell in
// the copy, a tape file that does not fit is not loaded.
TEST(MemoryBudget, SmallSystemKeepsItsLimits) {
    for (const SmallSystem &s : small_systems) {
        SCOPED_TRACE(s.name);
        harness::TempDir dir;
        harness::Result r;
        std::string why;
        if (!run_small(s, dir,
                       {dir.write("tape", "x"), dir.write("tm", GROW_RIGHT), dir.file("copy")}, &r,
                       &why)) {
            std::cout << "not run on " << s.name << ": " << why << "\n";
            continue;
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, whole(EN, PLAIN, NO, "", OUT_OF_MEMORY, NO));
        std::string copy = harness::read_file(dir.file("copy"));
        ASSERT_GT(copy.size(), 1000u);
        EXPECT_TRUE(copy == "x" + pattern(copy.size() - 1)) << "cells lost";

        // Four cells for each byte that the system has.
        long bytes = 4 * 1024 * (s.limit_kb ? s.limit_kb : s.available_kb);
        std::string tape = dir.write("big", std::string((size_t)bytes, 'a'));
        ASSERT_TRUE(run_small(s, dir, {tape, dir.file("tm"), dir.file("copy2")}, &r, &why));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_init(r.out), loading_tape(EN) + tape_memory_error(EN));
    }
}

// Others take memory while the tape grows: /proc/meminfo, in a mount
// namespace of the program's own, is a FIFO that the test serves, first
// with 400,000 kB of MemAvailable, then, at every later read, with
// 150,000 kB. The budget must follow it down as the run grows, so that the
// run ends out of memory (with every cell in the copy) near what was left,
// not near the first figure.
TEST(MemoryBudget, BudgetFollowsMemoryTakenByOthersDuringTheRun) {
    std::string meminfo = harness::read_file("/proc/meminfo");
    size_t at = meminfo.find("MemAvailable:");
    if (at == std::string::npos) GTEST_SKIP() << "no MemAvailable";
    auto with_available = [&](long kb) {
        return meminfo.substr(0, at) + "MemAvailable:   " + std::to_string(kb) + " kB" +
               meminfo.substr(meminfo.find('\n', at));
    };
    const std::string first = with_available(400000), later = with_available(150000);
    harness::TempDir dir;
    std::string fifo = dir.file("meminfo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::atomic<bool> stop(false);
    std::atomic<int> served(0);
    std::thread server([&] {
        for (;;) {
            int fd = open(fifo.c_str(), O_WRONLY); // until a reader comes
            if (fd < 0 || stop) {
                if (fd >= 0) close(fd);
                return;
            }
            const std::string &text = served++ == 0 ? first : later;
            if (write(fd, text.data(), text.size()) != (ssize_t)text.size()) {}
            // Open until the reader has gone, so that its reads get this
            // text alone; the program stops reading at the line it wants.
            struct pollfd p = {fd, 0, 0};
            while (poll(&p, 1, 60000) == 0) {}
            close(fd);
        }
    });
    auto end_server = [&] {
        stop = true;
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // lets its open return
        server.join();
        if (fd >= 0) close(fd);
    };
    harness::Options opts;
    opts.binary = "/usr/bin/unshare";
    opts.timeout = 120;
    std::vector<std::string> sh = {"-m", "/bin/sh", "-c",
                                   "mount --bind \"$0\" /proc/meminfo && exec \"$@\"", fifo};
    auto probe = sh;
    probe.insert(probe.end(), {"grep", "-m1", "^MemAvailable:", "/proc/meminfo"});
    harness::Result seen;
    if (access(opts.binary.c_str(), X_OK) != 0 ||
        (seen = run(probe, "", opts)).out != "MemAvailable:   400000 kB\n") {
        end_server();
        GTEST_SKIP() << "no private mount namespace here: " << seen.err;
    }
    served = 0;
    for (const std::string &a : {std::string(harness::program), dir.write("tape", "x"),
                                 dir.write("tm", GROW_RIGHT), dir.file("copy")})
        sh.push_back(a);
    auto r = run(sh, "nn", opts);
    end_server();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, whole(EN, PLAIN, NO, "", OUT_OF_MEMORY, NO));
    EXPECT_GT(served.load(), 1) << "MemAvailable read only once";
    std::string copy = harness::read_file(dir.file("copy"));
    ASSERT_GT(copy.size(), 1u);
    EXPECT_TRUE(copy == "x" + pattern(copy.size() - 1)) << "cells lost";
    // A cell takes 16 bytes: the run got past its first 64 MiB of cells, and
    // ended well below the 336 MB that the first figure allowed.
    EXPECT_GT(copy.size(), (size_t)(60u << 20) / 16);
    EXPECT_LT(copy.size(), (size_t)200000000 / 16);
}

} // namespace
