// dorvex-watch end to end, its screen read through tmux as a user sees it:
// the tape row against dorvex-stats' tape copy after the same steps, the
// status and rule lines, step back and forward again, breakpoints, the
// endings, the tape copy, a resize, the signals that end it, the command
// line and the loaders' messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "generated/version.h"
#include "support/harness.h"
#include "support/json.h"
#include "support/stats_run.h"
#include "support/machines.h"
#include "support/run_texts.h"

extern char **environ;

namespace {

using harness::TempDir;

const std::string WATCH = DORVEX_WATCH_BIN;
const std::string STATS = DORVEX_STATS_BIN;

std::string example(const std::string &name) {
    return std::string(harness::source_dir) + "/examples/" + name;
}

// Run a command, its standard output returned if out is given; stderr is
// dropped. (Without out nothing is read: the tmux server that a command
// starts keeps what it was given open.)
int command(const std::vector<std::string> &args, std::string *out = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out)
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while (out && (n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
    close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = got;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_tmux() { return command({"tmux", "-V"}) == 0; }

std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string words(const std::vector<std::string> &args) {
    std::string s;
    for (const std::string &a : args) s += (s.empty() ? "" : " ") + quote(a);
    return s;
}

// A terminal of a given size in a tmux server of its own, running a shell
// script; the screen is read as tmux shows it (capture-pane).
class Screen {
  public:
    // The script runs in work, or in a folder of the screen's own.
    Screen(int cols, int rows, const std::string &script, const std::string &work = "")
        : work_(work.empty() ? dir_.path() : work) {
        sock_ = dir_.file("sock");
        std::string conf = dir_.write("tmux.conf", "set -g status off\nset -g remain-on-exit on\n"
                                                   "set -g default-shell /bin/sh\n");
        dir_.write("run.sh", "cd " + quote(work_) + " || exit 1\n" + script);
        ok_ = command({"tmux", "-S", sock_, "-f", conf, "new-session", "-d", "-s", "w", "-x",
                       std::to_string(cols), "-y", std::to_string(rows),
                       "sh " + dir_.file("run.sh")}) == 0;
    }
    // Each pane leads a session of its own: whatever still runs there (the
    // program, a sanitizer's checker of its exit, the pane's shell) is ended
    // and waited for, and then the server.
    ~Screen() {
        std::string panes, server;
        command({"tmux", "-S", sock_, "list-panes", "-a", "-F", "#{pane_pid}"}, &panes);
        command({"tmux", "-S", sock_, "display-message", "-p", "#{pid}"}, &server);
        std::istringstream in(panes);
        for (long pane; in >> pane;) {
            EXPECT_TRUE(harness::end_members(harness::Members::Session, (pid_t)pane))
                << "the pane's processes left running";
        }
        command({"tmux", "-S", sock_, "kill-server"});
        if (!server.empty()) {
            EXPECT_TRUE(harness::end_members(harness::Members::Session, (pid_t)std::stol(server)))
                << "tmux left running";
        }
    }
    bool ok() const { return ok_; }
    std::string file(const std::string &name) const { return work_ + "/" + name; }

    std::vector<std::string> lines() const {
        std::string out;
        command({"tmux", "-S", sock_, "capture-pane", "-p", "-t", "w"}, &out);
        std::vector<std::string> l;
        std::istringstream in(out);
        for (std::string s; std::getline(in, s);) l.push_back(s);
        return l;
    }
    std::string text() const {
        std::string s;
        for (const std::string &l : lines()) s += l + "\n";
        return s;
    }
    // Poll the screen until pred holds; false after the timeout.
    bool wait(const std::function<bool(const std::vector<std::string> &)> &pred,
              double timeout = 30) const {
        auto t0 = std::chrono::steady_clock::now();
        do {
            if (pred(lines())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (harness::seconds_since(t0) < timeout);
        return false;
    }
    bool wait_text(const std::string &needle, double timeout = 30) const {
        return wait(
            [&](const std::vector<std::string> &l) {
                for (const std::string &s : l)
                    if (s.find(needle) != std::string::npos) return true;
                return false;
            },
            timeout);
    }
    // The status line of step n is on the screen, and the screen is drawn
    // whole: tmux may show a drawing half done, so two looks in a row must
    // agree. Its lines then.
    bool wait_step(uint64_t n, std::vector<std::string> *shown = nullptr) const {
        std::string want = "step " + grouped(n) + "  ";
        std::vector<std::string> last;
        return wait([&](const std::vector<std::string> &l) {
            bool settled = l == last;
            last = l;
            if ((int)l.size() < 4 || l[l.size() - 4].rfind(want, 0) != 0 || !settled) return false;
            if (shown) *shown = l;
            return true;
        });
    }
    // The screen is exactly this; the last look in *now.
    bool wait_screen(const std::vector<std::string> &want, std::vector<std::string> *now,
                     double timeout = 10) const {
        return wait(
            [&](const std::vector<std::string> &l) {
                *now = l;
                return l == want;
            },
            timeout);
    }
    void keys(const std::vector<std::string> &k) const {
        std::vector<std::string> a = {"tmux", "-S", sock_, "send-keys", "-t", "w"};
        a.insert(a.end(), k.begin(), k.end());
        command(a);
    }
    void type(const std::string &literal) const {
        command({"tmux", "-S", sock_, "send-keys", "-t", "w", "-l", literal});
    }
    void resize(int cols, int rows) {
        command({"tmux", "-S", sock_, "resize-window", "-t", "w", "-x", std::to_string(cols), "-y",
                 std::to_string(rows)});
    }
    // A file that the script writes, once it is there and ends in a line end.
    bool wait_file(const std::string &name, std::string *content, double timeout = 30) const {
        auto t0 = std::chrono::steady_clock::now();
        do {
            bool exists = false;
            *content = harness::read_file(file(name), &exists);
            if (exists && !content->empty() && content->back() == '\n') return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (harness::seconds_since(t0) < timeout);
        return false;
    }
    static std::string grouped(uint64_t v) {
        std::string d = std::to_string(v), s;
        for (size_t i = 0; i < d.size(); i++) {
            if (i > 0 && (d.size() - i) % 3 == 0) s += ',';
            s += d[i];
        }
        return s;
    }

  private:
    TempDir dir_;
    std::string work_, sock_;
    bool ok_ = false;
};

// The script that runs the program in the pane and then keeps the pane: the
// status goes to the file status, standard error to err.
std::string watch_script(const std::vector<std::string> &args) {
    return "echo $$ > pid.tmp; mv pid.tmp pid; " + quote(WATCH) + " " + words(args) +
           " 2>err; echo $? > status; exec sleep 600\n";
}

// The lines at the bottom of a screen of the view.
struct View {
    std::vector<std::string> l;
    const std::string &tape() const { return l[l.size() - 5]; }
    const std::string &status() const { return l[l.size() - 4]; }
    const std::string &rule() const { return l[l.size() - 3]; }
    const std::string &message() const { return l[l.size() - 2]; }
    const std::string &keys() const { return l[l.size() - 1]; }
};

// The cells between the two end markers of a tape row; false when the row
// does not show both.
bool between_markers(const std::string &row, bool linear, std::string *cells) {
    char left = linear ? '|' : '<', right = linear ? '|' : '>';
    size_t a = row.find(left);
    size_t b = row.rfind(right);
    if (a == std::string::npos || b == std::string::npos || b <= a) return false;
    *cells = row.substr(a + 1, b - a - 1);
    return true;
}

struct StatsRun {
    std::string copy, json;
};

using json::field;

// dorvex-stats after n steps (no limit when n < 0).
StatsRun stats_after(const std::string &tape, const std::string &tm, bool linear, long long n) {
    TempDir d;
    std::vector<std::string> a = {tape, tm, "--json", "--quiet", "--copy", d.file("copy")};
    if (n >= 0) {
        a.push_back("--max-steps");
        a.push_back(std::to_string(n));
    }
    if (linear) a.push_back("-l");
    harness::Result r = stats_run::stats(a);
    return StatsRun{harness::read_file(d.file("copy")), r.out};
}

std::string state_text(const std::string &state) { return state == "-1" ? "SF" : state; }

#define NEED_TMUX()                                                                                \
    do {                                                                                           \
        if (!have_tmux()) GTEST_SKIP() << "tmux not found";                                        \
    } while (0)

// --- single steps against dorvex-stats ---

struct Machine {
    std::string name, tape, tm;
    bool linear;
};

// The steps to look at: 0, then Fibonacci numbers up to the run's end, and the end.
std::vector<long long> steps_to_see(long long total, long long most) {
    std::vector<long long> n = {0};
    for (long long a = 1, b = 2; a <= total && a <= most; std::swap(a, b), b += a) n.push_back(a);
    if (total <= most && n.back() != total) n.push_back(total);
    return n;
}

// Steps the view one at a time and compares, at each step of steps_to_see,
// the tape row with the stats copy and the status line with its report.
void check_steps(const Machine &m, long long most,
                 const std::function<std::string(long long)> &rule_at = nullptr) {
    StatsRun whole = stats_after(m.tape, m.tm, m.linear, most);
    long long total = std::stoll(field(whole.json, "steps"));
    std::vector<std::string> args = {m.tape, m.tm};
    if (m.linear) args.push_back("-l");
    Screen s(80, 24, watch_script(args));
    ASSERT_TRUE(s.ok());
    long long at = 0;
    for (long long n : steps_to_see(total, most)) {
        SCOPED_TRACE(m.name + (m.linear ? " -l" : "") + ", step " + std::to_string(n));
        if (n > at) s.keys(std::vector<std::string>((size_t)(n - at), "s"));
        at = n;
        StatsRun st = stats_after(m.tape, m.tm, m.linear, n);
        // A machine in the text form: the state's letter too, as dorvex-stats gives it.
        std::string letter = field(st.json, "state_letter"); // "\"B\"", or "<missing>"
        std::string want =
            "step " + Screen::grouped((uint64_t)n) + "  state " +
            state_text(field(st.json, "state")) +
            (letter[0] == '"' ? " (" + letter.substr(1, letter.size() - 2) + ")" : "") + "  ";
        // The screen that step n must show, waited for: a look may catch a
        // drawing half done, and a busy machine may hold it there a while.
        auto right = [&](const View &w, std::string *cells) {
            if (w.l.size() < 5 || w.status().compare(0, want.size(), want) != 0) return false;
            if (rule_at && n > 0 && w.rule() != rule_at(n)) return false;
            if (st.copy.empty()) return w.tape().empty();
            return between_markers(w.tape(), m.linear, cells) && *cells == st.copy;
        };
        View v;
        std::string cells;
        if (s.wait([&](const std::vector<std::string> &l) {
                v.l = l;
                return right(v, &cells);
            }))
            continue;
        // Not so: say what differs.
        ASSERT_GE(v.l.size(), 5u) << s.text();
        if (!st.copy.empty()) {
            ASSERT_TRUE(between_markers(v.tape(), m.linear, &cells)) << v.tape();
            EXPECT_EQ(cells, st.copy);
        } else {
            EXPECT_EQ(v.tape(), "");
        }
        EXPECT_EQ(v.status().substr(0, want.size()), want) << v.status();
        if (rule_at && n > 0) {
            EXPECT_EQ(v.rule(), rule_at(n)) << s.text();
        }
    }
}

TEST(WatchSteps, ExamplesShowTheTapeDorvexStatsCopies) {
    NEED_TMUX();
    const Machine machines[] = {
        {"busy_beaver_3", example("busy_beaver_3.tape"), example("busy_beaver_3.tm"), false},
        {"busy_beaver_4", example("busy_beaver_4.tape"), example("busy_beaver_4.tm"), false},
        {"binary_increment", example("binary_increment.tape"), example("binary_increment.tm"),
         false},
        {"palindrome", example("palindrome.tape"), example("palindrome.tm"), true},
        {"palindrome_reject", example("palindrome_reject.tape"), example("palindrome.tm"), true},
        {"string_copy", example("string_copy.tape"), example("string_copy.tm"), false},
        {"unary_addition", example("unary_addition.tape"), example("unary_addition.tm"), true},
        {"busy_beaver_2 -l", example("busy_beaver_2.tape"), example("busy_beaver_2.tm"), true},
    };
    for (const Machine &m : machines) check_steps(m, 60);
}

// A machine drawn at random: states 0 to 3, symbols a, b and the blank,
// one element a line, with odd spacing, and some pairs written twice, so
// that the later element is the one that applies. The rule line it must
// show for a state and a symbol is known from the writing.
struct GenMachine {
    std::string text;
    std::map<std::pair<int, char>, std::string> shown; // "line N: element"
};

GenMachine gen_machine(uint32_t seed) {
    std::mt19937 rng(seed);
    GenMachine g;
    g.text = "{ drawn with seed " + std::to_string(seed) + " }\n";
    int line = 2;
    const char syms[] = {'a', 'b', '*'};
    for (int pass = 0; pass < 2; pass++)
        for (int q = 0; q < 4; q++)
            for (char c : syms) {
                if (rng() % 100 < (pass == 0 ? 90u : 25u)) {
                    int next = rng() % 12 == 0 ? -1 : (int)(rng() % 4);
                    char w = syms[rng() % 3];
                    char mv = "LRRN"[rng() % 4];
                    std::string sym = c == '*' ? "#42" : std::string(1, c) + "0";
                    std::string el = "(" + std::to_string(q) + ",  " + sym + ") ->(" +
                                     std::to_string(next) + ", " + w + "0 ,\t" + mv + ")";
                    g.text += el + "\n";
                    std::string shown = "(" + std::to_string(q) + ", " + sym + ") ->(" +
                                        std::to_string(next) + ", " + w + "0 , " + mv + ")";
                    g.shown[{q, c}] = "line " + std::to_string(line) + ": " + shown;
                    line++;
                }
            }
    return g;
}

TEST(WatchSteps, DrawnMachinesShowTheirTapeStateAndRuleAsWritten) {
    NEED_TMUX();
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        TempDir d;
        GenMachine g = gen_machine(seed);
        std::string tm = d.write("m.tm", g.text);
        std::string tape = d.write("t.tape", seed % 2 ? "abba*b" : "ba");
        bool linear = seed % 3 == 0;
        auto rule_at = [&](long long n) {
            StatsRun before = stats_after(tape, tm, linear, n - 1);
            int q = std::stoi(field(before.json, "state"));
            char c = (char)std::stoi(field(before.json, "symbol"));
            return g.shown.at({q, c});
        };
        check_steps(Machine{"seed " + std::to_string(seed), tape, tm, linear}, 20, rule_at);
    }
}

// A machine in the one-line text form: the rule line names the transition
// as the text writes it and the element it stands for.
TEST(WatchSteps, TheTextFormShowsItsTransitions) {
    NEED_TMUX();
    TempDir d;
    std::string tape = d.write("empty.tape", "");
    const std::map<std::pair<int, char>, std::string> shown = {
        {{0, '*'}, "A0: 1RB = (0, *0) -> (1, 10, R)"},
        {{0, '1'}, "A1: 1LB = (0, 10) -> (1, 10, L)"},
        {{1, '*'}, "B0: 1LA = (1, *0) -> (0, 10, L)"},
        {{1, '1'}, "B1: 1RZ = (1, 10) -> (-1, 10, R)"},
    };
    const std::string text = "1RB1LB_1LA1RZ";
    auto rule_at = [&](long long n) {
        StatsRun before = stats_after(tape, text, false, n - 1);
        return shown.at({std::stoi(field(before.json, "state")),
                         (char)std::stoi(field(before.json, "symbol"))});
    };
    check_steps(Machine{"busy beaver 2 as text", tape, text, false}, 10, rule_at);
}

// --- step back ---

// n single steps, the screens kept; n back, each screen as it was; n
// forward again, each screen as it was.
void check_back_and_forth(const std::vector<std::string> &args, int most) {
    bool linear = args.size() > 2 && args[2] == "-l";
    int n = std::stoi(field(stats_after(args[0], args[1], linear, most).json, "steps"));
    ASSERT_GT(n, 0);
    Screen s(80, 24, watch_script(args));
    ASSERT_TRUE(s.ok());
    std::vector<std::vector<std::string>> shown((size_t)n + 1);
    ASSERT_TRUE(s.wait_step(0, &shown[0]));
    for (int k = 1; k <= n; k++) {
        s.keys({"s"});
        ASSERT_TRUE(s.wait_step((uint64_t)k, &shown[(size_t)k])) << s.text();
    }
    for (int k = n - 1; k >= 0; k--) {
        s.keys({k % 2 ? "b" : "Left"});
        std::vector<std::string> now;
        EXPECT_TRUE(s.wait_screen(shown[(size_t)k], &now)) << "back to step " << k;
        EXPECT_EQ(now, shown[(size_t)k]);
    }
    for (int k = 1; k <= n; k++) {
        s.keys({k % 2 ? "s" : "Right"});
        std::vector<std::string> now;
        EXPECT_TRUE(s.wait_screen(shown[(size_t)k], &now)) << "forward to step " << k;
        EXPECT_EQ(now, shown[(size_t)k]);
    }
}

TEST(WatchBack, BackThenForwardGivesTheSameScreens) {
    NEED_TMUX();
    // Growing on both sides; inside a bounded tape; and at the tape limit.
    check_back_and_forth({example("busy_beaver_3.tape"), example("busy_beaver_3.tm")}, 21);
    check_back_and_forth({example("palindrome.tape"), example("palindrome.tm"), "-l"}, 16);
    TempDir d;
    std::string tape = d.write("t", "ab");
    std::string tm = d.write("m.tm", "(0, a0) -> (0, x0, R)\n(0, b0) -> (0, y0, R)\n");
    check_back_and_forth({tape, tm, "-l"}, 2);
}

// bb5 at full speed to its end, then back through the copies of the tape:
// the screens and the tape are those of the same steps made one by one.
TEST(WatchBack, AfterFullSpeedTheRecordIsTakenAgainExactly) {
    NEED_TMUX();
    std::string tm = std::string(harness::source_dir) + "/bench/bb5.tm";
    TempDir d;
    std::string tape = d.write("empty.tape", "");
    const long long total = 47176870, kept = 1048576;
    Screen s(80, 24, watch_script({tape, tm, "--speed", "full", "--copy", d.file("copy")}));
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.wait_step(0));
    s.keys({"Space"});
    View end;
    ASSERT_TRUE(s.wait_step(total, &end.l)) << s.text();
    EXPECT_EQ(end.message(), "The machine has terminated. It has reached a final state !");
    s.keys({"b", "b", "b"});
    ASSERT_TRUE(s.wait_step(total - 3));
    s.keys({"s", "s", "s"});
    std::vector<std::string> again;
    EXPECT_TRUE(s.wait_screen(end.l, &again));
    EXPECT_EQ(again, end.l);
    // Back to the oldest step kept, then one more: the machine is taken
    // again from a copy of its tape; and g goes to any step, from step 0.
    s.keys({"g"});
    s.type(std::to_string(total - kept));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_step(total - kept)) << s.text();
    s.keys({"b"});
    ASSERT_TRUE(s.wait_step(total - kept - 1)) << s.text();
    EXPECT_TRUE(s.wait_text("taken again from step ")) << s.text();
    s.keys({"g"});
    s.type("100");
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_step(100)) << s.text();
    EXPECT_TRUE(s.wait_text("taken again from step 0")) << s.text();
    s.keys({"q"});
    std::string status;
    ASSERT_TRUE(s.wait_file("status", &status));
    EXPECT_EQ(status, "0\n");
    EXPECT_EQ(harness::read_file(d.file("copy")), stats_after(tape, tm, false, 100).copy);
}

// --- breakpoints ---

// The first step after from whose state (or symbol under the head
// afterwards) is the one given.
long long first_step_with(const std::string &tape, const std::string &tm, long long from,
                          const std::string &key, int value) {
    for (long long n = from + 1; n < 200; n++)
        if (std::stoi(field(stats_after(tape, tm, false, n).json, key)) == value) return n;
    return -1;
}

TEST(WatchBreakpoints, PauseExactlyWhenTheStateIsEnteredOrTheSymbolIsNext) {
    NEED_TMUX();
    TempDir d;
    // Right over the tape, through the states 0, 1, 2, 0, ...; on a b to
    // state 7, which goes on right in state 0; on the blank it halts.
    std::string tm = d.write("m.tm", "(0, a0) -> (1, a0, R)\n(1, a0) -> (2, a0, R)\n"
                                     "(2, a0) -> (0, a0, R)\n(0, b0) -> (7, c0, R)\n"
                                     "(1, b0) -> (7, c0, R)\n(2, b0) -> (7, c0, R)\n"
                                     "(7, a0) -> (0, a0, R)\n(7, *0) -> (-1, *0, N)\n"
                                     "(0, *0) -> (-1, *0, N)\n(1, *0) -> (-1, *0, N)\n"
                                     "(2, *0) -> (-1, *0, N)\n");
    std::string tape = d.write("t.tape", "aaaaaaabaaaaaaaaaabaa");
    struct Case {
        const char *speed;
        const char *typed; // the breakpoint as typed
        const char *key;   // what stats reports for it
        int value;
        const char *note;
    } cases[] = {
        {"1000", "2", "state", 2, "breakpoint: state 2 entered"},
        {"full", "7", "state", 7, "breakpoint: state 7 entered"},
        {"1000", "b", "symbol", 'b', "breakpoint: symbol 'b' #098 is read next"},
        {"full", "#98", "symbol", 'b', "breakpoint: symbol 'b' #098 is read next"},
        {"full", "'a'", "symbol", 'a', "breakpoint: symbol 'a' #097 is read next"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.speed) + " " + c.typed);
        Screen s(80, 24, watch_script({tape, tm, "--speed", c.speed}));
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.wait_step(0));
        s.keys({"p"});
        s.type(c.typed);
        s.keys({"Enter"});
        ASSERT_TRUE(s.wait_text("breakpoints: ")) << s.text();
        long long at = 0;
        for (int stop = 0; stop < 2; stop++) {
            long long want = first_step_with(tape, tm, at, c.key, c.value);
            ASSERT_GT(want, 0);
            s.keys({"Space"});
            View v;
            ASSERT_TRUE(s.wait_step((uint64_t)want, &v.l)) << s.text();
            EXPECT_TRUE(s.wait_text(c.note)) << s.text();
            at = want;
        }
        s.keys({"c"}); // cleared: the run goes to its end
        s.keys({"Space"});
        EXPECT_TRUE(s.wait_text("It has reached a final state !")) << s.text();
    }
}

