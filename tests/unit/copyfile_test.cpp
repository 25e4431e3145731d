// The safe replacement of a file as another program uses it, in process.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "platform/copyfile.h"

namespace {

using harness::TempDir;

using harness::names_in;

mode_t dev_mode(const char *path) {
    struct stat st = {};
    lstat(path, &st);
    return st.st_mode;
}

// The replacement as another program uses it, with a writer of its own: a
// writer that fails leaves the old file and nothing else; a device is
// written directly and never removed.
int write_new(FILE *f, void *) { return fputs("new", f) >= 0; }
int write_and_fail(FILE *f, void *) {
    fputs("half", f);
    return 0;
}

TEST(CopyWrite, WriterAndDevice) {
    TempDir dir;
    std::string path = dir.write("pic", "old");
    int failed = -1;
    EXPECT_EQ(copy_write(path.c_str(), write_new, nullptr, &failed), 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(harness::read_file(path), "new");
    EXPECT_EQ(copy_write(path.c_str(), write_and_fail, nullptr, &failed), 0);
    EXPECT_EQ(failed, COPY_WRITE_FAILED);
    EXPECT_EQ(harness::read_file(path), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"pic"});
    EXPECT_EQ(copy_write(dir.file("none/pic").c_str(), write_new, nullptr, &failed), 0);
    EXPECT_EQ(failed, COPY_OPEN_FAILED);
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(copy_write("/dev/full", write_new, nullptr, &failed), 0);
        EXPECT_EQ(failed, COPY_WRITE_FAILED);
        EXPECT_TRUE(S_ISCHR(dev_mode("/dev/full"))) << "/dev/full is gone";
    }
}

} // namespace
