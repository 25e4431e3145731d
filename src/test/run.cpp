// The runs: a machine loaded as dorvex loads it, each case on a tape of its
// own through dorvex's loop with a step limit and without keys, and the
// pairs (machine, case) spread over worker processes. Every machine is
// loaded once, first, and its rules kept. The core keeps its machine in
// globals, so a worker is a process of its own: it puts the rules of each
// machine it needs back into rule_list, runs its share of the pairs (every
// W-th, in the table's order) and writes each result down a pipe; the
// parent puts them back in order.
#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "companion/companion.h"
#include "driver/options.h"
#include "machine/index.h"
#include "machine/loop.h"
#include "platform/membudget.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "rules/textform.h"
#include "tape/tape.h"
#include "test/grade.h"

// --- one machine, one case ---

// The machine's rules into rule_list; 0 with dorvex's message in *error.
static int grade_load(const char *machine, std::string *error) {
    current = Transition{}; // as at the start of a program: the loader relies on it
    rule_list_init();
    if (textform_is_argument(machine)) {
        TextformShape shape;
        TextformError err;
        if (textform_read(machine, grade_options.undefined, &shape, &err)) return 1;
        *error = err.text;
        return 0;
    }
    int fault, element;
    if (load_function_quietly(machine, &fault, &element)) return 1;
    char text[400];
    *error = load_fault_message(fault, element, text, sizeof text);
    return 0;
}

// The copies of the loop a case runs on: a step limit, the steps and the
// head counted, no keys and no trace.
template <int LINEAR> struct GradeLoop : CompLoopOptions {
    static constexpr int track_frontier = 0;
    static constexpr int linear = LINEAR, step_limit = 1;
    static constexpr uint64_t hook_every = 0;
    static int hook(RunStats *) { return 1; }
};

typedef int (*GradeLoopFn)(RunStats *st);
static const GradeLoopFn grade_loops[2] = {machine_loop<GradeLoop<0>>, machine_loop<GradeLoop<1>>};

// The final tape from its leftmost cell, the blanks at both ends cut off
// unless exact; the tape is given back.
static void grade_take_tape(int exact, std::string *out) {
    std::string left;
    while (!stack_empty(&tape_left)) left += stack_pop(&tape_left);
    out->assign(left.rbegin(), left.rend());
    while (!stack_empty(&tape_right)) *out += stack_pop(&tape_right);
    stack_destroy(&tape_left);
    stack_destroy(&tape_right);
    if (exact) return;
    size_t first = out->find_first_not_of(BLANK_SYMBOL);
    if (first == std::string::npos) {
        out->clear();
        return;
    }
    size_t last = out->find_last_not_of(BLANK_SYMBOL);
    *out = out->substr(first, last - first + 1);
}

// The tape of the case into the two Stacks; 0 without memory.
static int grade_put_tape(const std::string &tape) {
    if (!stack_init(&tape_left)) return 0;
    if (!stack_init(&tape_right)) {
        stack_destroy(&tape_left);
        return 0;
    }
    for (char c : tape)
        if (!stack_append(&tape_right, c)) return -1;
    return 1;
}

static void grade_run_case(const GradeCase &c, GradeResult *r) {
    r->have = r->loaded = 1;
    RunStats st = {0, 0, 0, 0, -1, INITIAL_STATE, 0, 0};
    int put = grade_put_tape(c.tape);
    if (put <= 0) { // as the run itself ends when a cell cannot be had
        r->end = END_OUT_OF_MEMORY;
        r->state = STATE_OUT_OF_MEMORY;
        if (put < 0) grade_take_tape(1, &r->tape);
        r->tape.clear();
        return;
    }
    options.opt_linear = c.linear;
    current.state = INITIAL_STATE;
    current.symbol = current.write_symbol = current.move = 0;
    int end;
    if (machine_start(&st, &end)) {
        st.max_steps = grade_options.max_steps;
        end = grade_loops[c.linear](&st);
    }
    index_free(); // the run's, built by machine_start
    r->end = end;
    r->state = st.state;
    r->steps = st.steps;
    r->head = st.head;
    grade_take_tape(c.exact || grade_options.exact, &r->tape);
}

// --- the machines, loaded once ---

// A machine's rules as it loaded, the first element first, or why it did not
// load. Each file is read once, before any worker starts: a machine read from
// a pipe has its bytes only once.
struct GradeMachine {
    int loaded;
    std::vector<Transition> rules;
    std::string error;
};

static std::vector<GradeMachine> grade_machines;

static void grade_load_all(void) {
    grade_machines.assign(grade_options.machines.size(), GradeMachine{});
    for (size_t m = 0; m < grade_machines.size(); m++) {
        GradeMachine *g = &grade_machines[m];
        g->loaded = grade_load(grade_options.machines[m], &g->error);
        const Transition *last = rule_list; // the list holds the last element first
        while (last && last->next) last = last->next;
        for (const Transition *t = last; t && g->loaded; t = t->prev) g->rules.push_back(*t);
        rule_list_free();
    }
}

// The machine's rules into rule_list again, in their order; 0 without memory.
static int grade_restore(GradeMachine &g) {
    rule_list_free();
    if (!g.loaded) return 0;
    for (const Transition &t : g.rules)
        if (!rule_insert(t)) {
            char text[400];
            g.error =
                load_fault_message(LOAD_MEMORY, (int)(&t - g.rules.data()) + 1, text, sizeof text);
            return 0;
        }
    return 1;
}

// --- the pairs, in this process or in workers ---

