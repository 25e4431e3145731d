// The companions as an attacker or a careless user meets them: batch lines
// that are too long, hold NUL or bytes of no UTF-8, memory that runs out, a
// tape copy larger than the disk or stopped by Ctrl-C, pictures over the
// inputs, control bytes in arguments, rates beyond any double, output to a
// full disk, and the machine of no rules in the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "support/json.h"
#include "support/sanitizer.h"

namespace {

using harness::names_in;
using harness::Result;
using harness::TempDir;

#ifdef DORVEX_STATS_BIN
const std::string STATS = DORVEX_STATS_BIN;
#endif

// The program run by a shell script: "$0" is the program, "$@" its arguments.
Result shell(const std::string &script, const std::string &program,
             const std::vector<std::string> &args, const std::string &input = "") {
    harness::Options o;
    o.binary = "/bin/sh";
    std::vector<std::string> a = {"-c", script, program};
    a.insert(a.end(), args.begin(), args.end());
    return harness::run(a, input, o);
}

Result run_program(const std::string &program, const std::vector<std::string> &args,
                   const std::string &input = "") {
    return shell("exec \"$0\" \"$@\"", program, args, input);
}

const char *const BB2_LINE = "{\"line\": %d, \"machine\": \"1RB1LB_1LA1RZ\", \"ending\": "
                             "\"final\", \"steps\": 6, \"state\": -1, \"symbol\": 49, "
                             "\"state_letter\": \"Z\", \"symbol_digit\": 1, \"head\": "
                             "0, \"leftmost\": -2, \"rightmost\": 1, \"cells\": 4, \"non_blank\": "
                             "4}\n";

std::string bb2_line(int line) {
    char buf[256];
    snprintf(buf, sizeof buf, BB2_LINE, line);
    return buf;
}

#ifdef DORVEX_STATS_BIN

// --- the batch ---

// Every line that cannot run is an error line of its own, valid JSON
// whatever its bytes, and the batch goes on with the next line.
TEST(BatchAttack, BadLinesAreErrorLinesAndTheBatchGoesOn) {
    const std::string longest(1 << 20, ' '); // the longest line read whole
    const struct {
        const char *name;
        std::string list, out;
    } rows[] = {
        {"NUL byte", std::string("1RB1LB_1LA1RZ\0garbage\n1RB1LB_1LA1RZ\n", 36),
         "{\"line\": 1, \"machine\": \"1RB1LB_1LA1RZ\\u0000garbage\", \"error\": \"a NUL byte in "
         "the line\"}\n" +
             bb2_line(2)},
        {"bytes of no UTF-8", "\xff\xfe\x7f\xc3\xa9\xc2\x85\xed\xa0\x80\n1RB1LB_1LA1RZ\n",
         "{\"line\": 1, \"machine\": "
         "\"\\u00ff\\u00fe\\u007f\xc3\xa9\xc2\x85\\u00ed\\u00a0\\u0080\", "
         "\"error\": \"can not open state-transition function\"}\n" +
             bb2_line(2)},
        {"a line of 1 MiB", longest.substr(13) + "1RB1LB_1LA1RZ\n", bb2_line(1)},
        {"a line beyond 1 MiB", longest + "1RB1LB_1LA1RZ\n1RB1LB_1LA1RZ\n",
         "{\"line\": 1, \"machine\": \"" + longest.substr(0, 64) +
             "\", \"error\": \"the line is longer than 1048576 bytes\"}\n" + bb2_line(2)},
        {"a comment beyond 1 MiB", "#" + longest + "\n1RB1LB_1LA1RZ\n", bb2_line(2)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Result r = run_program(STATS, {"--batch", "-"}, row.list);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.status, row.out.find("\"error\"") != std::string::npos ? 1 : 0) << r.err;
    }
}

// Memory that runs out (under an address-space limit) is told: a line too
// long to hold is its error line and the lines after it still run; a tape
// too large for memory is a message and status 1, never an abort.
TEST(BatchAttack, MemoryThatRunsOutIsToldNeverASilentStop) {
#ifdef DORVEX_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under the limit";
#endif
    TempDir dir;
    std::string tape = dir.file("big.tape");
    ASSERT_EQ(truncate(dir.write("big.tape", "").c_str(), 400 << 20), 0);
    Result line =
        shell("ulimit -v 100000; { printf '1RB1LB_1LA1RZ\\n'; head -c 300000000 "
              "/dev/zero | tr '\\0' 1; printf '\\n1RB1LB_1LA1RZ\\n'; } | \"$0\" --batch -",
              STATS, {});
    EXPECT_EQ(line.out, bb2_line(1) + "{\"line\": 2, \"machine\": \"" + std::string(64, '1') +
                            "\", \"error\": \"the line is longer than 1048576 bytes\"}\n" +
                            bb2_line(3));
    EXPECT_EQ(line.status, 1);
    Result big = shell("ulimit -v 100000; exec \"$0\" \"$@\"", STATS,
                       {"--batch", "-", "--tape", tape}, "1RB1LB_1LA1RZ\n");
    EXPECT_EQ(big.out, "");
    EXPECT_EQ(big.err, "dorvex-stats: no memory for the tape '" + tape + "'\n");
    EXPECT_EQ(big.status, 1);
}

// --- the tape copy ---

// A copy larger than its file system's free space is refused before the
// file is opened: a file written in place (it has a second link) keeps its
// bytes. In a tmpfs of 1 MiB, in a mount namespace of the program's own.
TEST(CopyAttack, LargerThanTheFreeSpaceIsRefusedAtOnce) {
    TempDir dir;
    std::string tape = dir.write("t.tape", std::string(2 << 20, 'a'));
    std::string tm = dir.write("t.tm", "(0, a0) -> (-1, b0, N)\n");
    const char *const script =
        "exec 3<\"$1\" 4<\"$2\" 5<\"$0\" && mount -t tmpfs -o size=1m none /tmp && "
        "echo old >/tmp/copy && ln /tmp/copy /tmp/link && /dev/fd/5 /dev/fd/3 /dev/fd/4 "
        "--copy /tmp/copy --quiet >/dev/null; echo \"status=$? $(cat /tmp/copy)\"";
    harness::Options o;
    o.binary = "/usr/bin/unshare";
    if (harness::run({"-rm", "/bin/true"}, "", o).status != 0)
        GTEST_SKIP() << "no private mount namespace here";
    Result r = harness::run({"-rm", "/bin/sh", "-c", script, STATS, tape, tm}, "", o);
    EXPECT_EQ(r.out, "status=1 old\n");
    EXPECT_EQ(r.err, "\nSave tape content after termination into separate file\nERROR - can not "
                     "store data into separate tape file\n");
}

#ifdef DORVEX_HAS_FAST
// The same for the engine's tape of 5 * 10^19 cells: refused at once.
TEST(CopyAttack, TheEnginesHugeTapeIsRefusedAtOnce) {
    TempDir dir;
    std::string copy = dir.write("copy", "old");
    Result r = run_program(STATS, {"/dev/null", "1RB0RA_1LA0LB", "--fast", "--max-steps",
                                   "100000000000000000000", "--copy", copy, "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"cells\": 50000000000000000001,"), std::string::npos) << r.out;
    EXPECT_EQ(harness::read_file(copy), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"copy"});
}
#endif

