// The tape copy never destroys what it replaces: a kill or a full disk
// during the save leaves the old file whole; the new file keeps the old one's
// permission bits, owner and links; devices, FIFOs and files with several
// names are written in place; and each failure gives the message it always
// gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "support/run_texts.h"

namespace {

using namespace run_texts;
using harness::Files;
using harness::TempDir;
using Clock = std::chrono::steady_clock;
using harness::seconds_since;

// Writes 'b' over the first cell and stops.
const char *const first_to_b = "(0, a0) -> (-1, b0, N)\n";

// The whole output of a run of first_to_b with two answers of no, up to the
// save's first text; then what the save printed, and the end.
std::string run_output(const std::string &save) {
    return prologue(EN, PLAIN) + before(EN, NO) + start(EN, false) + ending(EN, FINAL) +
           after(EN, NO) + saving(EN) + save + closing(EN);
}

struct stat stat_of(const std::string &path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

using harness::names_in;

// Is there a file in dir, other than skip, of at least min and at most max bytes?
bool file_of_size(const std::string &dir, const std::vector<std::string> &skip, long min,
                  long max) {
    for (const std::string &n : names_in(dir)) {
        if (std::find(skip.begin(), skip.end(), n) != skip.end()) continue;
        long size = stat_of(dir + "/" + n).st_size;
        if (size >= min && size <= max) return true;
    }
    return false;
}

// Is a file in dir of at least min and at most max bytes open in the
// program pid, other than the files in skip? A new file may have no name in
// the folder until it is complete.
bool open_file_of_size(pid_t pid, const std::string &dir, const std::vector<std::string> &skip,
                       long min, long max) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &n : names_in(fds)) {
        char link[4096] = {};
        std::string fd = fds + "/" + n;
        if (readlink(fd.c_str(), link, sizeof link - 1) <= 0) continue;
        std::string to = link;
        if (to.compare(0, dir.size() + 1, dir + "/") != 0) continue;
        if (std::find(skip.begin(), skip.end(), to.substr(dir.size() + 1)) != skip.end()) continue;
        struct stat st = {};
        if (stat(fd.c_str(), &st) == 0 && st.st_size >= min && st.st_size <= max) return true;
    }
    return false;
}

// Killed at moments of the save of a copy onto its own tape: as it begins (a
// file in the folder that is not the whole tape: a new one, or the tape
// emptied to be written in place), a third and two thirds into its bytes,
// and once they are all in a new file that has not yet replaced the tape.
// The tape is then the old one or the new one, never a part, and until all
// bytes are written no other file is left in the folder.
TEST(TapeCopy, KilledDuringTheSaveLeavesOldOrNewWhole) {
    const long size = 8 << 20;
    const std::string old_tape = "a" + std::string(size - 1, 'c');
    const std::string new_tape = "b" + old_tape.substr(1);
    const long moments[] = {0, size / 3, 2 * size / 3, size};
    for (long moment : moments) {
        SCOPED_TRACE("killed at " + std::to_string(moment) + " bytes");
        TempDir dir;
        std::string tape = dir.write("t.tape", old_tape);
        std::string rules = dir.write("r.tm", first_to_b);
        harness::Pty pty;
        ASSERT_TRUE(pty.start({tape, rules, tape}));
        ASSERT_TRUE(pty.answer(question_before(EN), "n", 120));
        ASSERT_TRUE(pty.answer(question_after(EN), "n", 120));
        auto t0 = Clock::now();
        bool exited = false;
        for (;;) {
            bool there =
                moment < size
                    ? file_of_size(dir.path(), {"r.tm"}, moment, size - 1) ||
                          open_file_of_size(pty.pid(), dir.path(), {"r.tm"}, moment, size - 1)
                    : (file_of_size(dir.path(), {"r.tm", "t.tape"}, size, size) ||
                       open_file_of_size(pty.pid(), dir.path(), {"r.tm", "t.tape"}, size, size)) &&
                          harness::read_file(tape).compare(0, 1, "a") == 0;
            if (there) break;
            siginfo_t info = {};
            waitid(P_PID, pty.pid(), &info, WEXITED | WNOHANG | WNOWAIT);
            if (info.si_pid == pty.pid() || pty.exited()) {
                exited = true; // the save was quicker than we could look
                break;
            }
            ASSERT_LT(seconds_since(t0), 120) << "the save never got there";
        }
        pty.kill(SIGKILL);
        ASSERT_TRUE(pty.wait_exit());
        std::string now = harness::read_file(tape);
        EXPECT_TRUE(now == old_tape || now == new_tape)
            << "a tape of " << now.size() << " bytes, neither old nor new"
            << (exited ? " (the save had ended)" : "");
        if (moment < size) {
            std::vector<std::string> names = names_in(dir.path());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"r.tm", "t.tape"})) << "a file left behind";
        }
    }
}