// A state's breakpoint pauses where the run changes into the state, not at
// its self-loops; P pauses at every step in the state.
TEST(WatchBreakpoints, StateEnteredOnceEveryStepInStateWithP) {
    NEED_TMUX();
    TempDir d;
    std::string tm =
        d.write("m.tm", "(0, a0) -> (1, a0, R)\n(1, a0) -> (1, a0, R)\n(1, *0) -> (-1, *0, N)\n");
    std::string tape = d.write("t.tape", "aaaaa");
    Screen entered(80, 24, watch_script({tape, tm, "--speed", "1000"}));
    ASSERT_TRUE(entered.ok());
    ASSERT_TRUE(entered.wait_step(0));
    entered.keys({"p"});
    entered.type("1");
    entered.keys({"Enter", "Space"});
    ASSERT_TRUE(entered.wait_step(1)) << entered.text();
    EXPECT_TRUE(entered.wait_text("breakpoint: state 1 entered")) << entered.text();
    entered.keys({"Space"}); // the self-loops do not stop it
    EXPECT_TRUE(entered.wait_text("It has reached a final state !")) << entered.text();

    Screen every(80, 24, watch_script({tape, tm, "--speed", "1000"}));
    ASSERT_TRUE(every.ok());
    ASSERT_TRUE(every.wait_step(0));
    every.keys({"P"});
    every.type("1");
    every.keys({"Enter"});
    ASSERT_TRUE(every.wait_text("breakpoints: in 1")) << every.text();
    for (uint64_t step = 1; step <= 3; step++) {
        every.keys({"Space"});
        ASSERT_TRUE(every.wait_step(step)) << every.text();
        EXPECT_TRUE(every.wait_text("breakpoint: a step in state 1")) << every.text();
    }
}

