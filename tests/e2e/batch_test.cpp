// dorvex-stats --batch end to end: the JSON lines byte for byte, each line
// the same figures as a run of its own, shards whose union is the whole
// batch (by hand, through GNU parallel and through the Slurm script), flat
// memory over 100,000 machines, and the progress line, the summary and
// Ctrl-C on a real terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "support/sanitizer.h"
#include "support/stats_run.h"

namespace {

using harness::Result;
using harness::TempDir;

using stats_run::stats;

Result shell(const std::string &command) {
    harness::Options o;
    o.binary = "/bin/sh";
    o.env = {{"LC_ALL", "C"}};
    return harness::run({"-c", command}, "", o);
}

std::string shq(const std::string &s) { return "'" + s + "'"; }

std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// A single run's JSON report as a batch line gives it: after the line and
// the machine, without the two timing keys.
std::string as_batch_line(long line, const std::string &machine, const std::string &json) {
    size_t cut = json.find(", \"seconds\": ");
    if (json.empty() || json[0] != '{' || cut == std::string::npos)
        return "<no report: " + json + ">";
    return "{\"line\": " + std::to_string(line) + ", \"machine\": \"" + machine + "\", " +
           json.substr(1, cut - 1) + "}\n";
}

// n random machines in the text form with the given states and symbols.
std::vector<std::string> random_machines(int n, int states, int symbols, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) {
        std::string t;
        for (int r = 0; r < states; r++) {
            if (r) t += '_';
            for (int j = 0; j < symbols; j++) {
                t += (char)('0' + rng() % symbols);
                t += "LR"[rng() % 2];
                t += (char)('A' + rng() % (states + 1)); // one past the states: Z's place
            }
        }
        v.push_back(t);
    }
    return v;
}

std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (auto &l : v) s += l + "\n";
    return s;
}

// --- the output ---

