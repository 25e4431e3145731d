#include <gtest/gtest.h>

#include "harness.h"

using harness::run;

TEST(Smoke, BusyBeaver3) {
    harness::TempDir dir;
    std::string ex = std::string(harness::source_dir) + "/examples/busy_beaver_3";
    auto r = run({ex + ".tape", ex + ".tm", dir.file("copy")}, "nn");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(harness::read_file(dir.file("copy")), "111111") << r.out;
}
