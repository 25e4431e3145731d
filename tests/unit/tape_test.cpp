// The tape and its files in process: loading, showing and saving with the
// console output captured byte for byte in both languages, the failures of
// each, the release of everything. (As users meet them through the built
// program, they are in the end-to-end files named after those behaviours.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/options.h"
#include "machine/index.h"
#include "platform/membudget.h"
#include "rules/rules.h"
#include "support/harness.h"
#include "support/program_state.h"
#include "support/run_texts.h"
#include "support/stack_check.h"
#include "tape/tape.h"

namespace {

using namespace run_texts;

struct Captured {
    int result;
    std::string out;
};

// Run f with standard output captured.
template <class F> Captured capture(F f) {
    harness::StdoutCapture cap;
    Captured c;
    c.result = f();
    c.out = cap.take();
    return c;
}

std::string cells(const Stack &s) {
    return stack_checked(s, s.z == tape_left.z ? "tape_left" : "tape_right", 1u << 20);
}

// The whole tape from its leftmost cell, read without changing it.
std::string whole_tape() {
    std::string left = cells(tape_left);
    return std::string(left.rbegin(), left.rend()) + cells(tape_right);
}

// Move the head n cells to the right, as the machine does.
void move_right(size_t n) {
    for (size_t i = 0; i < n; i++) ASSERT_EQ(stack_push(&tape_left, stack_pop(&tape_right)), 1);
}

const std::string five_bytes("\x00\xff\x0d\x0a\x1a", 5);

// Each test runs in both languages; msg picks the text of the current one.
class TapeFiles : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        live_ = program_fresh();
        options.opt_german = GetParam();
    }
    void TearDown() override { program_released(live_, !released_); }
    static Lang lang() { return options.opt_german ? DE : EN; }
    static std::string loading() { return loading_tape(lang()); }
    static std::string saving() { return run_texts::saving(lang()); }
    Captured load(const std::string &path) {
        return capture([&] { return load_tape(path.c_str()); });
    }
    Captured save(const std::string &path) {
        return capture([&] { return save_tape(path.c_str()); });
    }
    harness::TempDir dir_;
    long live_ = 0;
    bool released_ = false;
};

INSTANTIATE_TEST_SUITE_P(Tape, TapeFiles, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param ? "German" : "English");
                         });

TEST_P(TapeFiles, EveryByteRoundTrips) {
    std::string tape = five_bytes + "a" + five_bytes;
    Captured l = load(dir_.write("tape", tape));
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.out, loading() + OK);
    EXPECT_TRUE(stack_empty(&tape_left));
    EXPECT_EQ(cells(tape_right), tape) << "head on the first byte, every byte a cell";
    Captured s = save(dir_.file("copy"));
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.out, saving() + OK);
    EXPECT_EQ(harness::read_file(dir_.file("copy")), tape);
    EXPECT_TRUE(stack_empty(&tape_left) && stack_empty(&tape_right)) << "saving consumes the tape";
}

TEST_P(TapeFiles, EmptyFile) {
    Captured l = load(dir_.write("tape", ""));
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.out, loading() + OK);
    EXPECT_TRUE(stack_empty(&tape_left) && stack_empty(&tape_right));
    Captured sh = capture(show_tape);
    EXPECT_EQ(sh.result, 1);
    EXPECT_EQ(sh.out, empty_tape(lang()));
    Captured s = save(dir_.file("copy"));
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.out, saving() + OK);
    bool exists = false;
    EXPECT_EQ(harness::read_file(dir_.file("copy"), &exists), "");
    EXPECT_TRUE(exists);
}

// From any head position the whole tape is shown from its leftmost cell,
// line-end bytes as they are; the tape stays, the head ends on the left.
TEST_P(TapeFiles, ShowFromAnyHeadPosition) {
    const std::string tape = "ab\ncd" + five_bytes + "*";
    for (size_t head : {size_t(0), size_t(1), size_t(4), tape.size() - 1, tape.size()}) {
        SCOPED_TRACE("head at " + std::to_string(head));
        ASSERT_EQ(load(dir_.write("tape", tape)).result, 1);
        move_right(head);
        ASSERT_EQ(whole_tape(), tape);
        for (int call = 0; call < 2; call++) {
            Captured sh = capture(show_tape);
            EXPECT_EQ(sh.result, 1);
            EXPECT_EQ(sh.out, tape);
            EXPECT_TRUE(stack_empty(&tape_left));
            EXPECT_EQ(cells(tape_right), tape);
        }
        while (!stack_empty(&tape_right)) stack_pop(&tape_right);
    }
}

TEST_P(TapeFiles, SaveFromTheMiddleWritesTheWholeTapeAndEmptiesIt) {
    ASSERT_EQ(load(dir_.write("tape", "hello")).result, 1);
    move_right(3);
    Captured s = save(dir_.file("copy"));
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.out, saving() + OK);
    EXPECT_EQ(harness::read_file(dir_.file("copy")), "hello");
    EXPECT_TRUE(stack_empty(&tape_left));
    EXPECT_TRUE(stack_empty(&tape_right));
    EXPECT_EQ(node_pool.live, live_ + 4) << "only the sentinel nodes are left";
}