// The shell that runs the program on a terminal and prints its status;
// noflsh keeps what the program wrote around the Ctrl-C.
std::vector<std::string> with_status(const std::vector<std::string> &line) {
    std::vector<std::string> a = {"-c",
                                  "trap true INT; stty noflsh; \"$0\" \"$@\"; echo status=$?"};
    a.insert(a.end(), line.begin(), line.end());
    return a;
}

// Ctrl-C while the copy is written (held at its first buffer by the test
// seam): the copy is given up, the old file kept and no new file left, the
// report still comes, status 130.
TEST(CopyAttack, CtrlCAbandonsTheCopy) {
    TempDir dir;
    std::string copy = dir.write("copy", "old");
    harness::Options o;
    o.binary = "/bin/sh";
    o.env = {{"DORVEX_COPY_PAUSE", "1"}};
    harness::Pty pty;
    ASSERT_TRUE(pty.start(with_status({DORVEX_STATS_SEAM_BIN, "/dev/null", "1RB1LB_1LA1RZ",
                                       "--copy", copy, "--json"}),
                          o));
    ASSERT_TRUE(pty.wait_for("[copy paused]", 120)) << pty.output();
    pty.send("\x03");
    ASSERT_TRUE(pty.wait_exit(120));
    std::string shown = pty.output();
    EXPECT_NE(shown.find("dorvex-stats: tape copy interrupted, the old file is kept: '" + copy +
                         "'\r\n{\"ending\": \"final\", \"steps\": 6,"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("status=130\r\n"), std::string::npos) << shown;
    EXPECT_EQ(harness::read_file(copy), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"copy"});
}