// A tmpfs of 1 MiB in dir/small, unmounted at the end; skipped where
// mounting is not permitted.
struct SmallDisk {
    std::string path;
    bool mounted = false;
    explicit SmallDisk(const TempDir &dir, const char *options = "size=1m")
        : path(dir.file("small")) {
        mkdir(path.c_str(), 0755);
        mounted = mount("none", path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

struct FullCase {
    const char *name;
    const char *copy_name; // in the small disk; "t.tape" is the tape itself
    bool exists;           // the copy's path names a file before the run
};

const FullCase full_cases[] = {
    {"onto its own tape", "t.tape", true},
    {"onto another file", "old.copy", true},
    {"a new file", "new.copy", false},
};

// The disk fills up during the save: the write error, exit status 0, and the
// old file byte for byte (or still no file), with nothing else left behind.
TEST(TapeCopy, FullDiskKeepsTheOldFile) {
    for (const FullCase &c : full_cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SmallDisk disk(dir);
        if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
        std::string old_tape = "a" + std::string(600000, 'c');
        std::string tape = disk.path + "/t.tape";
        harness::write_file(tape, old_tape);
        std::string copy = disk.path + "/" + c.copy_name;
        std::string old_copy = std::string(300, 'o');
        if (c.exists && copy != tape) harness::write_file(copy, old_copy);
        auto r = harness::run({tape, dir.write("r.tm", first_to_b), copy}, "nn");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run_output(copy_write_error(EN)));
        EXPECT_TRUE(harness::read_file(tape) == old_tape) << "the tape was changed";
        bool exists = false;
        std::string now = harness::read_file(copy, &exists);
        EXPECT_EQ(exists, c.exists);
        if (copy != tape) {
            EXPECT_EQ(now, c.exists ? old_copy : "");
        }
        std::vector<std::string> expected = {"t.tape"};
        if (c.exists && copy != tape) expected.push_back(c.copy_name);
        std::vector<std::string> names = names_in(disk.path);
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << "a file left behind";
    }
}

mode_t current_umask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

// What a path is before the run, and what must hold of it after a save of
// "b.." over "a..": the path is given as the copy path.
struct KindCase {
    const char *name;
    std::function<std::string(const TempDir &)> make; // returns the copy path
    std::function<void(const TempDir &, const std::string &)> check;
};

const std::string new_tape = "bcdef";

void expect_file(const std::string &path, const std::string &content, mode_t mode) {
    struct stat st = stat_of(path);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
    EXPECT_EQ(harness::read_file(path), content) << path;
}

const KindCase kind_cases[] = {
    {"a file with its own permission bits",
     [](const TempDir &d) {
         std::string p = d.write("copy", "old content");
         chmod(p.c_str(), 0604);
         return p;
     },
     [](const TempDir &d, const std::string &) { expect_file(d.file("copy"), new_tape, 0604); }},
    {"a file that is executable and owned by someone else",
     [](const TempDir &d) {
         std::string p = d.write("copy", "old content");
         chmod(p.c_str(), 0750);
         if (chown(p.c_str(), 65534, 65534) != 0) {}
         return p;
     },
     [](const TempDir &d, const std::string &) {
         expect_file(d.file("copy"), new_tape, 0750);
         if (geteuid() == 0) {
             EXPECT_EQ(stat_of(d.file("copy")).st_uid, 65534u);
         }
     }},
    {"nothing yet", [](const TempDir &d) { return d.file("copy"); },
     [](const TempDir &d, const std::string &) {
         expect_file(d.file("copy"), new_tape, 0666 & ~current_umask());
     }},
    {"a symbolic link into another folder",
     [](const TempDir &d) {
         mkdir(d.file("sub").c_str(), 0755);
         std::string target = d.write("sub/target", "old content");
         chmod(target.c_str(), 0640);
         if (symlink("sub/target", d.file("copy").c_str()) != 0) ADD_FAILURE();
         return d.file("copy");
     },
     [](const TempDir &d, const std::string &) {
         EXPECT_TRUE(S_ISLNK(stat_of(d.file("copy")).st_mode)) << "the link is gone";
         char buf[100] = {};
         EXPECT_EQ(readlink(d.file("copy").c_str(), buf, sizeof buf - 1), 10);
         EXPECT_STREQ(buf, "sub/target");
         expect_file(d.file("sub/target"), new_tape, 0640);
         EXPECT_EQ(names_in(d.file("sub")).size(), 1u) << "a file left behind";
     }},
    {"a link to a link",
     [](const TempDir &d) {
         d.write("target", "old");
         if (symlink("target", d.file("link1").c_str()) != 0 ||
             symlink(d.file("link1").c_str(), d.file("copy").c_str()) != 0)
             ADD_FAILURE();
         return d.file("copy");
     },
     [](const TempDir &d, const std::string &) {
         EXPECT_TRUE(S_ISLNK(stat_of(d.file("copy")).st_mode));
         EXPECT_TRUE(S_ISLNK(stat_of(d.file("link1")).st_mode));
         EXPECT_EQ(harness::read_file(d.file("target")), new_tape);
     }},
    {"a link that leads nowhere yet",
     [](const TempDir &d) {
         if (symlink("target", d.file("copy").c_str()) != 0) ADD_FAILURE();
         return d.file("copy");
     },
     [](const TempDir &d, const std::string &) {
         EXPECT_TRUE(S_ISLNK(stat_of(d.file("copy")).st_mode));
         EXPECT_EQ(harness::read_file(d.file("target")), new_tape);
     }},
    {"a file with two names: both see the copy",
     [](const TempDir &d) {
         d.write("copy", "old content");
         if (link(d.file("copy").c_str(), d.file("other").c_str()) != 0) ADD_FAILURE();
         return d.file("copy");
     },
     [](const TempDir &d, const std::string &) {
         EXPECT_EQ(harness::read_file(d.file("copy")), new_tape);
         EXPECT_EQ(harness::read_file(d.file("other")), new_tape);
         EXPECT_EQ(stat_of(d.file("copy")).st_ino, stat_of(d.file("other")).st_ino);
     }},
    {"the tape file itself", [](const TempDir &d) { return d.file("t.tape"); },
     [](const TempDir &d, const std::string &) {
         expect_file(d.file("t.tape"), new_tape, 0666 & ~current_umask());
     }},
    {"/dev/null", [](const TempDir &) { return std::string("/dev/null"); },
     [](const TempDir &, const std::string &) {}},
};

TEST(TapeCopy, EachKindOfPathIsReplacedOrWrittenAsItMust) {
    for (const KindCase &c : kind_cases) {
        SCOPED_TRACE(c.name);
        Files f("acdef", first_to_b);
        std::string copy = c.make(f.dir);
        auto r = harness::run({f.tape, f.rules, copy}, "nn");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run_output("...OK\n"));
        c.check(f.dir, copy);
        for (const std::string &n : names_in(f.dir.path()))
            EXPECT_NE(n[0], '.') << "a file left behind: " << n;
    }
}

// Written in place: standard output as the copy, and a FIFO.
TEST(TapeCopy, StandardOutputAndFifoAreWrittenInPlace) {
    Files f("acdef", first_to_b);
    auto r = harness::run({f.tape, f.rules, "/dev/stdout"}, "nn");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output(new_tape + "...OK\n"));

