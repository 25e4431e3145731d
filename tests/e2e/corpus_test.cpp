// The fuzzers' corpus, replayed end to end as plain test inputs (no clang
// needed): tests/fuzz/corpus/loader holds function files, tests/fuzz/corpus/run
// inputs of fuzz_run (layout in run_input.h). In the sanitizer build the
// program under test is instrumented too, so memory errors show here.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

#include "support/function_file.h"
#include "support/harness.h"
#include "support/reference_loader.h"
#include "support/run_input.h"
#include "support/run_texts.h"

using harness::run;
using namespace run_texts;

namespace {

std::vector<std::string> corpus(const std::string &kind) {
    std::string dir = std::string(harness::source_dir) + "/tests/fuzz/corpus/" + kind;
    std::vector<std::string> files;
    for (const std::string &name : harness::names_in(dir))
        if (name[0] != '.') files.push_back(dir + "/" + name);
    return files;
}

bool ends_with(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Every file loads as the C library's fscanf reads it; a machine that loads
// is stopped with ESC, which the run's first poll takes.
TEST(Corpus, FunctionFilesLoadAsTheLibraryReadsThem) {
    auto files = corpus("loader");
    ASSERT_FALSE(files.empty());
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        harness::TempDir dir;
        auto r = run({dir.write("tape", "a"), path}, "n\x1b");
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.err, "");
        std::string data = harness::read_file(path);
        if (has_number_too_big(data)) {
            EXPECT_TRUE(r.status == 0 || r.status == 1);
            continue;
        }
        std::vector<Rule> rules;
        int element = 0;
        if (reference::load(path.c_str(), rules, &element)) {
            EXPECT_EQ(r.status, 0);
            EXPECT_NE(r.out.find(loading_function(EN) + OK), std::string::npos);
            EXPECT_TRUE(ends_with(r.out, closing(EN))) << r.out;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(ends_with(r.out, function_error(EN, format_error(EN), element))) << r.out;
        }
    }
}

// Whole runs: the keys, then ESC so that every run ends. The allocation
// failures are provoked through the seams of dorvex_seam.
TEST(Corpus, RunsEndWithAMessageAndAStatus) {
    auto files = corpus("run");
    ASSERT_FALSE(files.empty());
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        std::string data = harness::read_file(path);
        run_input::Input in = run_input::decode((const uint8_t *)data.data(), data.size());
        harness::TempDir dir;
        std::vector<std::string> args = {dir.write("tape", in.tape), dir.write("tm", in.function)};
        if (in.flags & run_input::SINGLE_STEP) args.push_back("-e");
        if (in.flags & run_input::LINEAR) args.push_back("-l");
        Lang l = in.flags & run_input::GERMAN ? DE : EN;
        if (l == DE) args.push_back("-g");
        bool copy = !(in.flags & run_input::NO_COPY);
        if (copy) args.push_back(dir.file("copy"));
        harness::Options opts;
        opts.binary = harness::seam_program;
        opts.env = {{"DORVEX_FAIL_CELL", std::to_string(in.fail_cell)},
                    {"DORVEX_FAIL_RULE", std::to_string(in.fail_rule)}};
        opts.timeout = 60;
        auto r = run(args, in.keys + "\x1b", opts);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.err, "");
        if (r.status == 0) {
            EXPECT_TRUE(ends_with(r.out, closing(l))) << r.out;
            bool exists = false;
            harness::read_file(dir.file("copy"), &exists);
            // A save that fails (its rewind, for lack of memory) makes no copy.
            bool saved = r.out.find("separate file...OK\n") != std::string::npos ||
                         r.out.find("seperate Datei...OK\n") != std::string::npos;
            EXPECT_EQ(exists, copy && saved);
        } else {
            EXPECT_EQ(r.status, 1);
            // Only a load or an allocation can fail here.
            bool known =
                ends_with(r.out, flow_out_of_memory(l)) || ends_with(r.out, tape_memory_error(l));
            known = known || function_error_at_end(l, r.out, format_error(l)) ||
                    function_error_at_end(l, r.out, insert_error(l));
            EXPECT_TRUE(known) << r.out;
        }
    }
}

} // namespace