// --- pictures ---

// --diagram naming an input is refused before the run (status 1, the path
// named, the file as it was); --diagram and --copy naming one file (the
// same path, or a link to it) is a usage error.
TEST(PictureAttack, NeverOverAnInputNorOverTheCopy) {
    TempDir dir;
    std::string tm = dir.write("f2.tm", "(0, *0) -> (-1, 10, R)\n");
    std::string tape = dir.write("t.tape", "ab");
    std::string out = dir.write("out.png", "old");
    ASSERT_EQ(link(out.c_str(), dir.file("hard.png").c_str()), 0);
    ASSERT_EQ(symlink(out.c_str(), dir.file("soft.png").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } rows[] = {
        {{"/dev/null", tm, "--diagram", tm},
         1,
         "dorvex-stats: the diagram would overwrite an input file: '" + tm + "'\n"},
        {{tape, tm, "--diagram", tape},
         1,
         "dorvex-stats: the diagram would overwrite an input file: '" + tape + "'\n"},
        {{tape, tm, "--diagram", out, "--copy", out},
         2,
         "dorvex-stats: --copy and --diagram name the same file: '" + out + "'\n"},
        {{tape, tm, "--diagram", dir.file("hard.png"), "--copy", out},
         2,
         "dorvex-stats: --copy and --diagram name the same file: '" + dir.file("hard.png") + "'\n"},
        {{tape, tm, "--diagram", dir.file("soft.png"), "--copy", out},
         2,
         "dorvex-stats: --copy and --diagram name the same file: '" + dir.file("soft.png") + "'\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.args[3]);
        Result r = run_program(STATS, row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err.substr(0, r.err.find("\n") + 1), row.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(harness::read_file(tm), "(0, *0) -> (-1, 10, R)\n");
    EXPECT_EQ(harness::read_file(tape), "ab");
    EXPECT_EQ(harness::read_file(out), "old");
}

// --- figures ---

// rate is d.dddde+N, and 10^zeros steps in seconds to within tolerance
// (in powers of ten).
void expect_rate(const std::string &rate, int zeros, double seconds, double tolerance) {
    ASSERT_EQ(rate.find("e+"), 6u) << rate;
    for (size_t i : {0, 2, 3, 4, 5}) EXPECT_TRUE(isdigit((unsigned char)rate[i])) << rate;
    EXPECT_EQ(rate[1], '.');
    double log_rate =
        log10(strtod(rate.substr(0, 6).c_str(), nullptr)) + strtod(rate.c_str() + 8, nullptr);
    EXPECT_NEAR(log_rate, zeros - log10(seconds), tolerance) << rate;
}

// Rates beyond any double are JSON numbers in scientific notation, the
// same form in the text report.
TEST(FiguresAttack, RatesAreJsonNumbers) {
#ifndef DORVEX_HAS_FAST
    GTEST_SKIP() << "no --fast in this build";
#endif
    for (int zeros : {450, 5000}) {
        SCOPED_TRACE(zeros);
        std::string limit = "1" + std::string((size_t)zeros, '0');
        std::vector<std::string> args = {"/dev/null",   "1RB0RA_1LA0LB", "--fast",
                                         "--max-steps", limit,           "--quiet"};
        Result text = run_program(STATS, args);
        args.push_back("--json");
        Result json = run_program(STATS, args);
        ASSERT_EQ(json.status, 0) << json.err;
        std::string field = json::field(json.out, "seconds");
        ASSERT_NE(field, "<missing>") << json.out;
        double seconds = strtod(field.c_str(), nullptr);
        field = json::field(json.out, "steps_per_second");
        ASSERT_NE(field, "<missing>") << json.out;
        expect_rate(field, zeros, seconds, 0.05);
        // The text report: "Time:      0.004 s, 2.6171e+452 steps/s".
        size_t at = text.out.find("Time:      ");
        ASSERT_NE(at, std::string::npos) << text.out;
        seconds = strtod(text.out.c_str() + at + 11, nullptr);
        size_t from = text.out.find(" s, ", at) + 4;
        if (seconds > 0) // else too short for its three decimals
            expect_rate(text.out.substr(from, text.out.find(' ', from) - from), zeros, seconds,
                        seconds > 0.01 ? 0.1 : 0.5); // its seconds have three decimals
    }
}

#endif // DORVEX_STATS_BIN

// --- every companion ---

struct Companion {
    const char *name;
    std::string program;
    int failure; // its status when standard output cannot be written
};

std::vector<Companion> companions() {
    std::vector<Companion> c;
#ifdef DORVEX_CHECK_BIN
    c.push_back({"dorvex-check", DORVEX_CHECK_BIN, 2});
#endif
#ifdef DORVEX_CONVERT_BIN
    c.push_back({"dorvex-convert", DORVEX_CONVERT_BIN, 1});
#endif
#ifdef DORVEX_STATS_BIN
    c.push_back({"dorvex-stats", DORVEX_STATS_BIN, 1});
#endif
#ifdef DORVEX_WATCH_BIN
    c.push_back({"dorvex-watch", DORVEX_WATCH_BIN, 1});
#endif
    return c;
}

// --help, --version and any output into a full disk: the message and the
// failure status, in every companion.
TEST(OutputAttack, AFullDiskIsAFailureInEveryCompanion) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    for (const Companion &c : companions())
        for (const char *arg : {"--help", "--version", "1RB1LB_1LA1RZ"}) {
            SCOPED_TRACE(std::string(c.name) + " " + arg);
            std::vector<std::string> args = {arg};
            std::string name = c.name;
            if (name == "dorvex-watch" && arg[0] != '-') continue; // runs on a terminal only
            if (name == "dorvex-stats" && arg[0] != '-') args = {"/dev/null", arg};
            Result r = shell("exec \"$0\" \"$@\" >/dev/full", c.program, args);
            EXPECT_EQ(r.status, c.failure);
            EXPECT_EQ(r.err, name + ": cannot write standard output: " + strerror(ENOSPC) + "\n");
        }
}

// Arguments and names that the companions echo in their messages show their
// control bytes visibly, so that no argument can type into the terminal.
TEST(NamesAttack, EveryEchoedArgumentIsShownVisibly) {
    const std::string esc = "x\033[6n", shown = "x\\x1b[6n";
    TempDir dir;
    std::string bad = dir.write(esc, "(0, a0 -> (1, b0, N)\n");
    std::string nothing = dir.write("no" + esc + ".tm", "(0, *0) -> (0, 10, Q)\n");
    struct Row {
        std::string program;
        std::vector<std::string> args;
        std::string err; // the first line
    };
    std::vector<Row> rows;
#ifdef DORVEX_CONVERT_BIN
    rows.push_back(
        {DORVEX_CONVERT_BIN, {esc}, "dorvex-convert: cannot open the file '" + shown + "'"});
    rows.push_back({DORVEX_CONVERT_BIN,
                    {"--" + esc},
                    "dorvex-convert: unknown option or wrong value: '--" + shown + "'"});
    rows.push_back({DORVEX_CONVERT_BIN,
                    {bad},
                    "dorvex-convert: '" + dir.path() + "/" + shown +
                        "': dorvex does not load the file, the error is at element 1 "
                        "(dorvex-check shows where and why)"});
#endif
#ifdef DORVEX_CHECK_BIN
    rows.push_back(
        {DORVEX_CHECK_BIN, {"--" + esc}, "dorvex-check: unknown option '--" + shown + "'"});
#endif
#ifdef DORVEX_WATCH_BIN
    rows.push_back(
        {DORVEX_WATCH_BIN,
         {"a", "b", "--speed", esc},
         "dorvex-watch: --speed: neither full nor a number from 1 to 1000000: '" + shown + "'"});
    rows.push_back(
        {DORVEX_WATCH_BIN, {"--" + esc}, "dorvex-watch: unknown option '--" + shown + "'"});
#endif
    for (const Row &row : rows) {
        SCOPED_TRACE(row.err);
        Result r = run_program(row.program, row.args);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), row.err);
        EXPECT_EQ(r.err.find('\033'), std::string::npos);
        EXPECT_NE(r.status, 0);
    }
}

#ifdef DORVEX_CONVERT_BIN
// A machine without a single rule has the text form ---, both ways.
TEST(ConvertAttack, TheMachineOfNoRulesRoundTrips) {
    TempDir dir;
    Result e = run_program(DORVEX_CONVERT_BIN, {"--undefined", "empty", "---"});
    ASSERT_EQ(e.status, 0) << e.err;
    for (const std::string &content : {e.out, std::string("{ nothing but a comment }\n")}) {
        SCOPED_TRACE(content);
        Result back = run_program(DORVEX_CONVERT_BIN, {dir.write("e.tm", content)});
        EXPECT_EQ(back.out, "---\n");
        EXPECT_EQ(back.err, "");
        EXPECT_EQ(back.status, 0);
    }
}
#endif

} // namespace