// A machine in the text form: the status line names its state by letter
// and its symbol by digit beside the numbers.
TEST(WatchSteps, TheTextFormsOwnTermsOnTheStatusLine) {
    NEED_TMUX();
    TempDir d;
    std::string tape = d.write("t.tape", "");
    Screen s(80, 24, watch_script({tape, "1RB1LB_1LA1RZ"}));
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s.wait_text("step 0  state 0 (A)  symbol '*' #042 digit 0  paused")) << s.text();
    s.keys({"s"});
    EXPECT_TRUE(s.wait_text("step 1  state 1 (B)  symbol '*' #042 digit 0  paused")) << s.text();
}

// --- keys and their help ---

// The key line keeps quit and the help first, so that a narrow screen
// still shows them, in both languages; ? shows every key until a key.
TEST(WatchKeys, QuitAlwaysShownAndHelpListsEveryKey) {
    NEED_TMUX();
    TempDir d;
    std::string tape = d.write("t.tape", "");
    for (int cols : {80, 30}) {
        for (bool german : {false, true}) {
            SCOPED_TRACE(std::to_string(cols) + (german ? " de" : " en"));
            std::vector<std::string> args = {tape, example("busy_beaver_3.tm")};
            if (german) args.push_back("-g");
            Screen s(cols, 24, watch_script(args));
            ASSERT_TRUE(s.ok());
            const std::string first = german ? "q Ende  ? Hilfe" : "q quit  ? help";
            ASSERT_TRUE(s.wait_text(first)) << s.text();
            View v;
            v.l = s.lines();
            EXPECT_EQ(v.keys().rfind(first, 0), 0u) << s.text();
            if (cols != 80) continue;
            s.keys({"?"});
            ASSERT_TRUE(s.wait_text(german ? "die Tasten" : "the keys")) << s.text();
            for (const char *key : {"space", "s, Right", "b, Left", "+ and -", "g  ", "p  ", "P  ",
                                    "c  ", "Ctrl-L", "?  ", "q, ESC, ^D"}) {
                if (german) break;
                EXPECT_NE(s.text().find(std::string("  ") + key), std::string::npos) << key;
            }
            s.keys({"x"}); // any key goes back
            ASSERT_TRUE(s.wait_text(first)) << s.text();
        }
    }
}