TEST(Batch, JsonLinesByteForByte) {
    TempDir dir;
    std::string bb3 = std::string(harness::source_dir) + "/examples/busy_beaver_3.tm";
    std::string bad = dir.write("bad.tm", "(0, *0) -> (1, 10, R)\n(0, *) -> (1, 10, R)\n");
    std::string list =
        dir.write("list", "# a comment, then a blank line\n"
                          "1RB1LB_1LA1RZ\n"
                          "\n"
                          "  1RB1RZ_1LB0RC_1LC1LA \t\r\n" +
                              bb3 + "\n" + "1RB1LC_1RC1R\n" + "no-such-file.tm\n" + bad + "\n" +
                              "   # an indented comment\n"
                              "1RB0LA_1LA0RB\n"
                              "1RB1LB_1LA---");
    Result r = stats({"--batch", list, "--max-steps", "1000"});
    EXPECT_EQ(r.status, 1); // lines that do not load
    EXPECT_EQ(r.err, "");
    const std::string bb3_figures = "\"ending\": \"final\", \"steps\": 21, \"state\": -1, "
                                    "\"symbol\": 49, \"head\": 1, \"leftmost\": -1, "
                                    "\"rightmost\": 3, \"cells\": 5, \"non_blank\": 5}\n";
    const std::string bb2_figures = "\"ending\": \"final\", \"steps\": 6, \"state\": -1, "
                                    "\"symbol\": 49, \"head\": 0, \"leftmost\": -2, "
                                    "\"rightmost\": 1, \"cells\": 4, \"non_blank\": 4}\n";
    // A machine in the text form has its letter and digit beside the numbers.
    auto named = [](std::string figures, const std::string &keys) {
        return figures.insert(figures.find("\"head\""), keys);
    };
    const std::string z1 = "\"state_letter\": \"Z\", \"symbol_digit\": 1, ";
    EXPECT_EQ(r.out,
              "{\"line\": 2, \"machine\": \"1RB1LB_1LA1RZ\", " + named(bb2_figures, z1) +
                  "{\"line\": 4, \"machine\": \"1RB1RZ_1LB0RC_1LC1LA\", " + named(bb3_figures, z1) +
                  "{\"line\": 5, \"machine\": \"" + bb3 + "\", " + bb3_figures +
                  "{\"line\": 6, \"machine\": \"1RB1LC_1RC1R\", \"error\": \"row 2 (B) ends "
                  "inside its second transition\"}\n"
                  "{\"line\": 7, \"machine\": \"no-such-file.tm\", \"error\": \"can not open "
                  "state-transition function\"}\n"
                  "{\"line\": 8, \"machine\": \"" +
                  bad +
                  "\", \"error\": \"wrong format or read error in state-transition function "
                  "file, element 2\"}\n"
                  "{\"line\": 10, \"machine\": \"1RB0LA_1LA0RB\", \"ending\": \"step_limit\", "
                  "\"steps\": 1000, \"state\": 1, \"symbol\": 42, \"state_letter\": \"B\", "
                  "\"symbol_digit\": 0, \"head\": -332, \"leftmost\": "
                  "-333, \"rightmost\": 1, \"cells\": 335, \"non_blank\": 334}\n"
                  "{\"line\": 11, \"machine\": \"1RB1LB_1LA---\", " +
                  named(bb2_figures, "\"symbol_digit\": 1, ")); // halted by ---: no letter

    // Names with the characters JSON escapes; a list of good lines only.
    std::string odd = dir.write("we\"ird\\name\t.tm", "(0, *0) -> (-1, 10, N)\n");
    std::string escaped = odd;
    for (size_t p = 0; (p = escaped.find_first_of("\"\\\t", p)) != std::string::npos; p += 2)
        escaped.replace(p, 1, escaped[p] == '\t' ? "\\t" : escaped[p] == '"' ? "\\\"" : "\\\\");
    Result o = stats({"--batch", dir.write("odd", odd + "\n")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "{\"line\": 1, \"machine\": \"" + escaped +
                         "\", \"ending\": \"final\", \"steps\": 1, \"state\": -1, \"symbol\": 49, "
                         "\"head\": 0, \"leftmost\": 0, \"rightmost\": 0, \"cells\": 1, "
                         "\"non_blank\": 1}\n");

    Result empty = stats({"--batch", "/dev/null"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
}

// Every line gives what a run of its own gives, with and without -l, on the
// blank tape and on --tape; --undefined reaches the lines as it reaches one
// machine; a list on standard input.
TEST(Batch, EachLineAsARunOfItsOwn) {
    TempDir dir;
    std::vector<std::string> machines = random_machines(40, 3, 2, 7);
    machines.push_back("1RB1LB_1LA---");
    machines.push_back("1RB2LA1RA1RA_1LB1LA3RB1RZ");
    std::string list = dir.write("list", joined(machines));
    std::string tape = dir.write("tape", "1*1*11");
    const std::vector<std::vector<std::string>> option_sets = {
        {"--max-steps", "300"},
        {"--max-steps", "300", "-l", "--tape", tape},
        {"--max-steps", "5000", "--tape", tape, "--undefined", "empty"},
    };
    for (auto &opts : option_sets) {
        SCOPED_TRACE(opts.size() > 2 ? opts[2] : "blank tape");
        std::vector<std::string> args = {"--batch", list};
        args.insert(args.end(), opts.begin(), opts.end());
        Result batch = stats(args);
        EXPECT_EQ(batch.err, "");
        std::vector<std::string> got = lines_of(batch.out);
        ASSERT_EQ(got.size(), machines.size()) << batch.out;
        for (size_t i = 0; i < machines.size(); i++) {
            std::vector<std::string> one = {"/dev/null", machines[i], "--json"};
            std::vector<std::string> rest = opts;
            auto t = std::find(rest.begin(), rest.end(), "--tape");
            if (t != rest.end()) {
                one[0] = *(t + 1);
                rest.erase(t, t + 2);
            }
            one.insert(one.end(), rest.begin(), rest.end());
            Result single = stats(one);
            ASSERT_EQ(single.status, 0) << machines[i] << single.err;
            EXPECT_EQ(got[i] + "\n", as_batch_line((long)i + 1, machines[i], single.out));
        }
    }
    Result piped =
        shell("cat " + shq(list) + " | " + shq(DORVEX_STATS_BIN) + " --batch - --max-steps 300");
    EXPECT_EQ(piped.out, stats({"--batch", list, "--max-steps", "300"}).out);
}

// --- shards ---

std::string sorted_by_line(const std::string &jsonl) {
    std::vector<std::pair<long, std::string>> v;
    for (auto &l : lines_of(jsonl)) v.push_back({std::stol(l.substr(9)), l});
    std::sort(v.begin(), v.end());
    std::string s;
    for (auto &p : v) s += p.second + "\n";
    return s;
}

TEST(BatchShards, UnionOfShardsIsTheWholeBatch) {
    TempDir dir;
    std::vector<std::string> machines = random_machines(97, 2, 2, 3);
    machines.insert(machines.begin() + 10, "# a comment among them");
    machines.insert(machines.begin() + 20, "");
    machines.insert(machines.begin() + 30, "1RB1LC_1RC1R"); // an error line
    std::string list = dir.write("list", joined(machines));
    Result whole = stats({"--batch", list, "--max-steps", "200"});
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(lines_of(whole.out).size(), 98u);
    for (int n : {1, 2, 3, 7, 200}) {
        std::string all;
        size_t most = 0, least = SIZE_MAX;
        for (int i = 0; i < n; i++) {
            Result part = stats({"--batch", list, "--max-steps", "200", "--shard",
                                 std::to_string(i) + "/" + std::to_string(n)});
            all += part.out;
            size_t k = lines_of(part.out).size();
            most = std::max(most, k);
            least = std::min(least, k);
        }
        EXPECT_EQ(sorted_by_line(all), whole.out) << n << " shards";
        EXPECT_LE(most - least, 1u) << n << " shards"; // machine lines dealt in turn
    }
    for (const char *bad : {"4/4", "1/0", "-1/3", "1", "a/b", "1/2/3", "1/", "/2"}) {
        Result r = stats({"--batch", list, "--shard", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
    }
}

TEST(BatchShards, GnuParallel) {
    if (shell("command -v parallel").status != 0)
        GTEST_SKIP() << "GNU parallel is not installed (Debian: apt-get install parallel)";
    TempDir dir;
    std::string list = dir.write("list", joined(random_machines(300, 3, 2, 11)));
    Result whole = stats({"--batch", list, "--max-steps", "1000"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    Result par = shell("parallel --will-cite -j 4 " + shq(DORVEX_STATS_BIN) + " --batch " +
                       shq(list) + " --max-steps 1000 --shard {}/4 ::: 0 1 2 3 | sort -s -k2,2n");
    EXPECT_EQ(par.status, 0) << par.err;
    EXPECT_EQ(par.out, whole.out);
}

// The Slurm script, with the job array's variables set by hand as Slurm
// sets them in each task (sbatch itself is not needed).
TEST(BatchShards, SlurmScript) {
    TempDir dir;
    std::string script = std::string(harness::source_dir) + "/examples/batch/batch.slurm";
    std::string list = dir.write("list", joined(random_machines(150, 2, 3, 5)));
    Result whole = stats({"--batch", list, "--max-steps", "2000"});
    for (int task = 0; task < 6; task++) {
        Result r =
            shell("cd " + shq(dir.path()) + " && SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                  " SLURM_ARRAY_TASK_COUNT=6 LIST=list " + "MAX_STEPS=2000 OUT=out DORVEX_STATS=" +
                  shq(DORVEX_STATS_BIN) + " bash " + shq(script));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    Result joined_out =
        shell("cd " + shq(dir.path()) + " && cat out/shard-*.jsonl | sort -s -k2,2n");
    EXPECT_EQ(joined_out.out, whole.out);
    Result outside = shell("cd " + shq(dir.path()) + " && bash " + shq(script));
    EXPECT_NE(outside.status, 0);
    EXPECT_NE(outside.err.find("SLURM_ARRAY_TASK_ID"), std::string::npos) << outside.err;
}

// The shipped lists: every 2-state 2-symbol machine, and the champions with
// their published figures.
TEST(BatchShards, ShippedLists) {
    std::string batch = std::string(harness::source_dir) + "/examples/batch/";
    TempDir dir;
    Result gen = shell(shq(batch + "machines_2x2.sh") + " > " + shq(dir.file("all")));
    ASSERT_EQ(gen.status, 0) << gen.err;
    Result all = stats({"--batch", dir.file("all"), "--max-steps", "100", "--shard", "0/16"});
    EXPECT_EQ(all.status, 0) << all.err;
    std::vector<std::string> got = lines_of(all.out);
    EXPECT_EQ(got.size(), 1296u); // 20,736 / 16
    size_t longest = 0;
    for (auto &l : got)
        if (l.find("\"ending\": \"final\"") != std::string::npos) {
            size_t at = l.find("\"steps\": ") + 9;
            longest = std::max(longest, (size_t)std::stoul(l.substr(at)));
        }
    EXPECT_LE(longest, 6u); // no 2-state machine halts later than the champion

    Result champions = stats({"--batch", batch + "champions.txt"});
    EXPECT_EQ(champions.status, 0) << champions.err;
    const long long want[][2] = {{6, 4},           {21, 5}, {11, 6},        {107, 13},
                                 {47176870, 4098}, {38, 9}, {3932964, 2050}};
    std::vector<std::string> c = lines_of(champions.out);
    ASSERT_EQ(c.size(), 7u) << champions.out;
    for (size_t i = 0; i < c.size(); i++) {
        EXPECT_NE(
            c[i].find("\"ending\": \"final\", \"steps\": " + std::to_string(want[i][0]) + ","),
            std::string::npos)
            << c[i];
        EXPECT_NE(c[i].find("\"non_blank\": " + std::to_string(want[i][1]) + "}"),
                  std::string::npos)
            << c[i];
    }
}

// --- memory ---

// A batch whose data segment is capped at limit bytes: status, lines, and
// the lines that ran out of memory or did not load. Its output goes to out.
struct Capped {
    int status = -1;
    size_t lines = 0, short_of_memory = 0;
};

Capped capped_batch(const std::string &list, const std::string &out, rlim_t limit) {
    Capped c;
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit r = {limit, limit};
        setrlimit(RLIMIT_DATA, &r);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        dup2(null, 2);
        execl(DORVEX_STATS_BIN, DORVEX_STATS_BIN, "--batch", list.c_str(), "--max-steps", "1000",
              (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return c;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    for (auto &l : lines_of(harness::read_file(out))) {
        c.lines++;
        c.short_of_memory += l.find("out_of_memory") != std::string::npos ||
                             l.find("\"error\"") != std::string::npos;
    }
    return c;
}

// Each machine's tape, rules and index are given back before the next: under
// a cap of 16 MiB, which 1,000 machines leave nearly all free, 100,000 run
// as well. A machine that kept 170 bytes (its 4 rules would be more) would
// spend the cap before the end, and the budget or malloc would say so.
TEST(BatchMemory, FlatOver100000Machines) {
#ifdef DORVEX_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a cap (its leak check "
                    "covers this build)";
#endif
    TempDir dir;
    std::vector<std::string> machines = random_machines(100000, 2, 2, 13);
    std::string big = dir.write("big", joined(machines));
    machines.resize(1000);
    std::string small = dir.write("small", joined(machines));
    const rlim_t cap = 16u << 20;
    Capped few = capped_batch(small, dir.file("few"), cap);
    EXPECT_EQ(few.status, 0);
    EXPECT_EQ(few.lines, 1000u);
    EXPECT_EQ(few.short_of_memory, 0u);
    Capped many = capped_batch(big, dir.file("many"), cap);
    EXPECT_EQ(many.status, 0);
    EXPECT_EQ(many.lines, 100000u);
    EXPECT_EQ(many.short_of_memory, 0u);
}

// --- on a terminal ---

const std::string CLEAR = "\r\033[K";

// A machine that runs for ever on two cells.
const char *const LOOPER = "1RB1RB_1LA1LA";

// The batch on a terminal, its progress line drawn at every chance (the
// seams' DORVEX_DRAW_EVERY=0), its JSON lines into the file out.
harness::Options drawn_at_once(void) {
    return stats_run::options(DORVEX_STATS_SEAM_BIN, {{"DORVEX_DRAW_EVERY", "0"}});
}

bool start_on_terminal(harness::Pty *pty, const std::vector<std::string> &args,
                       const std::string &out_path, harness::Options o = drawn_at_once()) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) return false;
    o.pty_stdout = out;
    bool started = pty->start(args, o);
    close(out);
    return started;
}

TEST(BatchTerminal, ProgressAndSummary) {
    TempDir dir;
    std::string list = dir.write("list", "1RB1LB_1LA1RZ\n1RB1LC_1RC1R\n" + std::string(LOOPER) +
                                             "\n1RB1LB_1LA---\n");
    harness::Pty pty;
    ASSERT_TRUE(
        start_on_terminal(&pty, {"--batch", list, "--max-steps", "3000000"}, dir.file("out")));
    ASSERT_TRUE(pty.wait_exit(120));
    EXPECT_EQ(pty.status(), 1);
    std::string shown = pty.output();
    EXPECT_NE(shown.find("\rmachines 1 of 4 | "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rmachines 3 of 4 | "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" | slowest: line 3, "), std::string::npos) << shown;
    const std::string summary = "dorvex-stats: 4 of 4 machines in ";
    size_t at = shown.rfind(CLEAR + summary);
    ASSERT_NE(at, std::string::npos) << shown;
    std::string tail = shown.substr(at + CLEAR.size() + summary.size());
    EXPECT_NE(tail.find(" s: 2 final state, 1 step limit, 1 not loaded\r\n"), std::string::npos)
        << tail;
    EXPECT_EQ(lines_of(harness::read_file(dir.file("out"))).size(), 4u);

    harness::Pty quiet; // no progress line, still the summary
    harness::Options q = stats_run::options();
    ASSERT_TRUE(quiet.start({"--batch", list, "--max-steps", "3000000", "--quiet"}, q));
    ASSERT_TRUE(quiet.wait_exit(120));
    EXPECT_EQ(quiet.output().find("machines 1 of"), std::string::npos) << quiet.output();
    EXPECT_NE(quiet.output().find("dorvex-stats: 4 of 4 machines in "), std::string::npos);

    harness::Pty german; // its lines on the terminal as well
    ASSERT_TRUE(german.start({"-g", "--batch", list, "--max-steps", "3000000"}, drawn_at_once()));
    ASSERT_TRUE(german.wait_exit(120));
    EXPECT_NE(german.output().find("\rAutomaten 1 von 4 | "), std::string::npos) << german.output();
    EXPECT_NE(german.output().find(" Automaten/s | langsamster: Zeile "), std::string::npos);
    size_t de = german.output().rfind(CLEAR + "dorvex-stats: 4 von 4 Automaten in ");
    ASSERT_NE(de, std::string::npos) << german.output();
    EXPECT_NE(german.output().find(" s: 2 Endezustand, 1 Schrittgrenze, 1 nicht geladen\r\n", de),
              std::string::npos)
        << german.output();

    Result pipe = stats({"--batch", list, "--max-steps", "3000000"}); // nothing on a pipe
    EXPECT_EQ(pipe.err, "");
}

// Ctrl-C ends the batch once the running machine is done: its line and
// every line before it are there, whole, then the summary; status 130.
TEST(BatchTerminal, CtrlCAfterTheRunningMachine) {
    TempDir dir;
    std::string list;
    for (int i = 0; i < 200; i++) list += std::string(LOOPER) + "\n";
    list = dir.write("list", list);
    harness::Options o = drawn_at_once();
    o.binary = "/bin/sh"; // which tells the status 130 from the signal's
    harness::Pty pty;
    // noflsh: the terminal keeps what was written around the Ctrl-C.
    ASSERT_TRUE(
        start_on_terminal(&pty,
                          {"-c", "trap true INT; stty noflsh; \"$0\" \"$@\"; echo status=$? >&2",
                           DORVEX_STATS_SEAM_BIN, "--batch", list, "--max-steps", "3000000"},
                          dir.file("out"), o));
    ASSERT_TRUE(pty.wait_for("\rmachines 2 of 200 | ", 120)) << pty.output();
    pty.send("\x03"); // to the terminal's foreground: the shell and the program
    ASSERT_TRUE(pty.wait_exit(120));
    std::string shown = pty.output();
    EXPECT_NE(shown.find("status=130\r\n"), std::string::npos) << shown;
    size_t at = shown.rfind(CLEAR + "dorvex-stats: interrupted after ");
    ASSERT_NE(at, std::string::npos) << shown;
    std::vector<std::string> got = lines_of(harness::read_file(dir.file("out")));
    ASSERT_GE(got.size(), 2u);
    ASSERT_LT(got.size(), 200u);
    EXPECT_NE(
        shown.find("interrupted after " + std::to_string(got.size()) + " of 200 machines in ", at),
        std::string::npos)
        << shown;
    std::string want = "\", \"ending\": \"step_limit\", \"steps\": 3000000, ";
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i].rfind("{\"line\": " + std::to_string(i + 1) + ", \"machine\": \"" +
                                   LOOPER + want,
                               0),
                  0u)
            << got[i];
}

// Whether a SIGINT is pending for the process, for it or for its group.
bool sigint_pending(pid_t pid) {
    std::string status = harness::read_file("/proc/" + std::to_string(pid) + "/status");
    for (const char *key : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
        size_t at = status.find(key);
        if (at == std::string::npos) return false;
        unsigned long long mask = std::stoull(status.substr(at + strlen(key)), nullptr, 16);
        if (mask & (1ull << (SIGINT - 1))) return true;
    }
    return false;
}

// The CPU time the process has used, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::string stat = harness::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return -1;
    std::istringstream in(stat.substr(at + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// The first Ctrl-C lets the running machine go on, even one that never ends;
// a second one ends the program at once, without the summary.
TEST(BatchTerminal, SecondCtrlCEndsAtOnce) {
    TempDir dir;
    std::string list =
        dir.write("list", "1RB1LB_1LA1RZ\n" + std::string(LOOPER) + "\n1RB1LB_1LA1RZ\n");
    harness::Pty pty;
    ASSERT_TRUE(start_on_terminal(&pty, {"--batch", list}, dir.file("out"))); // no step limit
    ASSERT_TRUE(pty.wait_for("\rmachines 1 of 3 | ", 120)) << pty.output();
    // The line comes after the first machine: the looper runs once the
    // program has spent CPU time past it (between two machines it spends none).
    auto t0 = std::chrono::steady_clock::now();
    long ticks = cpu_ticks(pty.pid());
    while (cpu_ticks(pty.pid()) < ticks + 3 && harness::seconds_since(t0) < 60) {}
    pty.kill(SIGINT);
    t0 = std::chrono::steady_clock::now();
    while (sigint_pending(pty.pid()) && harness::seconds_since(t0) < 60) {} // taken, not merged
    pty.kill(SIGINT);
    ASSERT_TRUE(pty.wait_exit(120));
    EXPECT_EQ(pty.signal(), SIGINT);
    EXPECT_EQ(pty.output().find("dorvex-stats: "), std::string::npos) << pty.output();
    EXPECT_EQ(lines_of(harness::read_file(dir.file("out"))).size(), 1u);
}

// --- the command line ---

TEST(BatchCommandLine, Refusals) {
    TempDir dir;
    std::string list = dir.write("list", "1RB1LB_1LA1RZ\n");
    const std::vector<std::vector<std::string>> bad = {
        {"--batch"},
        {"--batch", list, "/dev/null"},
        {"--batch", list, "--copy", dir.file("c")},
        {"--batch", list, "--diagram", dir.file("d.png")},
        {"--batch", list, "--max-steps", "x"},
        {"--batch", list, "--undefined", "maybe"},
        {"/dev/null", "1RB1LB_1LA1RZ", "--tape", list},
        {"/dev/null", "1RB1LB_1LA1RZ", "--shard", "0/2"},
    };
    for (auto &args : bad) {
        Result r = stats(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_NE(r.err.find("usage: dorvex-stats"), std::string::npos) << r.err;
    }
    Result missing = stats({"--batch", dir.file("none")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "dorvex-stats: cannot open the list '" + dir.file("none") + "'\n");
    Result no_tape = stats({"--batch", list, "--tape", dir.file("none")});
    EXPECT_EQ(no_tape.status, 1);
    EXPECT_EQ(no_tape.out, "");
    EXPECT_EQ(no_tape.err, "dorvex-stats: cannot open the tape '" + dir.file("none") + "'\n");
}

} // namespace
