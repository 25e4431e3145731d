// The command line as users meet it: the option scan, the usage screen, the
// banner and the initialisation message, through pipes and a real terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/driver/options.h"
#include "harness.h"

namespace {

using harness::crlf;
using harness::run;

// Checks the command line on two levels. The option scan is called directly, with a table of
// argument lists and the values it must leave in the shared option variables, which are reset
// before each case. The usage screen and the banner are checked by running the whole program, once
// through a pipe and once through a terminal, against the same expected text. For the terminal
// runs that text gets terminal line ends, and the terminal settings must be the same afterwards as
// before.
struct ScanCase {
    const char *name;
    std::vector<std::string> args; // after the program's name
    // The value options_read must return: 1 as soon as there are two arguments, whatever they look
    // like, otherwise 0.
    int ok;
    // nullptr demands that the path stays unset, which differs from "", a path given as an empty
    // argument.
    const char *tape;
    const char *function;
    // Rows are filled by position, so the order matters: "-e" alone is 0, 0, 1, 0.
    int german, linear, single_step, tape_copy;
    const char *copy_path; // nullptr: none
};

// The first two arguments are paths even when they look like options: with "-g f c" the tape is
// "-g" and German stays off. After them, exactly -e, -g and -l are options in any order and
// number. Anything else, such as -E, -ex or an empty argument, is the copy path, and the last one
// given wins.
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

TEST(OptionScan, TableOfCommandLines) {
    for (const ScanCase &c : scan_cases) {
        SCOPED_TRACE(c.name);
        // The first entry takes the place of the program's name, so the case's own arguments start
        // at index 1, as in main.
        std::vector<std::string> store = {"dorvex"};
        store.insert(store.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        // The pointers lead into the strings of store, so store must be complete by now: growing
        // it later could move them. For an empty string, &s[0] points at its terminating zero,
        // which gives a valid "".
        for (auto &s : store) argv.push_back(&s[0]);
        // Ends the array as main's argv ends. The null isn't an argument, so the count passed
        // below comes from store, not from argv.
        argv.push_back(nullptr);

        // The results live in globals, so without this a flag set by one case would still be set
        // in the next.
        options_reset();
        EXPECT_EQ(options_read((int)store.size(), argv.data()), c.ok);
        // Tells an unset path from an empty one: a null want accepts nothing but null, while ""
        // needs a non-null pointer to an empty text.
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
    // Keeps the last case's values from reaching other tests in the same process.
    options_reset();
}

// The complete output for too few arguments, English first and then German. It doesn't depend on
// -g, because a lone "-g" is itself too few arguments.
const char usage_screen[] =
    "ERROR - too few, or wrong command line parameters\n"
    "\n"
    "DORVEX V1.13 - 27.07.13\n"
    "\n"
    "SYNTAX:\n"
    "\n"
    "DORVEX <TAPE> <STATE-TRANSITION FUNCTION> (<TAPE COPY> <-e> <-l>)\n"
    "\n"
    "PARAMETER:\n"
    "TAPE                       : Path to input tape\n"
    "STATE-TRANSITION FUNCTION  : Path to state-transition function\n"
    "TAPE COPY                  : Path to tape copy, after machine termination\n"
    "                             the tape content will be saved into a new file\n"
    "-e                         : single step mode on\n"
    "-l                         : linear limited machine on.\n"
    "                             The tape lenth is limited to the input tape length\n"
    "                             Must be set for binary input tapes !\n"
    "-g                         : German language messages on\n"
    "\n"
    "SYNTAX:\n"
    "\n"
    "DORVEX <BAND> <ZUSTANDSUEBERGANGSFUNKTION> (<BAND COPY> <-e> <-l>)\n"
    "\n"
    "PARAMETER:\n"
    "BAND                       : Pfadangabe des Eingabebandes\n"
    "ZUSTANDSUEBERGANGSFUNKTION : Pfadangabe der Zustandsuebergangsfunktion\n"
    "BAND COPY                  : Pfadangabe der Band copy, d.h. nach Terminierung\n"
    "                             des Automaten, wird Bandinhalt in seperate Datei\n"
    "                             gespeichert\n"
    "-e                         : Einzelschritt-Modus an, d.h. jeder Arbeitsschritt\n"
    "                             des Automaten wird angezeigt\n"
    "-l                         : linear beschraenkter Automat an, d.h. das\n"
    "                             Band ist auf die Laenge der Eingabe beschraenkt\n"
    "                             Dieser Schalter muss bei binaeren Eingabebaendern\n"
    "                             gesetzt werden !!\n"
    "-g                         : Deutsche Sprache an\n";

// Returns the lines without their breaks. Empty lines in between are kept, but a break at the very
// end adds none: "a\n\nb" gives a, an empty line and b, while "a\n" gives just a.
std::vector<std::string> split_lines(const std::string &s) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(s.substr(start, nl - start));
    // Keeps a last line that has no line break.
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

// Each parameter line: a name padded to 27 columns, then ": "; each
// continuation line: 29 blanks, so it lines up under the description.
void expect_usage_layout(const std::string &out) {
    std::vector<std::string> lines = split_lines(out);
    int parameter_lines = 0, continuation_lines = 0;
    // True from a "PARAMETER:" heading to the next empty line, so that headings and syntax lines
    // escape the column checks.
    bool in_list = false;
    for (const std::string &line : lines) {
        if (line == "PARAMETER:") {
            in_list = true;
            continue;
        }
        if (line.empty()) {
            in_list = false;
            continue;
        }
        if (!in_list) continue;
        SCOPED_TRACE(line);
        // Guards the accesses to columns 27 to 29 below and demands at least one character of
        // description. On failure it leaves this helper, not the calling test.
        ASSERT_GT(line.size(), 29u);
        if (line[0] == ' ') {
            // Exactly 29 blanks: one more or one less would move the text out of line with the
            // description above it.
            EXPECT_EQ(line.find_first_not_of(' '), 29u);
            continuation_lines++;
        } else {
            // Columns count from 0: the name fills 0 to 26, the colon and blank are 27 and 28, and
            // the description starts at 29.
            EXPECT_EQ(line.substr(27, 2), ": ");
            EXPECT_NE(line[29], ' ');
            parameter_lines++;
        }
    }
    // Six for each language: three paths and three options.
    EXPECT_EQ(parameter_lines, 12);
    // Three in English (one for the copy, two for -l) and six in German (two for the copy, one for
    // -e, three for -l). Both counts must follow any change to the screen.
    EXPECT_EQ(continuation_lines, 9);
    // back() on an empty vector is undefined, so the test must stop here if there was no output.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "-g                         : Deutsche Sprache an");
    ASSERT_GE(out.size(), 3u);
    // A second line break at the end would make the last three characters "n\n\n".
    EXPECT_EQ(out.substr(out.size() - 3), "an\n") << "one line break after the last line";
}

// One argument is too few even if it is an option, so "-g" and "-e" alone must bring up the usage
// screen too.
const std::vector<std::vector<std::string>> too_few = {{}, {"only-one"}, {"-g"}, {"-e"}};

TEST(Usage, TooFewArgumentsThroughPipe) {
    for (const auto &args : too_few) {
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0]);
        auto r = run(args);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        // The screen belongs on standard output, although it reports an error; standard error must
        // stay empty.
        EXPECT_EQ(r.out, usage_screen);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("DETERMINISTIC"), std::string::npos) << "no banner";
        // The comparison above ties the output to the expected text, and this ties the text itself
        // to its columns. A change made in both places still has to line up.
        expect_usage_layout(r.out);
    }
}

