// The rows of the end-to-end tables and the one check that runs them.
#include "support/run_case.h"

#include <unistd.h>

namespace run_case {

using namespace run_texts;

Case Case::paths(const std::string &tape_path, const std::string &machine_path) const {
    Case c = *this;
    c.tape_at = tape_path;
    c.machine_at = machine_path;
    return c;
}

Case Case::copy_to(const std::optional<std::string> &path) const {
    Case c = *this;
    c.copy_at = path;
    return c;
}

Case Case::failing_cell(long n) const {
    Case c = *this;
    c.fail_cell = n;
    return c;
}

Case Case::failing_rule(long n) const {
    Case c = *this;
    c.fail_rule = n;
    return c;
}

Case Case::with_stdin(harness::Stdin mode) const {
    Case c = *this;
    c.stdin_mode = mode;
    return c;
}

std::vector<Run> each_via(const std::vector<Case> &cases) {
    std::vector<Run> runs;
    for (const Case &c : cases) {
        if (c.keys.pipe) runs.push_back({c, Via::Pipe});
        if (c.keys.pty) runs.push_back({c, Via::Pty});
    }
    return runs;
}

std::string run_name(const ::testing::TestParamInfo<Run> &info) {
    return info.param.c.name + "_" + harness::via_name(info.param.via);
}

void PrintTo(const Run &r, std::ostream *os) { *os << r.c.name << " (" << via_name(r.via) << ")"; }

static std::string in_dir(const std::string &path, const harness::TempDir &dir) {
    std::string p = path;
    for (size_t at; (at = p.find("$DIR")) != std::string::npos;) p.replace(at, 4, dir.path());
    return p;
}

std::vector<std::string> args_of(const Case &c, const harness::TempDir &dir) {
    std::vector<std::string> a = {
        c.tape_at.empty() ? dir.write("tape", c.tape) : in_dir(c.tape_at, dir),
        c.machine_at.empty() ? dir.write("tm", c.machine) : in_dir(c.machine_at, dir)};
    if (c.lang == DE) a.push_back("-g");
    if (c.mode.linear) a.push_back("-l");
    if (c.mode.single) a.push_back("-e");
    if (c.copy_at) a.push_back(in_dir(*c.copy_at, dir));
    return a;
}

// Paths under /dev that not every system has.
static bool devices_missing(const std::vector<std::string> &args) {
    for (const std::string &a : args)
        if (a.rfind("/dev/", 0) == 0 && access(a.c_str(), F_OK) != 0) return true;
    return false;
}

// Long outputs are compared whole but shown only in part.
static void expect_same(const std::string &got, const std::string &want, const char *what) {
    if (got.size() < 10000 && want.size() < 10000) {
        EXPECT_EQ(got, want) << what;
        return;
    }
    EXPECT_TRUE(got == want) << what << " of " << got.size() << " bytes, not " << want.size()
                             << "; the first 2000 of them:\n"
                             << got.substr(0, 2000) << "\nexpected:\n"
                             << want.substr(0, 2000);
}

void expect_run(const Run &r) {
    const Case &c = r.c;
    harness::TempDir dir;
    std::vector<std::string> args = args_of(c, dir);
    if (devices_missing(args)) GTEST_SKIP() << "a device of this row is missing";
    harness::Options opts;
    opts.stdin_mode = c.stdin_mode;
    if (c.fail_cell || c.fail_rule) {
        opts.binary = harness::seam_program;
        opts.env = {{"DORVEX_FAIL_CELL", std::to_string(c.fail_cell)},
                    {"DORVEX_FAIL_RULE", std::to_string(c.fail_rule)}};
    }
    harness::Result res = harness::play(r.via, args, c.keys, opts);
    ASSERT_FALSE(res.timed_out) << (res.not_shown.empty() ? "no end" : "never shown: ")
                                << res.not_shown << "\nshown:\n"
                                << res.out.substr(0, 4000);
    expect_same(res.out, as_seen(r.via, c.out), "the output");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.signal, 0);
    if (r.via == Via::Pty) {
        EXPECT_TRUE(res.raw) << "a key was typed while the terminal was not raw";
        EXPECT_TRUE(res.restored) << "the terminal settings were not restored";
    }
    bool exists = false;
    std::string copy = harness::read_file(dir.file("copy"), &exists);
    EXPECT_EQ(exists, c.copy.has_value()) << "the tape copy";
    if (c.copy && exists) expect_same(copy, *c.copy, "the tape copy");
}

Keys answers(Lang l, const std::string &piped, const std::string &first,
             const std::string &second) {
    return harness::both(piped, {{question_before(l), first}, {question_after(l), second}});
}

} // namespace run_case