// --- endings, the tape copy, German ---

// dorvex's message of an ending as the view's message line shows it: on one
// line, its line ends as blanks.
std::string one_line(const std::string &printed) {
    std::string s = printed.substr(1, printed.size() - 2);
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

TEST(WatchEndings, EachEndingShowsItsMessageAndTheCopyIsDorvexs) {
    NEED_TMUX();
    using namespace run_texts;
    struct Case {
        const char *rules;
        const char *tape;
        bool linear, german;
        End end;
        // dorvex's message, and as the view shows it
        std::string printed() const { return ending(german ? DE : EN, end); }
        std::string message() const { return one_line(printed()); }
    } cases[] = {
        {"(0, a0) -> (0, b0, R)\n(0, *0) -> (-1, c0, L)\n", "aa", false, false, FINAL},
        {"(0, a0) -> (0, b0, R)\n(0, *0) -> (-1, c0, L)\n", "aa", false, true, FINAL},
        {"(0, a0) -> (0, b0, R)\n", "aab", false, false, EMPTY_SET},
        {"(0, a0) -> (0, b0, R)\n", "aab", false, true, EMPTY_SET},
        {"(0, a0) -> (0, b0, R)\n", "aa", true, false, TAPE_LIMIT},
        {"(0, a0) -> (0, b0, L)\n", "aa", true, true, TAPE_LIMIT},
        {"(0, a0) -> (-4, b0, R)\n", "aa", false, false, OUT_OF_MEMORY},
        {"(0, a0) -> (-4, b0, R)\n", "aa", false, true, OUT_OF_MEMORY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message());
        TempDir d;
        std::string tm = d.write("m.tm", c.rules);
        std::string tape = d.write("t.tape", c.tape);
        std::vector<std::string> args = {tape, tm, "--copy", d.file("copy")};
        if (c.linear) args.push_back("-l");
        if (c.german) args.push_back("-g");
        Screen s(100, 24, watch_script(args), d.path());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s.wait_text(c.german ? "Schritt 0  " : "step 0  ")) << s.text();
        EXPECT_TRUE(s.wait_text(c.german ? "Leertaste Lauf/Pause" : "space run/pause"));
        s.keys({"Space"});
        View v;
        ASSERT_TRUE(s.wait([&](const std::vector<std::string> &l) {
            v.l = l;
            return l.size() >= 5 && v.message() == c.message();
        })) << s.text();
        s.keys({"q"});
        std::string status;
        ASSERT_TRUE(s.wait_file("status", &status));
        EXPECT_EQ(status, "0\n");
        // dorvex's own run and copy, its questions answered no.
        std::string dorvex_copy = d.file("dorvex-copy");
        std::vector<std::string> dargs = {tape, tm, dorvex_copy};
        if (c.linear) dargs.push_back("-l");
        if (c.german) dargs.push_back("-g");
        harness::Result r = harness::run(dargs, "nn");
        EXPECT_NE(r.out.find(c.printed()), std::string::npos) << r.out;
        EXPECT_EQ(harness::read_file(d.file("copy")), harness::read_file(dorvex_copy));
        EXPECT_TRUE(s.wait_text(c.german ? "Schritte: " : "Steps: ")) << s.text();
    }
}