TEST(Usage, TooFewArgumentsThroughTerminal) {
    for (const auto &args : too_few) {
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0]);
        harness::Pty pty;
        // Taken before the program starts, as the reference for the comparison after it has ended.
        struct termios before = pty.settings();
        ASSERT_TRUE(pty.start(args));
        // Must come before status() and output() are used, so that both belong to a finished run.
        ASSERT_TRUE(pty.wait_exit());
        EXPECT_EQ(pty.status(), 1);
        // A terminal turns each "\n" into "\r\n" on output, so the expected text is converted in
        // the same way.
        EXPECT_EQ(pty.output(), crlf(usage_screen));
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

// Comes first in every run that has enough arguments. It stays in English even with -g, which
// takes effect from the initialisation line on.
const char banner[] = "DORVEX V1.13 - DETERMINISTIC TURING MACHINE SIMULATOR\n"
                      "COMPILED AT 27.07.13\n"
                      "\n";

struct BannerCase {
    // Added after the two paths. The word "copy" is a placeholder that the tests replace with a
    // path in their own directory.
    std::vector<std::string> options;
    const char *rest; // after the banner
};

// The tape file is missing, so the program ends right after the first
// message that follows the initialisation.
const BannerCase banner_cases[] = {
    {{}, "Initializing Turing Machine\nLoading tape file\nERROR - can not open tape file\n"},
    {{"-e"}, "Initializing Turing Machine\nLoading tape file\nERROR - can not open tape file\n"},
    {{"-G"}, "Initializing Turing Machine\nLoading tape file\nERROR - can not open tape file\n"},
    {{"-g"},
     "Initialisiere Turing Automat\nLade Band-Datei\nFEHLER - Kann Band-Datei nicht oeffnen\n"},
    {{"-l"},
     "Initializing linear limited Turing Machine\nLoading tape file\n"
     "ERROR - can not open tape file\n"},
    {{"-l", "-g"},
     "Initialisiere linear beschraenkten Turing-Automat\nLade Band-Datei\n"
     "FEHLER - Kann Band-Datei nicht oeffnen\n"},
    {{"-g", "copy", "-e", "-l"},
     "Initialisiere linear beschraenkten Turing-Automat\nLade Band-Datei\n"
     "FEHLER - Kann Band-Datei nicht oeffnen\n"},
};

