// The option scan in process: which argument becomes which path and which
// option, for a table of command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"

namespace {

// One row holds a command line and the whole state expected after scanning it, so a row also fails
// when an argument sets something it should not.
struct ScanCase {
    const char *name;
    std::vector<std::string> args; // after the program's name
    // Expected result of options_read: 0 for the rows with fewer than two arguments, which must
    // also leave both paths null and every option at 0.
    int ok;
    const char *tape;
    const char *function;
    int german, linear, single_step, tape_copy;
    // Null and "" are different results here: an empty third argument still counts as a copy path,
    // with tape_copy 1.
    const char *copy_path; // nullptr: none
};

// The first two arguments are paths whatever they look like. After them only an exact -e, -g or -l
// is an option; anything else is a copy path, and the last one wins. So -g -e -l gives the paths
// "-g" and "-e" and sets only linear.
const ScanCase scan_cases[] = {
    {"no arguments", {}, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr},
    {"one argument", {"t"}, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr},
    {"one option", {"-g"}, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr},
    {"two paths only", {"t", "f"}, 1, "t", "f", 0, 0, 0, 0, nullptr},
    {"-e", {"t", "f", "-e"}, 1, "t", "f", 0, 0, 1, 0, nullptr},
    {"-g", {"t", "f", "-g"}, 1, "t", "f", 1, 0, 0, 0, nullptr},
    {"-l", {"t", "f", "-l"}, 1, "t", "f", 0, 1, 0, 0, nullptr},
    {"all three", {"t", "f", "-l", "-g", "-e"}, 1, "t", "f", 1, 1, 1, 0, nullptr},
    {"-E", {"t", "f", "-E"}, 1, "t", "f", 0, 0, 0, 1, "-E"},
    {"-G", {"t", "f", "-G"}, 1, "t", "f", 0, 0, 0, 1, "-G"},
    {"-L", {"t", "f", "-L"}, 1, "t", "f", 0, 0, 0, 1, "-L"},
    {"-ex", {"t", "f", "-ex"}, 1, "t", "f", 0, 0, 0, 1, "-ex"},
    {"-e and a blank", {"t", "f", "-e "}, 1, "t", "f", 0, 0, 0, 1, "-e "},
    {"--e", {"t", "f", "--e"}, 1, "t", "f", 0, 0, 0, 1, "--e"},
    {"lone dash", {"t", "f", "-"}, 1, "t", "f", 0, 0, 0, 1, "-"},
    {"letter without dash", {"t", "f", "e"}, 1, "t", "f", 0, 0, 0, 1, "e"},
    {"empty argument", {"t", "f", ""}, 1, "t", "f", 0, 0, 0, 1, ""},
    {"empty paths", {"", ""}, 1, "", "", 0, 0, 0, 0, nullptr},
    {"repeated options", {"t", "f", "-g", "-g", "-e", "-e"}, 1, "t", "f", 1, 0, 1, 0, nullptr},
    {"option first", {"-g", "f", "c"}, 1, "-g", "f", 0, 0, 0, 1, "c"},
    {"options as both paths", {"-g", "-e", "-l"}, 1, "-g", "-e", 0, 1, 0, 0, nullptr},
    {"later copy path wins", {"t", "f", "a", "b"}, 1, "t", "f", 0, 0, 0, 1, "b"},
    {"empty copy path last", {"t", "f", "a", ""}, 1, "t", "f", 0, 0, 0, 1, ""},
    {"options between copy paths",
     {"t", "f", "a", "-e", "b", "-g", "c", "-l"},
     1,
     "t",
     "f",
     1,
     1,
     1,
     1,
     "c"},
    {"copy path before an option", {"t", "f", "a", "-e"}, 1, "t", "f", 0, 0, 1, 1, "a"},
};

TEST(Options, TableOfCommandLines) {
    for (const ScanCase &c : scan_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> store = {"dorvex"};
        // The store must be full before pointers are taken, since a growing vector may move its
        // strings.
        store.insert(store.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (auto &s : store) argv.push_back(&s[0]);
        argv.push_back(nullptr);

        // Values set by one row must not show up in the next.
        options_reset();
        // The count includes the program's name but not the closing null, so two paths give 3.
        EXPECT_EQ(options_read((int)store.size(), argv.data()), c.ok);
        // Tests for null first, because building a std::string from a null pointer is undefined.
        auto same = [](const char *got, const char *want) {
            if (!want) return got == nullptr;
            return got != nullptr && std::string(got) == want;
        };
        EXPECT_TRUE(same(tape_path, c.tape)) << (tape_path ? tape_path : "(none)");
        EXPECT_TRUE(same(function_path, c.function)) << (function_path ? function_path : "(none)");
        EXPECT_EQ(options.opt_german, c.german);
        EXPECT_EQ(options.opt_linear, c.linear);
        EXPECT_EQ(options.opt_single_step, c.single_step);
        EXPECT_EQ(options.opt_tape_copy, c.tape_copy);
        EXPECT_TRUE(same(options.tape_copy_path, c.copy_path))
            << (options.tape_copy_path ? options.tape_copy_path : "(none)");
    }
    // Leaves no row's settings behind for later tests in the same process.
    options_reset();
}

} // namespace