TEST(WatchEndings, QuittingBeforeTheEndIsAManualStop) {
    NEED_TMUX();
    TempDir d;
    std::string tm = d.write("m.tm", "(0, a0) -> (0, b0, R)\n(0, b0) -> (0, a0, R)\n");
    std::string tape = d.write("t.tape", "abab");
    for (bool german : {false, true}) {
        std::vector<std::string> args = {tape, tm, "-l", "--copy", d.file("copy")};
        if (german) args.push_back("-g");
        Screen s(80, 24, watch_script(args), d.path());
        ASSERT_TRUE(s.ok());
        s.keys({"s", "s", "Escape"});
        std::string status;
        ASSERT_TRUE(s.wait_file("status", &status));
        EXPECT_EQ(status, "0\n");
        EXPECT_TRUE(s.wait_text(german ? "Der Automat wurde manuell gestoppt !"
                                       : "The machine was manually stopped !"))
            << s.text();
        EXPECT_TRUE(s.wait_text(german ? "Schritte: 2" : "Steps: 2"));
        EXPECT_EQ(harness::read_file(d.file("copy")), "baab");
    }
}

// A copy path that names the function file never overwrites the rules.
TEST(WatchEndings, TheFunctionFileIsNeverTheCopy) {
    NEED_TMUX();
    TempDir d;
    const std::string rules = "(0, a0) -> (0, b0, R)\n";
    std::string tm = d.write("m.tm", rules);
    std::string tape = d.write("t.tape", "ab");
    Screen s(80, 24, watch_script({tape, tm, "--copy", tm}), d.path());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.wait_text("step 0  ")) << s.text();
    s.keys({"s", "q"});
    std::string status;
    ASSERT_TRUE(s.wait_file("status", &status));
    EXPECT_EQ(status, "1\n");
    EXPECT_EQ(harness::read_file(d.file("err")),
              "\nSave tape content after termination into separate file"
              "\nERROR - can not open tape file\n");
    EXPECT_EQ(harness::read_file(tm), rules);
}

