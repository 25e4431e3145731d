// Bad input end to end: unusable paths, hostile function files, a large
// random tape, and standard input closed or at its end. Every row must end
// with its message and exit status, byte for byte, well within the timeout.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "harness.h"

using harness::run;

namespace {

// Runs the simulator once for each row of a table and checks everything it leaves behind: exit
// status, signal, both output streams and, where a row asks for it, the saved tape copy. The
// string constants are the program's messages, and the helpers below join them into the full text
// a run is expected to print. Each row's setup writes its input files into a directory of its own
// and returns the arguments. The test then runs the program and compares the output from after the
// initialisation line. Setup has to come first, because it also records the path from which the
// copy is read back.
const std::string TAPE_OK = "Loading tape file...OK\n";
const std::string FUNCTION = "Loading state-transition function";
const std::string FUNCTION_OK = FUNCTION + "...OK\n";
const std::string Q1 = "\nShow tape content before machine start ? (y/n)\n";
const std::string START = "\n*** Starting machine *** (Cancel with ESC)\n\n";
const std::string SINGLE = "Single step mode on -> press key for each step !\nCancel with ESC\n\n";
const std::string FINAL = "\nThe machine has terminated.\nIt has reached a final state !\n";
const std::string LIMIT = "\nThe machine has terminated.\nThe tape limit has been reached !\n";
const std::string STOPPED = "\nThe machine was manually stopped !\n";
const std::string Q2 = "\nShow tape content after termination ? (y/n) :\n";
const std::string SAVE = "\nSave tape content after termination into separate file";
const std::string CLOSE = "\nOK - terminating program !\n";
const std::string FORMAT_ERROR =
    "\nERROR - wrong format or read error in state-transition function file\n";

// FORMAT_ERROR starts with a line break and follows FUNCTION directly, so the expected text has no
// "...OK" for the function file. Elements count from 1: garbage after two good elements is
// expected as 3.
std::string format_error_at(int element) {
    return TAPE_OK + FUNCTION + FORMAT_ERROR + "The error occured at the " +
           std::to_string(element) + ". element\n";
}

// A run that loads, ends as given and saves its copy.
std::string ran(const std::string &end, const std::string &trace = "") {
    // SAVE is part of the text, so a row that uses this must pass a tape copy path. Both questions
    // appear even when no key answers them.
    return TAPE_OK + FUNCTION_OK + Q1 + START + trace + end + Q2 + SAVE + "...OK\n" + CLOSE;
}

// Started on the tape "a", this writes b, stays in place and enters the final state -1, so the
// expected copy is "b".
const char *const HALT_ON_A = "(0,a0)->(-1,b0,N)";
// The count constructor keeps the zero byte; a string built from the literal "\0" would be empty.
const std::string NUL(1, '\0');

// Bytes from a fixed seed, so that every run sees the same ones.
std::string random_bytes(size_t n, unsigned seed, bool blank_too) {
    // The C++ standard fixes the number sequence of mt19937, so a seed gives the same bytes with
    // every standard library.
    std::mt19937 gen(seed);
    std::string s;
    s.reserve(n);
    // Counts the bytes kept, not the draws: a skipped blank adds nothing, and the result still has
    // exactly n bytes.
    while (s.size() < n) {
        char c = (char)(gen() & 0xFF);
        if (blank_too || c != '*') s += c;
    }
    return s;
}

// One rule for every symbol but the blank: (state, s) -> (next, s or write, move).
std::string every_symbol(int state, int next, char move, int write = -1) {
    // Symbols are written as # and a decimal code, so bytes such as ')' or a line break need no
    // special care. every_symbol(0, 0, 'R') yields "(0,#97)->(0,#97,R)" for 'a'. A negative write
    // means "put back what was read"; '<' arrives as 60 and is written for every symbol.
    std::string tm;
    for (int s = 0; s < 256; s++) {
        if (s == '*') continue;
        int w = write < 0 ? s : write;
        tm += "(" + std::to_string(state) + ",#" + std::to_string(s) + ")->(" +
              std::to_string(next) + ",#" + std::to_string(w) + "," + move + ")\n";
    }
    return tm;
}

// Made anew for each row and shared by its setup, the run and the copy check.
struct Files {
    harness::TempDir dir;
    // Set by plain(). Setups that don't go through it leave this empty, so their rows must have no
    // copy check.
    std::string copy;
};

struct Row {
    const char *name;
    // Fills in the files and returns the arguments.
    std::function<std::vector<std::string>(Files &)> setup;
    // Key presses handed to the program; empty means that none are waiting.
    std::string keys;
    harness::Stdin in;
    std::string expected; // the output after the initialisation line
    int status;
    std::function<std::string(const Files &)> copy; // the expected tape copy, if one is made
};

// 10u << 20 is 10,485,760 bytes. Built once before main, then used both as input and to form the
// expected copies.
const std::string BIG_TAPE = random_bytes(10u << 20, 12345, false);

// Builds the whole table anew on each call. The lambdas hold their strings by value, so a row
// stays valid after this function returns.
std::vector<Row> rows() {
    using harness::Stdin;
    // A tape file, a function file and a tape copy path.
    auto plain = [](const std::string &tape, const std::string &tm) {
        // Captures copies, since the returned function is called long after the two reference
        // parameters are gone.
        return [tape, tm](Files &f) {
            f.copy = f.dir.file("copy");
            return std::vector<std::string>{f.dir.write("tape", tape), f.dir.write("tm", tm),
                                            f.copy};
        };
    };
    // Wraps a fixed text as a copy check that ignores the row's files.
    auto copy_is = [](const std::string &s) { return [s](const Files &) { return s; }; };
    return {
        {"missing tape file",
         [](Files &f) {
             // file() names a path without creating anything there, while write() creates the file
             // and returns its path.
             return std::vector<std::string>{f.dir.file("none"), f.dir.write("tm", HALT_ON_A)};
         },
         "", Stdin::Pipe, "Loading tape file\nERROR - can not open tape file\n", 1, nullptr},
        {"missing function file",
         [](Files &f) {
             return std::vector<std::string>{f.dir.write("tape", "a"), f.dir.file("none")};
         },
         "", Stdin::Pipe, TAPE_OK + FUNCTION + "\nERROR - can not open state-transition function\n",
         1, nullptr},
        {"directory as tape file",
         [](Files &f) {
             // The expected message is the read error, not the open error: a directory can be
             // opened for reading, but reading from it fails.
             return std::vector<std::string>{f.dir.path(), f.dir.write("tm", HALT_ON_A)};
         },
         "", Stdin::Pipe, "Loading tape file\nERROR - read error in tape file\n", 1, nullptr},
        {"directory as function file",
         [](Files &f) {
             // The function loader has one message for bad format and failed reads, so a directory
             // counts as an error in element 1.
             return std::vector<std::string>{f.dir.write("tape", "a"), f.dir.path()};
         },
         "", Stdin::Pipe, format_error_at(1), 1, nullptr},
        {"directory as tape copy",
         [](Files &f) {
             // A directory can't be opened for writing. The machine has already finished by then,
             // so the status stays 0.
             return std::vector<std::string>{f.dir.write("tape", "a"), f.dir.write("tm", HALT_ON_A),
                                             f.dir.path()};
         },
         "", Stdin::Pipe,
         TAPE_OK + FUNCTION_OK + Q1 + START + FINAL + Q2 + SAVE +
             "\nERROR - can not open tape file\n" + CLOSE,
         0, nullptr},
        {"tape copy to a full device (/dev/full)",
         [](Files &f) {
             // This device can be opened, but writes to it fail as if the disk were full, hence
             // the store error instead of the open error.
             return std::vector<std::string>{f.dir.write("tape", "a"), f.dir.write("tm", HALT_ON_A),
                                             "/dev/full"};
         },
         "", Stdin::Pipe,
         TAPE_OK + FUNCTION_OK + Q1 + START + FINAL + Q2 + SAVE +
             "\nERROR - can not store data into separate tape file\n" + CLOSE,
         0, nullptr},
        {"function file without an end (/dev/zero)",
         [](Files &f) {
             // The device delivers zero bytes without end, so the loader must give up at a byte
             // that fits no element instead of reading on to the end.
             return std::vector<std::string>{f.dir.write("tape", "a"), "/dev/zero"};
         },
         "", Stdin::Pipe, format_error_at(1), 1, nullptr},
        {"function file of binary garbage", plain("a", "(" + random_bytes(65536, 7, true)), "",
         Stdin::Pipe, format_error_at(1), 1, nullptr},
        {"binary garbage after two elements",
         plain("a", "(0,a0)->(1,a0,R) (1,*0)->(-1,b0,N) (" + random_bytes(65536, 8, true)), "",
         Stdin::Pipe, format_error_at(3), 1, nullptr},
        {"NUL byte as a symbol inside an element", plain(NUL, "(0, " + NUL + " 0) -> (-1, b0, N)"),
         "", Stdin::Pipe, ran(FINAL), 0, copy_is("b")},
        {"NUL byte where a piece of an element belongs",
         plain("a", "(0,a0)->(-1,b0,N)\n(0" + NUL + ",a0)->(1,b0,R)\n"), "", Stdin::Pipe,
         format_error_at(2), 1, nullptr},
        {"NUL bytes inside a comment",
         plain("a", "{ one " + NUL + " two " + NUL + NUL + " }\n(0,a0)->(-1,b0,N)\n"), "",
         Stdin::Pipe, ran(FINAL), 0, copy_is("b")},
        {"10 MB comment without a closing brace",
         plain("a", std::string(HALT_ON_A) + "\n{ {" + std::string(10u << 20, 'x')), "",
         Stdin::Pipe, ran(FINAL), 0, copy_is("b")},
        {"one element over 10,000 lines of white space",
         plain(
             "a",
             [] {
                 // Each gap holds 1,000 line breaks, and one goes before each of the 11 pieces,
                 // even between '-' and '>'. Without the white space the text is
                 // (0,a0)->(-1,b0,N).
                 std::string gap, tm;
                 for (int i = 0; i < 1000; i++) gap += " \t\v\f\r\n";
                 for (const char *piece : {"(", "0", ",", "a", "0", ")", "-", ">", "(", "-1", ","})
                     tm += gap + piece; // 11,000 lines in all
                 return tm + "b 0 , N )";
             }()),
         "", Stdin::Pipe, ran(FINAL), 0, copy_is("b")},
        {"100,000 rules for the same state and symbol",
         plain("a",
               [] {
                   // The last rule alone writes c and halts, so the expected copy "c" shows that a
                   // later rule replaces earlier ones for the same pair.
                   std::string tm;
                   for (int i = 0; i < 100000; i++) tm += "(0,a0)->(1,b0,R)\n";
                   return tm + "(0,a0)->(-1,c0,N)\n";
               }()),
         "", Stdin::Pipe, ran(FINAL), 0, copy_is("c")},
        // The random tape holds every byte but the blank, so that the blank
        // added at an end is the only one.
        {"10 MB random tape, -l, walking off the right end",
         [plain](Files &f) {
             // Each step writes back the symbol it read and moves right, so the tape must come out
             // unchanged. The option follows the copy path.
             auto args = plain(BIG_TAPE, every_symbol(0, 0, 'R'))(f);
             args.push_back("-l");
             return args;
         },
         "", Stdin::Pipe, ran(LIMIT), 0, copy_is(BIG_TAPE)},
        {"10 MB random tape, -l, walking off the left end",
         [plain](Files &f) {
             // The first step writes '<' over the first byte and moves off the left end, where -l
             // stops the machine. The copy is '<' and the remaining bytes.
             auto args = plain(BIG_TAPE, every_symbol(0, 0, 'L', '<'))(f);
             args.push_back("-l");
             return args;
         },
         "", Stdin::Pipe, ran(LIMIT), 0, copy_is("<" + BIG_TAPE.substr(1))},
        {"10 MB random tape, off the left end, then off the right end into the final state",
         plain(BIG_TAPE, every_symbol(0, 1, 'L') + "(1,*0)->(2,<0,R)\n" + every_symbol(2, 2, 'R') +
                             "(2,*0)->(-1,>0,N)\n"),
         "", Stdin::Pipe, ran(FINAL), 0, copy_is("<" + BIG_TAPE + ">")},
        {"standard input closed", plain("a", HALT_ON_A), "", Stdin::Closed, ran(FINAL), 0,
         copy_is("b")},
        {"standard input at its end", plain("a", HALT_ON_A), "", Stdin::DevNull, ran(FINAL), 0,
         copy_is("b")},
        {"-e with no keys left",
         [plain](Files &f) {
             // The one key answers the first question. The first step turns a into x, then no key
             // is left to go on, so the machine stops with b untouched: "xb".
             auto args = plain("ab", "(0,a0)->(0,x0,R) (0,b0)->(0,y0,L)")(f);
             args.push_back("-e");
             return args;
         },
         "n", Stdin::Pipe, ran(SINGLE + "(0,a)->(0,x,R)\n" + STOPPED), 0, copy_is("xb")},
        {"-e with standard input closed",
         [plain](Files &f) {
             // No question gets an answer here, yet the machine still starts and makes its first
             // step before it stops.
             auto args = plain("ab", "(0,a0)->(0,x0,R) (0,b0)->(0,y0,L)")(f);
             args.push_back("-e");
             return args;
         },
         "", Stdin::Closed, ran(SINGLE + "(0,a)->(0,x,R)\n" + STOPPED), 0, copy_is("xb")},
    };
}

TEST(BadInput, EveryRowEndsWithItsMessageAndStatus) {
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        struct stat st;
        // Device rows are recognised by their name, so a row that needs one of these devices must
        // have "/dev/" in its name.
        if (std::string(row.name).find("/dev/") != std::string::npos &&
            (stat("/dev/full", &st) != 0 || stat("/dev/zero", &st) != 0))
            continue; // not on every system
        // A new directory per row, so that a copy left by one row can't satisfy the check of
        // another.
        Files f;
        std::vector<std::string> args = row.setup(f);
        harness::Options opts;
        opts.stdin_mode = row.in;
        opts.timeout = 60;
        auto r = run(args, row.keys, opts);
        // Ends the whole test, not just this row: the output of a run that was cut short says
        // nothing.
        ASSERT_FALSE(r.timed_out) << "no end within the timeout";
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, row.status);
        // After "Initializing ... Machine\n", in either of its forms.
        size_t at = r.out.find("\nInitializing ");
        // Must hold before the next line: with npos, at + 1 would wrap to 0 and the cut would land
        // after the first line of output.
        ASSERT_NE(at, std::string::npos) << r.out;
        // Searches from at + 1 to pass the line break in front of the message, then cuts after the
        // one that ends it.
        std::string out = r.out.substr(r.out.find('\n', at + 1) + 1);
        // Compares inside EXPECT_TRUE and prints at most 2,000 characters of each side, which
        // keeps a failure readable.
        EXPECT_TRUE(out == row.expected) << "got:\n"
                                         << out.substr(0, 2000) << "\nexpected:\n"
                                         << row.expected.substr(0, 2000);
        EXPECT_EQ(r.err, "");
        // An empty function counts as false, so rows with nullptr skip this block; nothing is
        // checked about a copy for them.
        if (row.copy) {
            bool exists = false;
            std::string copy = harness::read_file(f.copy, &exists);
            EXPECT_TRUE(exists);
            // Reports the size alone, as a copy can be over 10 MB of random bytes.
            EXPECT_TRUE(copy == row.copy(f)) << "tape copy of " << copy.size() << " bytes";
        }
    }
}

} // namespace