    std::string fifo = f.dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    r = harness::run({f.tape, f.rules, fifo}, "nn");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output("...OK\n"));
    char buf[64];
    ssize_t n = read(reader, buf, sizeof buf);
    close(reader);
    EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), new_tape);
    EXPECT_TRUE(S_ISFIFO(stat_of(fifo).st_mode));
}

// Paths that cannot be opened for writing give the open error, create
// nothing and change nothing.
TEST(TapeCopy, PathsThatCannotBeOpened) {
    Files f("acdef", first_to_b);
    mkdir(f.dir.file("folder").c_str(), 0755);
    const std::string paths[] = {"",
                                 f.dir.file("missing/copy"),
                                 f.dir.file("folder"),
                                 f.dir.file("folder/"),
                                 f.dir.file("nofolder/"),
                                 f.tape + "/copy"};
    for (const std::string &p : paths) {
        SCOPED_TRACE("'" + p + "'");
        auto r = harness::run({f.tape, f.rules, p}, "nn");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run_output(copy_open_error(EN)));
        EXPECT_EQ(names_in(f.dir.path()).size(), 3u) << "a file was created";
        EXPECT_TRUE(names_in(f.dir.file("folder")).empty());
        EXPECT_EQ(harness::read_file(f.tape), "acdef");
    }
}

