// The function file read from a FIFO, end to end: the loader scans the
// bytes as they arrive and stops at the first error at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/harness.h"
#include "support/run_texts.h"

namespace {

using namespace run_texts;

// A function file that is a FIFO whose writer stays open: what has arrived
// is read and scanned, and the first error ends the load at once, without
// waiting for the end of the writer's data.
TEST(LoaderStreams, FifoFailsAtTheFirstErrorWhileItsWriterIsOpen) {
    const struct {
        const char *name, *text;
        int element;
    } cases[] = {
        {"junk", "junk", 1},
        {"second element malformed", "(0, a0) -> (1, b0, R)\n(1, a0) -> (2, b0, r)\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        harness::TempDir dir;
        std::string fifo = dir.file("f.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int writer = open(fifo.c_str(), O_RDWR); // open for as long as the test runs
        ASSERT_GE(writer, 0);
        std::string text = c.text;
        ASSERT_EQ(write(writer, text.data(), text.size()), (ssize_t)text.size());
        harness::Options opts;
        opts.timeout = 60;
        auto r = harness::run({dir.write("t.tape", "ab"), fifo}, "", opts);
        close(writer);
        EXPECT_FALSE(r.timed_out) << "the load waited for the writer";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, head(EN, false) + loading_tape(EN) + OK +
                             function_error(EN, format_error(EN), c.element));
    }
}

} // namespace
