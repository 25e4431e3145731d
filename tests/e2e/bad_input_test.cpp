// Bad input end to end: missing and unusable paths (directories, devices,
// a copy that cannot be written), function files that are malformed or
// hostile, a large random tape, and standard input closed or at its end.
// Every row must end with its messages and exit status, byte for byte,
// within the timeout.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/run_case.h"

namespace {

using namespace run_texts;
using harness::Stdin;
using run_case::Case;

const char *const HALT_ON_A = "(0,a0)->(-1,b0,N)";
const std::string NUL(1, '\0');

// Bytes from a fixed seed, so that every run sees the same ones.
std::string random_bytes(size_t n, unsigned seed, bool blank_too) {
    std::mt19937 gen(seed);
    std::string s;
    s.reserve(n);
    while (s.size() < n) {
        char c = (char)(gen() & 0xFF);
        if (blank_too || c != '*') s += c;
    }
    return s;
}

// One rule for every symbol but the blank: (state, s) -> (next, s or write, move).
std::string every_symbol(int state, int next, char move, int write = -1) {
    std::string tm;
    for (int s = 0; s < 256; s++) {
        if (s == '*') continue;
        int w = write < 0 ? s : write;
        tm += "(" + std::to_string(state) + ",#" + std::to_string(s) + ")->(" +
              std::to_string(next) + ",#" + std::to_string(w) + "," + move + ")\n";
    }
    return tm;
}

// A run that loads and ends as given, both answers no, the copy saved.
std::string ran(Mode m, End end, const std::string &trace = "") {
    return whole(EN, m, NO, trace, end, NO);
}

// A run whose tape copy cannot be saved, for the reason given.
std::string unsaved(Lang l, const std::string &error) {
    return prologue(l, PLAIN) + before(l, NO) + start(l, false) + ending(l, FINAL) + after(l, NO) +
           saving(l) + error + closing(l);
}

std::string lang_name(Lang l) { return l == DE ? "De" : "En"; }

std::vector<Case> paths() {
    std::vector<Case> v;
    for (Lang l : {EN, DE}) {
        std::string n = lang_name(l);
        // With and without a tape copy path: no question, status 1, no copy.
        for (bool copy : {false, true}) {
            std::string c = copy ? "WithCopyPath" : "";
            std::optional<std::string> copy_at;
            if (copy) copy_at = "$DIR/copy";
            v.push_back(Case{"MissingTapeFile" + c + n, l, PLAIN, HALT_ON_A, "", "yy",
                             head(l, false) + loading_tape(l) + tape_open_error(l), 1, std::nullopt}
                            .paths("$DIR/none", "")
                            .copy_to(copy_at));
            v.push_back(Case{"MissingFunctionFile" + c + n, l, PLAIN, "", "a", "yy",
                             head(l, false) + loading_tape(l) + OK + loading_function(l) +
                                 function_open_error(l),
                             1, std::nullopt}
                            .paths("", "$DIR/none")
                            .copy_to(copy_at));
        }
        // A directory opens, and every read then fails without an end.
        v.push_back(Case{"DirectoryAsTapeFile" + n, l, PLAIN, HALT_ON_A, "", "",
                         head(l, false) + loading_tape(l) + tape_read_error(l), 1, std::nullopt}
                        .paths("$DIR", "")
                        .copy_to(std::nullopt));
        // The copy path's folder does not exist, or the device is full.
        v.push_back(Case{"CopyUnwritable" + n, l, PLAIN, HALT_ON_A, "ab", "n",
                         unsaved(l, copy_open_error(l)), 0, std::nullopt}
                        .copy_to("$DIR/no-such-folder/copy"));
        v.push_back(Case{"CopyDiskFull" + n, l, PLAIN, HALT_ON_A, "ab", "n",
                         unsaved(l, copy_write_error(l)), 0, std::nullopt}
                        .copy_to("/dev/full"));
    }
    v.push_back(
        Case{"DirectoryAsFunctionFile", EN, PLAIN, "", "a", "",
             head(EN, false) + loading_tape(EN) + OK + function_error(EN, format_error(EN), 1), 1,
             std::nullopt}
            .paths("", "$DIR")
            .copy_to(std::nullopt));
    v.push_back(Case{"DirectoryAsTapeCopy", EN, PLAIN, HALT_ON_A, "a", "",
                     unsaved(EN, copy_open_error(EN)), 0, std::nullopt}
                    .copy_to("$DIR"));
    v.push_back(
        Case{"FunctionFileWithoutAnEnd", EN, PLAIN, "", "a", "",
             head(EN, false) + loading_tape(EN) + OK + function_error(EN, format_error(EN), 1), 1,
             std::nullopt}
            .paths("", "/dev/zero")
            .copy_to(std::nullopt));
    return v;
}

std::vector<Case> function_files() {
    auto format_error_at = [](Lang l, int element) {
        return head(l, false) + loading_tape(l) + OK + function_error(l, format_error(l), element);
    };
    std::vector<Case> v;
    // The loaders report their own errors; no question follows, status 1.
    for (Lang l : {EN, DE})
        v.push_back({"BadSecondElement" + lang_name(l), l, PLAIN,
                     "(0, a0) -> (1, b0, R)\n(0, b) -> (1, b0, R)\n", "ab", "yy",
                     format_error_at(l, 2), 1, std::nullopt});
    v.push_back(Case{"BadThirdElementNoCopyPath", DE, PLAIN,
                     "{ two good elements, then a bad one }\n(0, a0) -> (1, b0, R)\n"
                     "(1, b0) -> (2, c0, L)\n(2, c0) -> (3, d0, n)\n",
                     "ab", "", format_error_at(DE, 3), 1, std::nullopt}
                    .copy_to(std::nullopt));
    v.push_back({"BinaryGarbage", EN, PLAIN, "(" + random_bytes(65536, 7, true), "a", "",
                 format_error_at(EN, 1), 1, std::nullopt});
    v.push_back({"BinaryGarbageAfterTwoElements", EN, PLAIN,
                 "(0,a0)->(1,a0,R) (1,*0)->(-1,b0,N) (" + random_bytes(65536, 8, true), "a", "",
                 format_error_at(EN, 3), 1, std::nullopt});
    v.push_back({"NulByteAsASymbol", EN, PLAIN, "(0, " + NUL + " 0) -> (-1, b0, N)", NUL, "",
                 ran(PLAIN, FINAL), 0, "b"});
    v.push_back({"NulByteWhereAPieceBelongs", EN, PLAIN,
                 "(0,a0)->(-1,b0,N)\n(0" + NUL + ",a0)->(1,b0,R)\n", "a", "",
                 format_error_at(EN, 2), 1, std::nullopt});
    v.push_back({"NulBytesInsideAComment", EN, PLAIN,
                 "{ one " + NUL + " two " + NUL + NUL + " }\n(0,a0)->(-1,b0,N)\n", "a", "",
                 ran(PLAIN, FINAL), 0, "b"});
    v.push_back({"TenMegabyteCommentWithoutAnEnd", EN, PLAIN,
                 std::string(HALT_ON_A) + "\n{ {" + std::string(10u << 20, 'x'), "a", "",
                 ran(PLAIN, FINAL), 0, "b"});
    std::string gap, spread;
    for (int i = 0; i < 1000; i++) gap += " \t\v\f\r\n";
    for (const char *piece : {"(", "0", ",", "a", "0", ")", "-", ">", "(", "-1", ","})
        spread += gap + piece; // 11,000 lines in all
    v.push_back({"OneElementOverTenThousandLines", EN, PLAIN, spread + "b 0 , N )", "a", "",
                 ran(PLAIN, FINAL), 0, "b"});
    std::string same;
    for (int i = 0; i < 100000; i++) same += "(0,a0)->(1,b0,R)\n";
    v.push_back({"HundredThousandRulesForOnePair", EN, PLAIN, same + "(0,a0)->(-1,c0,N)\n", "a", "",
                 ran(PLAIN, FINAL), 0, "c"});
    return v;
}

std::vector<Case> tapes_and_input() {
    // The random tape holds every byte but the blank, so that the blank
    // added at an end is the only one.
    const std::string big = random_bytes(10u << 20, 12345, false);
    std::vector<Case> v;
    v.push_back({"BigRandomTapeLinearOffTheRightEnd", EN, LINEAR, every_symbol(0, 0, 'R'), big, "",
                 ran(LINEAR, TAPE_LIMIT), 0, big});
    v.push_back({"BigRandomTapeLinearOffTheLeftEnd", EN, LINEAR, every_symbol(0, 0, 'L', '<'), big,
                 "", ran(LINEAR, TAPE_LIMIT), 0, "<" + big.substr(1)});
    v.push_back({"BigRandomTapeOffBothEndsIntoTheFinalState", EN, PLAIN,
                 every_symbol(0, 1, 'L') + "(1,*0)->(2,<0,R)\n" + every_symbol(2, 2, 'R') +
                     "(2,*0)->(-1,>0,N)\n",
                 big, "", ran(PLAIN, FINAL), 0, "<" + big + ">"});
    for (Stdin in : {Stdin::Closed, Stdin::DevNull}) {
        std::string n = in == Stdin::Closed ? "Closed" : "AtItsEnd";
        v.push_back(
            Case{"StandardInput" + n, EN, PLAIN, HALT_ON_A, "a", "", ran(PLAIN, FINAL), 0, "b"}
                .with_stdin(in));
    }
    const char *const pacing = "(0,a0)->(0,x0,R) (0,b0)->(0,y0,L)";
    v.push_back({"SingleStepWithNoKeysLeft", EN, STEP, pacing, "ab", "n",
                 ran(STEP, STOPPED, "(0,a)->(0,x,R)\n"), 0, "xb"});
    v.push_back(Case{"SingleStepWithStandardInputClosed", EN, STEP, pacing, "ab", "",
                     ran(STEP, STOPPED, "(0,a)->(0,x,R)\n"), 0, "xb"}
                    .with_stdin(Stdin::Closed));
    return v;
}

TEST(BadInput, EveryRowEndsWithItsMessagesAndStatus) {
    for (auto part : {paths(), function_files(), tapes_and_input()})
        for (const Case &c : part) {
            SCOPED_TRACE(c.name);
            run_case::expect_run({c, harness::Via::Pipe});
        }
}

} // namespace