TEST_P(TapeFiles, LongerCopyIsTruncated) {
    dir_.write("copy", std::string(5000, 'X'));
    ASSERT_EQ(load(dir_.write("tape", "ab")).result, 1);
    EXPECT_EQ(save(dir_.file("copy")).result, 1);
    EXPECT_EQ(harness::read_file(dir_.file("copy")), "ab");
}

// The tape file is closed after loading, so the copy may replace it.
TEST_P(TapeFiles, CopyPathIsTheTapePath) {
    std::string path = dir_.write("tape", "xyz" + five_bytes);
    ASSERT_EQ(load(path).result, 1);
    stack_pop(&tape_right);
    ASSERT_EQ(stack_push(&tape_right, 'Q'), 1);
    Captured s = save(path);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.out, saving() + OK);
    EXPECT_EQ(harness::read_file(path), "Qyz" + five_bytes);
}

TEST_P(TapeFiles, TapeFileThatCannotBeRead) {
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {dir_.file("missing"), tape_open_error(lang())},
        // A directory opens, then every read fails without an end of file.
        {dir_.path(), tape_read_error(lang())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        alarm(10); // a load that never ends fails the test instead of hanging
        Captured l = load(c.path);
        alarm(0);
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.out, loading() + c.message);
        EXPECT_TRUE(stack_empty(&tape_left) && stack_empty(&tape_right));
    }
}

TEST_P(TapeFiles, CopyFileThatCannotBeCreated) {
    const std::string open_error = copy_open_error(lang());
    for (const std::string &path : {dir_.path(), dir_.file("no/such/folder")}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(load(dir_.write("tape", "abc")).result, 1);
        Captured s = save(path);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.out, saving() + open_error);
        EXPECT_EQ(whole_tape(), "abc") << "nothing taken from the tape";
        while (!stack_empty(&tape_right)) stack_pop(&tape_right);
    }
}

// On a full disk a small copy fails only when it is closed; a big one
// already while it is written. Neither may report success.
TEST_P(TapeFiles, CopyOntoAFullDevice) {
    struct stat st;
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    for (size_t size : {size_t(3), size_t(1) << 17}) {
        SCOPED_TRACE("tape of " + std::to_string(size) + " bytes");
        ASSERT_EQ(load(dir_.write("tape", std::string(size, 'k'))).result, 1);
        move_right(1);
        Captured s = save("/dev/full");
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.out, saving() + copy_write_error(lang()));
        while (!stack_empty(&tape_left)) stack_pop(&tape_left);
        while (!stack_empty(&tape_right)) stack_pop(&tape_right);
    }
}

// Out of memory while loading: the message, the bytes read before kept in
// the tape, and release_all gives back every cell and the pool itself.
TEST_P(TapeFiles, LoadOutOfMemoryThenReleaseAll) {
    ASSERT_EQ(node_pool.live, 4) << "another test kept cells";
    ASSERT_EQ(rule_insert(Transition{}), 1);
    mem_fail_cell_at = 4;
    Captured l = load(dir_.write("tape", "0123456789"));
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, loading() + tape_memory_error(lang()));
    EXPECT_EQ(cells(tape_right), "012");
    EXPECT_TRUE(stack_empty(&tape_left));
    release_all();
    released_ = true;
    EXPECT_EQ(node_pool.live, 0);
    EXPECT_EQ(node_pool.blocks, nullptr);
    EXPECT_EQ(rule_list, nullptr);
    EXPECT_EQ(index_form, INDEX_NONE);
}

// Out of memory while moving cells: show and save fail without a message,
// a failed save leaves an empty copy, and all is still released.
TEST_P(TapeFiles, ShowAndSaveOutOfMemory) {
    ASSERT_EQ(load(dir_.write("tape", "abcdef")).result, 1);
    move_right(3);
    mem_fail_cell_at = 2; // in the rewind
    Captured sh = capture(show_tape);
    EXPECT_EQ(sh.result, 0);
    EXPECT_EQ(sh.out, "");
    release_all();
    ASSERT_TRUE(stack_init(&tape_left) && stack_init(&tape_right));
    ASSERT_EQ(load(dir_.write("tape", "abcdef")).result, 1);
    move_right(2);
    mem_fail_cell_at = 6; // rewind 2, printing 3, the 4th cell fails
    sh = capture(show_tape);
    EXPECT_EQ(sh.result, 0);
    EXPECT_EQ(sh.out, "abc");
    release_all();
    ASSERT_TRUE(stack_init(&tape_left) && stack_init(&tape_right));
    ASSERT_EQ(load(dir_.write("tape", "abcdef")).result, 1);
    move_right(2);
    dir_.write("copy", "old");
    mem_fail_cell_at = 1;
    Captured s = save(dir_.file("copy"));
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.out, saving());
    EXPECT_EQ(harness::read_file(dir_.file("copy")), "old") << "a failed save keeps the old file";
}

} // namespace