// As a user who may write the file but not its folder, and who may create
// nothing in a folder that is not his: in place, or the open error.
TEST(TapeCopy, FolderThatCannotTakeANewFile) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    Files f("acdef", first_to_b);
    chmod(f.dir.path().c_str(), 0755);
    chmod(f.tape.c_str(), 0644);
    chmod(f.rules.c_str(), 0644);
    std::string copy = f.dir.write("copy", "old content");
    ASSERT_EQ(chown(copy.c_str(), 65534, 65534), 0);
    harness::Options opts;
    opts.binary = "/usr/bin/setpriv";
    std::vector<std::string> prefix = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                       harness::program};
    auto as_nobody = [&](const std::string &copy_path) {
        std::vector<std::string> args = prefix;
        for (const std::string &a : {f.tape, f.rules, copy_path}) args.push_back(a);
        return harness::run(args, "nn", opts);
    };
    auto r = harness::run(prefix, "", opts);
    if (r.status != 1) GTEST_SKIP() << "the program cannot be run as another user here";
    r = as_nobody(copy);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output("...OK\n"));
    EXPECT_EQ(harness::read_file(copy), new_tape);
    EXPECT_EQ(stat_of(copy).st_uid, 65534u);

    r = as_nobody(f.dir.file("new"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output(copy_open_error(EN)));
    EXPECT_EQ(names_in(f.dir.path()).size(), 3u) << "a file was created";
}

// A disk without a free inode: no new file can be made, and writing in place
// would empty the old file before the write fails (as it does on a full
// disk). The old file stays, with the write error.
TEST(TapeCopy, NoInodeForTheNewFileKeepsTheOldFile) {
    TempDir dir;
    SmallDisk disk(dir, "size=1m,nr_inodes=3");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string copy = disk.path + "/copy";
    harness::write_file(copy, "old content");
    harness::write_file(disk.path + "/filler", "");
    std::string probe = disk.path + "/probe";
    ASSERT_NE(access(disk.path.c_str(), W_OK), -1);
    ASSERT_FALSE(std::ofstream(probe).is_open()) << "the disk still has inodes";
    auto r =
        harness::run({dir.write("t.tape", "acdef"), dir.write("r.tm", first_to_b), copy}, "nn");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output(copy_write_error(EN)));
    EXPECT_EQ(harness::read_file(copy), "old content");
    EXPECT_EQ(names_in(disk.path).size(), 2u) << "a file left behind";
}