// --- the terminal's size ---

// A line of fields cut at a field: a prefix of the whole line that ends
// where a field ends.
bool cut_at_a_field(const std::string &narrow, const std::string &wide) {
    return wide.compare(0, narrow.size(), narrow) == 0 &&
           (narrow.size() == wide.size() || wide.compare(narrow.size(), 2, "  ") == 0);
}

TEST(WatchScreen, ResizeTo40x10AndBackRedrawsWithoutCuttingWrongly) {
    NEED_TMUX();
    Screen s(80, 24, watch_script({example("busy_beaver_3.tape"), example("busy_beaver_3.tm")}));
    ASSERT_TRUE(s.ok());
    s.keys(std::vector<std::string>(12, "s"));
    View wide, narrow;
    ASSERT_TRUE(s.wait_step(12, &wide.l));
    s.resize(40, 10);
    // Until the program draws again, tmux shows the old screen cut at the
    // 40th column, the status line too, for as long as the program is not
    // scheduled: the new drawing is the one whose lines end at a field.
    ASSERT_TRUE(s.wait([&](const std::vector<std::string> &l) {
        bool settled = l == narrow.l;
        narrow.l = l;
        return settled && l.size() == 10 && narrow.status().rfind("step 12  ", 0) == 0 &&
               cut_at_a_field(narrow.status(), wide.status()) &&
               cut_at_a_field(narrow.keys(), wide.keys());
    })) << s.text();
    for (const std::string &line : narrow.l) EXPECT_LE(line.size(), 40u) << line;
    EXPECT_TRUE(cut_at_a_field(narrow.status(), wide.status())) << narrow.status();
    EXPECT_TRUE(cut_at_a_field(narrow.keys(), wide.keys())) << narrow.keys();
    std::string a, b;
    ASSERT_TRUE(between_markers(wide.tape(), false, &a));
    ASSERT_TRUE(between_markers(narrow.tape(), false, &b));
    EXPECT_EQ(a, b);
    // The rule line: the rule whole, or cut with "..." at the end.
    const std::string &r = narrow.rule(), &w = wide.rule();
    EXPECT_TRUE(r == w || (r.size() > 3 && r.compare(r.size() - 3, 3, "...") == 0 &&
                           w.compare(0, r.size() - 3, r, 0, r.size() - 3) == 0))
        << r;
    // The rows of the earlier steps: the five newest, as on the wide screen.
    for (int k = 1; k <= 5; k++) {
        std::string x, y;
        ASSERT_TRUE(between_markers(wide.l[wide.l.size() - 5 - k], false, &x));
        ASSERT_TRUE(between_markers(narrow.l[narrow.l.size() - 5 - k], false, &y));
        EXPECT_EQ(x, y) << k;
    }
    s.resize(80, 24);
    std::vector<std::string> back;
    EXPECT_TRUE(s.wait_screen(wide.l, &back));
    EXPECT_EQ(back, wide.l);
}

