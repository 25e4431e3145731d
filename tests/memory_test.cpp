// Memory exhaustion end to end: under a limit of the process's address space
// (or data segment) the memory budget must run out before the system says
// no, and the program's own out-of-memory paths must follow. The limit is set
// in the child by the shell's ulimit, just before the program starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

using harness::run;

#if defined(__SANITIZE_ADDRESS__)
#define DORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORVEX_ASAN 1
#endif
#endif

namespace {

// The shadow memory of AddressSanitizer needs far more address space than
// any limit that we could set.
#ifdef DORVEX_ASAN
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "address-space limits and AddressSanitizer do not mix"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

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

const std::string HEAD = "Loading tape file...OK\n"
                         "Loading state-transition function...OK\n"
                         "\nShow tape content before machine start ? (y/n)\n"
                         "\n*** Starting machine *** (Cancel with ESC)\n\n";

// Everything after the banner and the initialisation line.
std::string after_init(const std::string &out) {
    const std::string init = "Initializing Turing Machine\n";
    size_t at = out.find(init);
    return at == std::string::npos ? out : out.substr(at + init.size());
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
        EXPECT_EQ(after_init(r.out), HEAD + "\nThe machine has terminated.\nOut of memory !\n"
                                            "\nShow tape content after termination ? (y/n) :\n"
                                            "\nSave tape content after termination into separate "
                                            "file...OK\n"
                                            "\nOK - terminating program !\n");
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
    EXPECT_NE(r.out.find("\nThe machine has terminated.\nIt has reached a final state !\n"),
              std::string::npos)
        << r.out;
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
    EXPECT_EQ(after_init(r.out),
              "Loading tape file\nERROR - can not move data to stack : memory problem\n");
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
    EXPECT_EQ(after_init(r.out),
              "Loading tape file\nERROR - can not move data to stack : memory problem\n");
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
    const std::string head = "Loading tape file...OK\nLoading state-transition function"
                             "\nERROR - can not insert new list element : memory problem\n"
                             "The error occured at the ";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    int element = atoi(out.c_str() + head.size());
    EXPECT_EQ(out, head + std::to_string(element) + ". element\n");
    // As many as the rule nodes alone allow: the index is made only for
    // the run, so it cannot be what fails first.
    EXPECT_GT(element, 500000);
    EXPECT_LT(element, elements);
}

} // namespace