// The raw value of an extended attribute, or "<none>".
std::string attr_of(const std::string &path, const char *name) {
    char buf[4096];
    ssize_t n = lgetxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, (size_t)n);
}

bool sh(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

struct AttrCase {
    const char *name;
    const char *prepare; // shell commands, $F the copy's path, $D its folder
    const char *attr;    // the attribute that must be the same afterwards
};

// The new file has the old one's ACL and extended attributes, and no more:
// not an ACL from the folder's default that the old one did not have.
const AttrCase attr_cases[] = {
    {"ACL for another user", "chmod 600 $F && setfacl -m u:1003:rw $F", "system.posix_acl_access"},
    {"ACL for a group, read only", "chmod 640 $F && setfacl -m g:1004:r,m::r $F",
     "system.posix_acl_access"},
    {"an attribute of the user", "setfattr -n user.origin -v scanner $F", "user.origin"},
    {"a folder's default ACL that the file has not", "chmod 600 $F && setfacl -d -m u:1003:rwx $D",
     "system.posix_acl_access"},
};

TEST(TapeCopy, TheNewFileKeepsTheAclAndAttributes) {
    for (const AttrCase &c : attr_cases) {
        SCOPED_TRACE(c.name);
        Files f("acdef", first_to_b);
        mkdir(f.dir.file("d").c_str(), 0755);
        std::string copy = f.dir.write("d/copy", "secret");
        std::string env = "F='" + copy + "' D='" + f.dir.file("d") + "'; ";
        if (!sh(env + c.prepare))
            GTEST_SKIP() << "cannot set ACLs or attributes here: " << c.prepare;
        std::string attr = attr_of(copy, c.attr);
        mode_t mode = stat_of(copy).st_mode;
        auto r = harness::run({f.tape, f.rules, copy}, "nn");
        EXPECT_EQ(r.out, run_output("...OK\n"));
        EXPECT_EQ(harness::read_file(copy), new_tape);
        EXPECT_TRUE(attr_of(copy, c.attr) == attr) << c.attr << " changed";
        EXPECT_EQ(stat_of(copy).st_mode, mode);
        EXPECT_EQ(names_in(f.dir.file("d")).size(), 1u) << "a file left behind";
    }
}

// Runs the program as another user, with the setpriv arguments given.
struct AsUser {
    bool ok = false;
    std::string why;
    std::vector<std::string> prefix;
    explicit AsUser(const std::vector<std::string> &ids) {
        if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
            why = "needs root and setpriv to run as another user";
            return;
        }
        prefix = ids;
        prefix.push_back(harness::program);
        ok = run({}).status == 1; // the usage screen
        if (!ok) why = "the program cannot be run as another user here";
    }
    harness::Result run(const std::vector<std::string> &args) const {
        harness::Options opts;
        opts.binary = "/usr/bin/setpriv";
        std::vector<std::string> a = prefix;
        a.insert(a.end(), args.begin(), args.end());
        return harness::run(a, "nn", opts);
    }
};

struct OtherUserCase {
    const char *name;
    mode_t folder_mode;
    uid_t uid;
    gid_t gid;
    mode_t file_mode;
    std::vector<std::string> ids; // of the user who runs the program
    const char *prepare;          // more, as for AttrCase
};

// Who may use the file stays as it was: where the new file cannot have the
// old one's owner, group or attributes, or cannot take its name, the file is
// written in place (its inode stays).
const OtherUserCase other_user_cases[] = {
    {"written through the group",
     0777,
     1001,
     2000,
     0664,
     {"--reuid=1002", "--regid=1002", "--groups=2000"},
     ""},
    {"world-writable, of another user, in a sticky folder",
     01777,
     1003,
     1003,
     0666,
     {"--reuid=65534", "--regid=65534", "--clear-groups"},
     ""},
    {"a file capability that its owner may not set",
     0777,
     65534,
     65534,
     0644,
     {"--reuid=65534", "--regid=65534", "--clear-groups"},
     "setcap cap_net_raw+ep $F"},
};

