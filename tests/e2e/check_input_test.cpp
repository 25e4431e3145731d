// dorvex-check on files as they come: read in pieces, so that a file far
// larger than its memory is checked (through a FIFO under a limit of the
// address space); lines, columns and excerpts right after the window of
// bytes has moved on; /dev/zero refused at element 1 as dorvex refuses it; a
// FIFO left open after an error not waited for; a failed write of standard
// output; file names with control bytes shown visibly on a terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "support/sanitizer.h"
#include "support/run_texts.h"

namespace {

harness::Result check(const std::vector<std::string> &args) {
    harness::Options opts;
    opts.binary = DORVEX_CHECK_BIN;
    opts.timeout = 60;
    return harness::run(args, "", opts);
}

// dorvex-check run by the shell, with a shell command before it (a limit, a
// redirection of its output).
harness::Result check_in_shell(const std::string &before, const std::string &after,
                               const std::vector<std::string> &args) {
    std::vector<std::string> sh = {"-c", before + " exec \"$0\" \"$@\" " + after, DORVEX_CHECK_BIN};
    sh.insert(sh.end(), args.begin(), args.end());
    harness::Options opts;
    opts.binary = "/bin/sh";
    opts.timeout = 60;
    return harness::run(sh, "", opts);
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// A writer of a FIFO on a thread of its own: text, then count bytes of
// filler; the FIFO stays open until release() when hold is set.
class FifoWriter {
  public:
    FifoWriter(const std::string &path, std::string head, size_t filler, std::string tail,
               bool hold = false)
        : thread_([=] {
              int fd = open(path.c_str(), O_WRONLY);
              if (fd < 0) return;
              write_all(fd, head);
              std::string block(1 << 16, 'x');
              for (size_t left = filler; left > 0 && ok_;) {
                  size_t n = left < block.size() ? left : block.size();
                  write_all(fd, block.substr(0, n));
                  left -= n;
              }
              write_all(fd, tail);
              while (hold && !released_) usleep(1000); // until the reader has ended
              close(fd);
          }) {}
    ~FifoWriter() {
        release();
        thread_.join();
    }
    void release() { released_ = true; }

  private:
    void write_all(int fd, const std::string &s) {
        for (size_t at = 0; at < s.size() && ok_;) {
            ssize_t n = write(fd, s.data() + at, s.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok_ = false;
            else
                at += (size_t)n;
        }
    }
    std::atomic<bool> ok_{true}, released_{false};
    std::thread thread_;
};

// A comment of 128 MB through a FIFO, under an address space of 40 MB: a
// checker that kept the file would run out of memory.
TEST(CheckInput, FileFarLargerThanItsMemoryThroughAFifo) {
#ifdef DORVEX_ASAN
    GTEST_SKIP() << "address-space limits and AddressSanitizer do not mix";
#endif
    harness::TempDir dir;
    std::string fifo = dir.file("big.tm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoWriter writer(fifo, "{ a long comment ", 128u << 20, "}\n(0, a0) -> (-1, a0, N)\n");
    auto r = check_in_shell("ulimit -v 40000 &&", "", {fifo});
    EXPECT_EQ(r.out, fifo + ": 1 element, 1 state, 1 symbol; dorvex loads it\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Lines, columns and excerpts far into a file, after the window has moved
// on: the same for a regular file and for a FIFO, except the excerpts of
// lines whose bytes are gone when the finding is known, which only the file
// can give again.
TEST(CheckInput, LinesAndExcerptsFarIntoTheFile) {
    const std::string lines(5000000, '\n');
    const std::string text = "(0, a0) -> (1, a0, R)\n" + lines + "(0, a0) -> (-1, a0, N) (1,\n" +
                             lines + "  a0) -> (2, b0, R)\n";
    const std::string replaced =
        "F:1:1: warning: element 1 (state 0, symbol 'a') is replaced by the later element 2, "
        "which applies\n";
    const std::string replaced_excerpt = "    1 | (0, a0) -> (1, a0, R)\n      | ^\n";
    const std::string rest =
        "F:5000002:1: note: element 2 applies for state 0 and symbol 'a'\n"
        " 5000002 | (0, a0) -> (-1, a0, N) (1,\n"
        "         | ^\n"
        "F:5000002:25: warning: no run reaches state 1 from state 0: its rule is never used\n"
        " 5000002 | (0, a0) -> (-1, a0, N) (1,\n"
        "         |                         ^\n"
        "F:10000003:11: warning: state 2 has no rules: a run that enters it ends in the empty "
        "set\n"
        " 10000003 |   a0) -> (2, b0, R)\n"
        "          |           ^\n"
        "F: 3 elements, 3 states, 2 symbols; dorvex loads it: 3 warnings\n";
    harness::TempDir dir;
    std::string file = dir.write("long.tm", text);
    auto r = check({file});
    EXPECT_EQ(replace_all(r.out, file, "F"), replaced + replaced_excerpt + rest);
    EXPECT_EQ(r.status, 0);
    std::string fifo = dir.file("long.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        FifoWriter writer(fifo, text, 0, "");
        auto p = check({fifo});
        // The lines of elements 1 and 2 left the window before the findings
        // were known: from a FIFO only where they are is said.
        const std::string streamed =
            "F:5000002:1: note: element 2 applies for state 0 and symbol 'a'\n"
            "F:5000002:25: warning: no run reaches state 1 from state 0: its rule is never used\n"
            "F:10000003:11: warning: state 2 has no rules: a run that enters it ends in the "
            "empty set\n"
            " 10000003 |   a0) -> (2, b0, R)\n"
            "          |           ^\n"
            "F: 3 elements, 3 states, 2 symbols; dorvex loads it: 3 warnings\n";
        EXPECT_EQ(replace_all(p.out, fifo, "F"), replaced + streamed);
        EXPECT_EQ(p.status, 0);
    }
    // An error whose element began before the window: its note still shows where.
    std::string error = dir.write("error.tm", "{ a { b" + lines + "} c }\n");
    auto e = check({error});
    EXPECT_EQ(replace_all(e.out, error, "F"),
              "F:5000001:5: error: element 1: expected the state (a number), found '}'\n"
              " 5000001 | } c }\n"
              "         |     ^\n"
              "F:1:5: note: comments do not nest: this '{' inside the comment opens nothing\n"
              "    1 | { a { b\n"
              "      |     ^\n"
              "F:5000001:1: note: this '}' ends the comment; what follows is read as an element\n"
              " 5000001 | } c }\n"
              "         | ^\n"
              "F: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error\n");
    EXPECT_EQ(e.status, 1);
}

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// /dev/zero: dorvex refuses it at element 1, and so does the checker, which
// reads on after that error only 1 MiB and says so.
TEST(CheckInput, DevZeroRefusedAtElementOneAsDorvexDoes) {
    const std::string zeros = repeat("\\x00", 160);
    auto r = check({"/dev/zero"});
    EXPECT_EQ(
        r.out,
        "/dev/zero:1:2: error: element 1: expected the state (a number), found #0\n"
        "    1 | " +
            zeros +
            "...\n"
            "      |     ^\n"
            "/dev/zero:1:1: note: element 1 begins with #0: the first character of an "
            "element opens it and is not checked\n"
            "    1 | " +
            zeros +
            "...\n"
            "      | ^\n"
            "/dev/zero:1:1048578: note: the check stops here, 1 MiB after the first error "
            "(dorvex stops at the first error)\n"
            "    1 | ..." +
            repeat("\\x00", 60) +
            "\n"
            "      | " +
            std::string(243, ' ') +
            "^\n"
            "/dev/zero: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    harness::TempDir dir;
    auto d = harness::run({dir.write("t.tape", "a"), "/dev/zero"});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(run_texts::function_error_at_end(run_texts::EN, d.out,
                                               run_texts::format_error(run_texts::EN)),
              1)
        << d.out;
}

// After the first error the checker reads only what has arrived: a writer
// that keeps its FIFO open does not keep it waiting.
TEST(CheckInput, FifoLeftOpenAfterAnErrorIsNotWaitedFor) {
    harness::TempDir dir;
    std::string fifo = dir.file("open.tm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoWriter writer(fifo, "(0, a) -> (1, b0, R)\n(1, b0) -> (-1, b0, q)\n", 0, "", true);
    auto r = check({fifo});
    writer.release();
    EXPECT_EQ(replace_all(r.out, fifo, "F"),
              "F:1:6: error: element 1: expected the number of the symbol 'a' (write a0)\n"
              "    1 | (0, a) -> (1, b0, R)\n"
              "      |      ^\n"
              "F:2:21: error: element 2: the move letter must be L, R or N, found 'q' [after the "
              "first error]\n"
              "    2 | (1, b0) -> (-1, b0, q)\n"
              "      |                     ^\n"
              "F:3:1: note: the check stops here: nothing more has arrived yet (dorvex stops at "
              "the first error)\n"
              "    3 | \n"
              "      | ^\n"
              "F: 2 elements (2 bad), 0 states, 0 symbols; dorvex refuses it: 2 errors\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.timed_out);
}

// Output that cannot be written is a failure: a message, status 2.
TEST(CheckInput, FailedWriteOfStandardOutputIsAFailure) {
    struct stat st;
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full here";
    harness::TempDir dir;
    std::string good = dir.write("good.tm", "(0, a0) -> (-1, a0, N)\n");
    std::string bad = dir.write("bad.tm", "(0, a0) -> (-1, a0, n)\n");
    const std::string full =
        "dorvex-check: cannot write standard output: No space left on device\n";
    struct {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string err;
    } rows[] = {
        {"report", {good}, 2, full},
        {"errors", {bad}, 2, full},
        {"graph", {"--dot", good}, 2, full},
        {"help", {"--help"}, 2, full},
        {"version", {"--version"}, 2, full},
        {"german",
         {"-g", good},
         2,
         "dorvex-check: kann die Standardausgabe nicht schreiben: No space left on device\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto r = check_in_shell("", ">/dev/full", row.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, row.status);
    }
    // With --dot a file that does not load writes nothing there: its errors
    // go to standard error, and its status stays 1.
    auto r = check_in_shell("", ">/dev/full", {"--dot", bad});
    EXPECT_EQ(r.err.find(bad + ":1:21: error: element 1:"), 0u) << r.err;
    EXPECT_EQ(r.status, 1);
}

// A file name with control bytes cannot type into the terminal: on a real
// terminal every name shows its control bytes as the excerpts do.
TEST(CheckInput, NamesWithControlBytesShownVisiblyOnATerminal) {
    harness::TempDir dir;
    std::string bad = dir.write("x\033[6n.tm", "(0, a0) -> (-1, a0, n)\n");
    std::string tab = dir.write("t\tab\001.tm", "(0, a0) -> (-1, a0, N)\n");
    std::string missing = dir.file("y\033]0;title\007.tm");
    harness::Pty pty;
    harness::Options opts;
    opts.binary = DORVEX_CHECK_BIN;
    ASSERT_TRUE(pty.start({bad, tab, missing}, opts));
    ASSERT_TRUE(pty.wait_exit(60));
    EXPECT_EQ(pty.status(), 2);
    std::string shown = replace_all(pty.output(), dir.path() + "/", "");
    EXPECT_EQ(shown, harness::crlf(
                         "x\\x1b[6n.tm:1:21: error: element 1: the move letter must be L, R or N, "
                         "found 'n'\n"
                         "    1 | (0, a0) -> (-1, a0, n)\n"
                         "      |                     ^\n"
                         "x\\x1b[6n.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: "
                         "1 error\n"
                         "t\\tab\\x01.tm: 1 element, 1 state, 1 symbol; dorvex loads it\n"
                         "dorvex-check: cannot open y\\x1b]0;title\\x07.tm\n"));
    // The graph's name too, with the backslashes that DOT wants.
    auto g = check({"--dot", tab});
    EXPECT_EQ(g.out.find("digraph \"" + dir.path() + "/t\\\\tab\\\\x01.tm\" {\n"), 0u) << g.out;
}

} // namespace