// --- the ways out ---

// The settings before and after, the status, and what the shell reads next.
std::string restore_script(const std::vector<std::string> &args) {
    // The shell lives on through a Ctrl-C (a trap, not an ignore, which
    // the program would inherit).
    return "trap : INT\nstty -g > before\n"
           "sh -c 'echo $$ > pid.tmp; mv pid.tmp pid; exec \"$0\" \"$@\"' " +
           quote(WATCH) + " " + words(args) +
           "\necho $? > status\nstty -g > after\n"
           "read line\nprintf '%s\\n' \"$line\" > typed\nexec sleep 600\n";
}

TEST(WatchExit, SignalsDuringARunRestoreTheTerminalAndKeysReachTheShell) {
    NEED_TMUX();
    TempDir d;
    std::string tm = d.write("m.tm", test_machines::CYCLE);
    std::string tape = d.write("t.tape", "a");
    struct Case {
        const char *how;
        int sig; // 0: Ctrl-C typed
        int status;
    } cases[] = {{"Ctrl-C", 0, 130}, {"TERM", SIGTERM, 143}, {"HUP", SIGHUP, 129}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        Screen run(80, 24, restore_script({tape, tm, "--speed", "full"}));
        ASSERT_TRUE(run.ok());
        std::string pid;
        ASSERT_TRUE(run.wait_file("pid", &pid));
        ASSERT_TRUE(run.wait_step(0)) << run.text();
        run.keys({"Space"});
        ASSERT_TRUE(run.wait_text("running")) << run.text();
        if (c.sig)
            kill((pid_t)std::stol(pid), c.sig);
        else
            run.keys({"C-c"});
        std::string status, before, after;
        ASSERT_TRUE(run.wait_file("status", &status));
        ASSERT_TRUE(run.wait_file("after", &after));
        before = harness::read_file(run.file("before"));
        EXPECT_EQ(status, std::to_string(c.status) + "\n");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(after, before);
        run.type("hello");
        run.keys({"Enter"});
        std::string typed;
        ASSERT_TRUE(run.wait_file("typed", &typed));
        EXPECT_EQ(typed, "hello\n");
    }
}

// Ctrl-C while the tape copy is written (into a FIFO that the test reads
// slowly): the copy is given up at its next buffer and the program ends by
// the signal.
TEST(WatchExit, CtrlCDuringTheCopyGivesItUp) {
    NEED_TMUX();
    TempDir d;
    const std::string cells(1 << 20, 'a');
    std::string tm = d.write("m.tm", "(0, a0) -> (-1, b0, N)\n");
    std::string tape = d.write("t.tape", cells);
    std::string fifo = d.file("copy.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Screen run(80, 24, restore_script({tape, tm, "--copy", fifo}));
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.wait_step(0)) << run.text();
    run.keys({"s", "q"});
    int fd = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got(1, '\0');
    ASSERT_EQ(read(fd, &got[0], 1), 1); // the copy has begun
    run.keys({"C-c"});
    char buf[1 << 16];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
    close(fd);
    std::string status;
    ASSERT_TRUE(run.wait_file("status", &status));
    EXPECT_EQ(status, "130\n");
    EXPECT_LT(got.size(), cells.size());
    EXPECT_EQ(got, ("b" + cells.substr(1)).substr(0, got.size()));
}

// From an interactive shell with job control: Ctrl-Z gives the terminal
// back to the shell as it was, and fg draws the same screen again.
TEST(WatchExit, CtrlZSuspendsAndFgDrawsTheScreenAgain) {
    NEED_TMUX();
    Screen s(80, 24, "stty -g > before\nPS1='$ ' exec sh -i\n");
    ASSERT_TRUE(s.ok());
    std::string before;
    ASSERT_TRUE(s.wait_file("before", &before));
    ASSERT_TRUE(s.wait_text("$")); // the prompt (tmux drops the blank after it)
    s.type(words({WATCH, example("busy_beaver_3.tape"), example("busy_beaver_3.tm")}));
    s.keys({"Enter"});
    s.keys({"s", "s", "s"});
    std::vector<std::string> shown, now;
    ASSERT_TRUE(s.wait_step(3, &shown)) << s.text();
    s.keys({"C-z"});
    ASSERT_TRUE(s.wait_text("Stopped")) << s.text();
    s.type("stty -g > during; fg");
    s.keys({"Enter"});
    EXPECT_TRUE(s.wait_screen(shown, &now)) << s.text();
    EXPECT_EQ(harness::read_file(s.file("during")), before);
    s.keys({"s"});
    EXPECT_TRUE(s.wait_step(4)) << s.text();
    s.type("q");
    EXPECT_TRUE(s.wait_text("The machine was manually stopped !")) << s.text();
}