TEST(TapeCopy, AnotherUsersFileKeepsItsOwnerAndAttributes) {
    for (const OtherUserCase &c : other_user_cases) {
        SCOPED_TRACE(c.name);
        AsUser as(c.ids);
        if (!as.ok) GTEST_SKIP() << as.why;
        Files f("acdef", first_to_b);
        chmod(f.dir.path().c_str(), 0755);
        chmod(f.tape.c_str(), 0644);
        chmod(f.rules.c_str(), 0644);
        std::string d = f.dir.file("d");
        mkdir(d.c_str(), 0755);
        chmod(d.c_str(), c.folder_mode);
        std::string copy = f.dir.write("d/copy", "old content");
        ASSERT_EQ(chown(copy.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(copy.c_str(), c.file_mode), 0);
        if (*c.prepare && !sh("F='" + copy + "'; " + c.prepare))
            GTEST_SKIP() << "cannot do here: " << c.prepare;
        ino_t inode = stat_of(copy).st_ino;
        auto r = as.run({f.tape, f.rules, copy});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run_output("...OK\n"));
        struct stat st = stat_of(copy);
        EXPECT_EQ(harness::read_file(copy), new_tape);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.file_mode);
        EXPECT_EQ(st.st_ino, inode) << "not written in place";
        EXPECT_EQ(names_in(d).size(), 1u) << "a file left behind";
    }
}

// A file bind-mounted over the copy's path cannot be renamed over (EBUSY):
// it is written in place, in a mount namespace of the program's own.
TEST(TapeCopy, BindMountedFileIsWrittenInPlace) {
    Files f("acdef", first_to_b);
    std::string outside = f.dir.write("outside", "old content");
    std::string copy = f.dir.write("copy", "mount point");
    harness::Options opts;
    opts.binary = "/usr/bin/unshare";
    std::vector<std::string> args = {
        "-m",    "/bin/sh",
        "-c",    "src=$0 at=$1; shift; mount --bind \"$src\" \"$at\" && exec \"$@\"",
        outside, copy};
    auto probe = args;
    probe.insert(probe.end(), {"/bin/cat", copy});
    if (access(opts.binary.c_str(), X_OK) != 0 ||
        harness::run(probe, "", opts).out != "old content")
        GTEST_SKIP() << "no private mount namespace here";
    args.insert(args.end(), {harness::program, f.tape, f.rules, copy});
    auto r = harness::run(args, "nn", opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output("...OK\n"));
    EXPECT_EQ(harness::read_file(outside), new_tape);
    EXPECT_EQ(harness::read_file(copy), "mount point");
    EXPECT_EQ(names_in(f.dir.path()).size(), 4u) << "a file left behind";
}

// An append-only folder keeps every name made in it: no new file there, the
// copy is written in place.
TEST(TapeCopy, AppendOnlyFolderIsWrittenInPlace) {
    Files f("acdef", first_to_b);
    std::string d = f.dir.file("d");
    mkdir(d.c_str(), 0755);
    std::string copy = f.dir.write("d/copy", "old content");
    if (!sh("chattr +a '" + d + "'")) GTEST_SKIP() << "cannot make a folder append-only here";
    auto r = harness::run({f.tape, f.rules, copy}, "nn");
    std::vector<std::string> names = names_in(d);
    sh("chattr -a '" + d + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output("...OK\n"));
    EXPECT_EQ(harness::read_file(copy), new_tape);
    EXPECT_EQ(names, std::vector<std::string>{"copy"}) << "a file left behind";
}

