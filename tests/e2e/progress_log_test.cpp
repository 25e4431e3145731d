// A log shows how far the program got: with standard output a pipe, each
// text before a phase that can take long (a load, a run) is written out
// before the phase begins, so that a run killed in it leaves a log that ends
// there.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/harness.h"
#include "support/run_texts.h"

namespace {

using namespace run_texts;
using Clock = std::chrono::steady_clock;

// Read fd into *got until it ends with want; false on a timeout or if it
// holds anything else.
bool read_until(int fd, const std::string &want, std::string *got, double timeout = 60) {
    auto t0 = Clock::now();
    while (got->size() < want.size()) {
        if (harness::seconds_since(t0) > timeout) break;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got->append(buf, (size_t)n);
    }
    return *got == want;
}

// The tape and the function file are FIFOs, so each load waits until the
// test writes its file; the machine never halts. The log must show each
// phase as it begins.
TEST(ProgressLog, EachLongPhaseIsInTheLogBeforeItBegins) {
    harness::TempDir dir;
    std::string tape = dir.file("tape"), rules = dir.file("tm");
    ASSERT_EQ(mkfifo(tape.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(rules.c_str(), 0600), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    harness::Pty job;
    harness::Options opts;
    opts.pty_stdout = out[1];
    ASSERT_TRUE(job.start({tape, rules, dir.file("copy")}, opts));
    close(out[1]);

    std::string log, want = banner() + init(EN, false) + loading_tape(EN);
    EXPECT_TRUE(read_until(out[0], want, &log)) << "log: " << log;
    int fd = open(tape.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "ab", 2), 2);
    close(fd);

    want += "...OK\n" + loading_function(EN);
    EXPECT_TRUE(read_until(out[0], want, &log)) << "log: " << log;
    fd = open(rules.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string endless = "(0, a0) -> (0, a0, N)\n";
    ASSERT_EQ(write(fd, endless.data(), endless.size()), (ssize_t)endless.size());
    close(fd);

    want += "...OK\n" + question_before(EN);
    EXPECT_TRUE(read_until(out[0], want, &log)) << "log: " << log;
    job.send("n");
    want = prologue(EN, PLAIN) + before(EN, NO) + start(EN, false);
    EXPECT_TRUE(read_until(out[0], want, &log)) << "log: " << log;

    job.kill(SIGTERM); // as timeout(1) does
    ASSERT_TRUE(job.wait_exit());
    EXPECT_EQ(job.signal(), SIGTERM);
    char c;
    EXPECT_EQ(read(out[0], &c, 1), 0) << "more in the log";
    close(out[0]);
    EXPECT_EQ(log, want);
}

} // namespace