// --- the command line, without a terminal ---

harness::Result watch_piped(const std::vector<std::string> &args) {
    harness::Options o;
    o.binary = WATCH;
    return harness::run(args, "", o);
}

TEST(WatchCommandLine, BadArgumentsGiveTheUsageAndStatus2) {
    TempDir d;
    std::string tape = d.write("t", "a"), tm = d.write("m.tm", "(0, a0) -> (-1, a0, N)\n");
    struct Case {
        std::vector<std::string> args;
        const char *first_line;
    } cases[] = {
        {{}, "dorvex-watch: a tape file and a state-transition function file are needed\n"},
        {{tape}, "dorvex-watch: a tape file and a state-transition function file are needed\n"},
        {{tape, tm, "x"}, "dorvex-watch: more than two paths: 'x'\n"},
        {{tape, tm, "--bogus"}, "dorvex-watch: unknown option '--bogus'\n"},
        {{tape, tm, "--copy"}, "dorvex-watch: without a value: '--copy'\n"},
        {{tape, tm, "--speed"}, "dorvex-watch: without a value: '--speed'\n"},
        {{tape, tm, "--speed", "0"},
         "dorvex-watch: --speed: neither full nor a number from 1 to 1000000: '0'\n"},
        {{tape, tm, "--speed=1000001"},
         "dorvex-watch: --speed: neither full nor a number from 1 to 1000000: '1000001'\n"},
        {{tape, tm, "-g", "--speed", "fast"},
         "dorvex-watch: --speed: weder full noch eine Zahl von 1 bis 1000000: 'fast'\n"},
        {{"-g", tape},
         "dorvex-watch: ein Band und eine Zustandsuebergangsfunktion werden "
         "gebraucht\n"},
    };
    for (const Case &c : cases) {
        harness::Result r = watch_piped(c.args);
        bool german = std::string(c.first_line).find("ein Band") != std::string::npos ||
                      std::string(c.first_line).find("weder") != std::string::npos;
        EXPECT_EQ(r.status, 2) << c.first_line;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, strlen(c.first_line)), c.first_line);
        EXPECT_NE(r.err.find(german ? "\n\nAufruf: dorvex-watch BAND FUNKTION"
                                    : "\n\nusage: dorvex-watch TAPE FUNCTION"),
                  std::string::npos)
            << r.err;
    }
    harness::Result help = watch_piped({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: dorvex-watch TAPE FUNCTION [-l] [-g] [--copy FILE] "
                             "[--speed N]\n",
                             0),
              0u);
    EXPECT_EQ(help.err, "");
    harness::Result version = watch_piped({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("dorvex-watch ") + VERSION_TEXT + "\n");
    EXPECT_EQ(version.err, "");
}

TEST(WatchCommandLine, WithoutATerminalItPointsToDorvexStats) {
    TempDir d;
    std::string tape = d.write("t", "a"), tm = d.write("m.tm", "(0, a0) -> (-1, a0, N)\n");
    for (bool german : {false, true}) {
        std::vector<std::string> args = {tape, tm};
        if (german) args.push_back("-g");
        harness::Result r = watch_piped(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, german ? "dorvex-watch: Standardeingabe und -ausgabe muessen ein "
                                  "Terminal sein; fuer Skripte gibt es dorvex-stats\n"
                                : "dorvex-watch: standard input and output must be a terminal; "
                                  "for scripts there is dorvex-stats\n");
    }
}

TEST(WatchCommandLine, AFileThatDoesNotLoadGivesTheLoadersMessageAndStatus1) {
    NEED_TMUX();
    TempDir d;
    std::string tape = d.write("t", "a"),
                bad = d.write("bad.tm", "(0, a0) -> (1, b0, R)\n(0, a)\n");
    struct Case {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{d.file("missing"), bad}, "Loading tape file\nERROR - can not open tape file\n"},
        {{d.file("missing"), bad, "-g"},
         "Lade Band-Datei\nFEHLER - Kann Band-Datei nicht oeffnen\n"},
        {{tape, bad},
         "Loading tape file...OK\nLoading state-transition function\nERROR - wrong format or read "
         "error in state-transition function file\nThe error occured at the 2. element\n"},
        {{tape, bad, "-g"},
         "Lade Band-Datei...OK\nLade Zustandsuebergangsfunktion\nFEHLER - Falsches Format oder "
         "Lesefehler in Zustandsuebergangsfunktions-Datei\nDer Fehler trat beim 2. Element auf\n"},
        {{tape, "1RB1LB_1L"},
         "dorvex-watch: 1RB1LB_1L: row 2 (B) ends inside its first "
         "transition\n              1RB1LB_1L\n                       ^\n"},
    };
    for (const Case &c : cases) {
        Screen run(80, 24, watch_script(c.args));
        std::string status;
        ASSERT_TRUE(run.wait_file("status", &status));
        EXPECT_EQ(status, "1\n");
        EXPECT_EQ(harness::read_file(run.file("err")), c.err);
    }
}

} // namespace
