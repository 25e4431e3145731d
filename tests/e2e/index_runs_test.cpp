// The rule index as runs meet it: a machine with few states runs on tables
// of all 256 symbols, one with many states on tables that hold only the
// range of symbols each state uses. Both must give the same runs, also for
// symbols below, inside and above a state's range that have no rule; and a
// run without the index, which scans the list, is the same run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/run_texts.h"

using namespace run_texts;

namespace {

// States 0 .. n-1; each has rules for 'b' and 'd' only: 'b' becomes 'x' and
// the head moves on into the next state, 'd' halts. The tape is n-1 'b's and
// then the last symbol, read in state n-1.
std::string chain(int n) {
    std::string tm;
    for (int i = 0; i < n; i++) {
        std::string s = std::to_string(i);
        tm += "(" + s + ",b0)->(" + std::to_string(i + 1) + ",x0,R)\n";
        tm += "(" + s + ",d0)->(-1,d0,N)\n";
    }
    return tm;
}

TEST(IndexRuns, FewAndManyStatesRunAlike) {
    struct Row {
        char last;
        End end;
    } rows[] = {
        {'a', EMPTY_SET}, // below the state's range
        {'c', EMPTY_SET}, // inside it, without a rule
        {'e', EMPTY_SET}, // above it
        {'d', FINAL},
    };
    harness::TempDir dir;
    for (int n : {3, 100, 20000}) { // 20,000 states: more than get tables of 256
        std::string tm = dir.write("tm", chain(n));
        for (const Row &row : rows) {
            SCOPED_TRACE("states " + std::to_string(n) + ", last symbol " + row.last);
            std::string tape = std::string(n - 1, 'b') + row.last;
            auto r = harness::run({dir.write("tape", tape), tm, dir.file("copy")}, "",
                                  harness::Options());
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, whole(EN, PLAIN, NO, "", row.end, NO));
            EXPECT_EQ(harness::read_file(dir.file("copy")), std::string(n - 1, 'x') + row.last);
        }
    }
}

// Without memory for the index a run scans the list, and nothing else
// changes: every example's whole output and tape copy, through the seam.
TEST(IndexRuns, RunWithoutTheIndexIsTheSame) {
    harness::TempDir dir;
    for (const char *ex : {"busy_beaver_4", "palindrome", "string_copy", "unary_addition"}) {
        SCOPED_TRACE(ex);
        std::string base = std::string(harness::source_dir) + "/examples/" + ex;
        std::vector<std::string> args = {base + ".tape", base + ".tm", dir.file("copy")};
        harness::Options plain, no_index;
        plain.binary = no_index.binary = harness::seam_program;
        no_index.env = {{"DORVEX_FAIL_INDEX", "1"}};
        auto a = harness::run(args, "yy", plain);
        std::string copy_a = harness::read_file(dir.file("copy"));
        auto b = harness::run(args, "yy", no_index);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(harness::read_file(dir.file("copy")), copy_a);
    }
}

} // namespace