// Makes a label for failure messages: {"-l", "-g"} becomes "-l -g", and an empty list gets a text
// of its own so that the label is never blank.
std::string join(const std::vector<std::string> &v) {
    std::string s;
    // Puts a blank before each word except the first, when s is still empty.
    for (auto &a : v) s += (s.empty() ? "" : " ") + a;
    return s.empty() ? "(no options)" : s;
}

TEST(Banner, BothLanguagesThroughPipe) {
    harness::TempDir dir;
    for (const BannerCase &c : banner_cases) {
        SCOPED_TRACE(join(c.options));
        // Neither file is created. The tape is loaded first, so its error is the one that shows
        // and the function file is never reported.
        std::vector<std::string> args = {dir.file("missing.tape"), dir.file("missing.tm")};
        // The placeholder becomes a real path here, so that a copy could land nowhere but in the
        // temporary directory.
        for (auto &o : c.options) args.push_back(o == "copy" ? dir.file("copy") : o);
        auto r = run(args);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string(banner) + c.rest);
        // Starts as true, so the check below passes only if read_file actually reports the file as
        // absent.
        bool copy_exists = true;
        harness::read_file(dir.file("copy"), &copy_exists);
        EXPECT_FALSE(copy_exists) << "no tape copy after a failed load";
    }
}

TEST(Banner, BothLanguagesThroughTerminal) {
    harness::TempDir dir;
    for (const BannerCase &c : banner_cases) {
        SCOPED_TRACE(join(c.options));
        std::vector<std::string> args = {dir.file("missing.tape"), dir.file("missing.tm")};
        for (auto &o : c.options) args.push_back(o == "copy" ? dir.file("copy") : o);
        harness::Pty pty;
        // Read before the start, because the program may change the settings while it runs and
        // must put them back.
        struct termios before = pty.settings();
        ASSERT_TRUE(pty.start(args));
        ASSERT_TRUE(pty.wait_exit());
        EXPECT_EQ(pty.status(), 1);
        // The same text as through the pipe, apart from the line ends: the messages must not
        // depend on where the output goes.
        EXPECT_EQ(pty.output(), crlf(std::string(banner) + c.rest));
        EXPECT_TRUE(harness::same_settings(before, pty.settings()));
    }
}

// Exactly two arguments, the bundled example: English, unbounded, no single
// step, no tape copy.
TEST(Banner, BundledExampleWithTwoArguments) {
    // The common start of both example paths; ".tape" and ".tm" are added below.
    std::string ex = std::string(harness::source_dir) + "/examples/busy_beaver_3";
    // One n for each of the two questions, so no tape content is shown and the output is messages
    // alone.
    auto r = run({ex + ".tape", ex + ".tm"}, "nn");
    EXPECT_EQ(r.status, 0);
    // There is no line about saving between the second question and the closing message, because
    // no copy path was given.
    EXPECT_EQ(r.out, std::string(banner) +
                         "Initializing Turing Machine\n"
                         "Loading tape file...OK\n"
                         "Loading state-transition function...OK\n"
                         "\nShow tape content before machine start ? (y/n)\n"
                         "\n*** Starting machine *** (Cancel with ESC)\n\n"
                         "\nThe machine has terminated.\nIt has reached a final state !\n"
                         "\nShow tape content after termination ? (y/n) :\n"
                         "\nOK - terminating program !\n");
}

} // namespace