// Whatever name fits in the folder, the copy replaces the old file by a new
// one (a new inode), and a new name is made.
TEST(TapeCopy, LongNamesAreReplacedAsShortOnes) {
    for (size_t len : {1, 200, 247, 248, 250, 255}) {
        for (bool exists : {true, false}) {
            SCOPED_TRACE(std::to_string(len) + (exists ? " bytes, replaced" : " bytes, new"));
            Files f("acdef", first_to_b);
            mkdir(f.dir.file("d").c_str(), 0755);
            std::string copy = f.dir.file("d/" + std::string(len, 'n'));
            ino_t inode = 0;
            if (exists) inode = stat_of(f.dir.write("d/" + std::string(len, 'n'), "old")).st_ino;
            // The old file stays open, so its inode cannot be used again.
            int hold = open(copy.c_str(), O_RDONLY);
            auto r = harness::run({f.tape, f.rules, copy}, "nn");
            if (hold >= 0) close(hold);
            EXPECT_EQ(r.out, run_output("...OK\n"));
            EXPECT_EQ(harness::read_file(copy), new_tape);
            if (exists) {
                EXPECT_NE(stat_of(copy).st_ino, inode) << "written in place";
            }
            EXPECT_EQ(names_in(f.dir.file("d")).size(), 1u) << "a file left behind";
        }
    }
}

// After the new file has taken the old one's name, the folder is synced
// too: a power loss then brings back neither the old file nor an empty one.
TEST(TapeCopy, TheFolderIsSyncedAfterTheRename) {
    if (!sh("strace -V")) GTEST_SKIP() << "no strace here";
    Files f("acdef", first_to_b);
    f.dir.write("copy", "old content");
    std::string log = f.dir.file("trace");
    harness::Options opts;
    opts.binary = "/usr/bin/strace";
    opts.env = {{"ASAN_OPTIONS", "detect_leaks=0"}}; // the leak check does not work when traced
    if (access(opts.binary.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace here";
    std::vector<std::string> args = {
        "-y", "-o", log, "-e", "trace=rename,renameat,renameat2,fsync", harness::program};
    auto probe = harness::run({"-o", "/dev/null", "/bin/true"}, "", opts);
    if (probe.status != 0) GTEST_SKIP() << "strace cannot trace here";
    args.insert(args.end(), {f.tape, f.rules, f.copy});
    auto r = harness::run(args, "nn", opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, run_output("...OK\n"));
    std::string trace = harness::read_file(log);
    size_t renamed = trace.find("rename");
    ASSERT_NE(renamed, std::string::npos) << trace;
    EXPECT_NE(trace.find("fsync(", renamed), std::string::npos) << trace;
    EXPECT_NE(trace.find("<" + f.dir.path() + ">)", renamed), std::string::npos)
        << "the folder is not synced after the rename:\n"
        << trace;
}

// The copy path names the function file (a slip of tab completion): the
// rules are never overwritten by the tape. The save fails as for a path
// that cannot be opened, and the program ends as after any failed copy.
TEST(TapeCopy, TheFunctionFileIsNeverReplaced) {
    const struct {
        const char *name;
        std::function<std::string(const Files &)> copy_path;
    } cases[] = {
        {"its own path", [](const Files &f) { return f.rules; }},
        {"another way to it", [](const Files &f) { return f.dir.path() + "/./r.tm"; }},
        {"a symbolic link to it",
         [](const Files &f) {
             if (symlink("r.tm", f.dir.file("link").c_str()) != 0) ADD_FAILURE();
             return f.dir.file("link");
         }},
        {"a second name of it",
         [](const Files &f) {
             if (link(f.rules.c_str(), f.dir.file("other").c_str()) != 0) ADD_FAILURE();
             return f.dir.file("other");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Files f("acdef", first_to_b);
        auto r = harness::run({f.tape, f.rules, c.copy_path(f)}, "nn");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run_output(copy_open_error(EN)));
        EXPECT_EQ(harness::read_file(f.rules), first_to_b);
        EXPECT_EQ(harness::read_file(f.tape), "acdef");
    }
}

} // namespace