// Runs pairs p = first, first + stride, ..., those done already left out,
// and gives each result to put.
static void grade_pairs(const std::vector<GradeCase> &cases, size_t first, size_t stride,
                        const std::vector<GradeResult> *done,
                        void (*put)(size_t index, const GradeResult &r, void *arg), void *arg) {
    size_t n = cases.size(), pairs = n * grade_machines.size();
    long loaded = -1; // the machine whose rules are in rule_list
    int ok = 0;
    for (size_t p = first; p < pairs; p += stride) {
        if (done && (*done)[p].have) continue;
        long m = (long)(p / n);
        if (m != loaded) {
            ok = grade_restore(grade_machines[(size_t)m]);
            loaded = m;
        }
        GradeResult r = {};
        if (ok) {
            grade_run_case(cases[p % n], &r);
        } else {
            r.have = 1;
            r.error = grade_machines[(size_t)m].error;
        }
        put(p, r, arg);
    }
    rule_list_free();
}

// What a worker sends for each pair, before the bytes of the tape and of the
// error.
struct GradeWire {
    uint64_t index;
    int32_t loaded, end, state, pad;
    uint64_t steps;
    int64_t head;
    uint64_t tape_len, error_len;
};

static int grade_write_all(int fd, const char *p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0;
        p += w;
        n -= (size_t)w;
    }
    return 1;
}

static void grade_send(size_t index, const GradeResult &r, void *arg) {
    GradeWire h = {index,   r.loaded, r.end,         r.state,       0,
                   r.steps, r.head,   r.tape.size(), r.error.size()};
    std::string rec((const char *)&h, sizeof h);
    rec += r.tape;
    rec += r.error;
    if (!grade_write_all(*(int *)arg, rec.data(), rec.size())) _exit(1); // the parent is gone
}

// The results so far, and where the reports stand.
struct GradeCollect {
    std::vector<GradeResult> *results;
    void (*report)(size_t index);
    size_t next; // the first result not reported yet
};

static void grade_keep(size_t index, const GradeResult &r, void *arg) {
    GradeCollect *k = (GradeCollect *)arg;
    (*k->results)[index] = r;
    while (k->next < k->results->size() && (*k->results)[k->next].have) k->report(k->next++);
}

// The complete records at the front of buf, taken out of it.
static void grade_receive(std::string *buf, GradeCollect *k) {
    size_t at = 0;
    while (buf->size() - at >= sizeof(GradeWire)) {
        GradeWire h;
        memcpy(&h, buf->data() + at, sizeof h);
        if (buf->size() - at - sizeof h < h.tape_len + h.error_len) break;
        const char *p = buf->data() + at + sizeof h;
        GradeResult r = {};
        r.have = 1;
        r.loaded = h.loaded;
        r.end = h.end;
        r.state = h.state;
        r.steps = h.steps;
        r.head = h.head;
        r.tape.assign(p, h.tape_len);
        r.error.assign(p + h.tape_len, h.error_len);
        at += sizeof h + h.tape_len + h.error_len;
        if (h.index < k->results->size()) grade_keep(h.index, r, k);
    }
    buf->erase(0, at);
}

// W workers, each with a pipe; the parent reads them all as they deliver.
static void grade_workers(const std::vector<GradeCase> &cases, size_t workers, GradeCollect *k) {
    fflush(stdout);
    fflush(stderr);
    std::vector<int> fds;
    std::vector<pid_t> pids;
    pid_t parent = getpid();
    for (size_t w = 0; w < workers; w++) {
        int fd[2];
        if (pipe(fd) != 0) break;
        pid_t pid = fork();
        if (pid < 0) {
            close(fd[0]);
            close(fd[1]);
            break;
        }
        if (pid == 0) {
            // A worker outlives no parent: a long case of a killed grading
            // would run on for nothing.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            for (int other : fds) close(other);
            close(fd[0]);
            if (mem_budget != SIZE_MAX) mem_budget /= workers; // a share of the memory each
            grade_pairs(cases, w, workers, nullptr, grade_send, &fd[1]);
            _exit(0);
        }
        close(fd[1]);
        fds.push_back(fd[0]);
        pids.push_back(pid);
    }
    size_t open = fds.size();
    std::vector<std::string> bufs(fds.size());
    std::vector<pollfd> pfd(fds.size());
    for (size_t i = 0; i < fds.size(); i++) pfd[i] = pollfd{fds[i], POLLIN, 0};
    char chunk[1 << 16];
    while (open) {
        if (poll(pfd.data(), pfd.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < pfd.size(); i++) {
            if (pfd[i].fd < 0 || !pfd[i].revents) continue;
            ssize_t n = read(pfd[i].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(pfd[i].fd);
                pfd[i].fd = -1;
                open--;
                continue;
            }
            bufs[i].append(chunk, (size_t)n);
            grade_receive(&bufs[i], k);
        }
    }
    for (pid_t pid : pids)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

void grade_run_all(const std::vector<GradeCase> &cases, std::vector<GradeResult> *results,
                   void (*report)(size_t index)) {
    grade_load_all();
    size_t pairs = cases.size() * grade_options.machines.size();
    results->assign(pairs, GradeResult{});
    GradeCollect k = {results, report, 0};
    size_t workers = (size_t)grade_options.jobs < pairs ? (size_t)grade_options.jobs : pairs;
    if (workers > 1) grade_workers(cases, workers, &k);
    // In this process: everything with one job, and whatever a worker that
    // could not start or that died left undone.
    grade_pairs(cases, 0, 1, results, grade_keep, &k);
}
