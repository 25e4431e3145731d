// The function-file loader in process: what each file text turns into (the
// rule list or the error with its element number), and its messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/options.h"
#include "platform/membudget.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "support/function_file.h"
#include "support/harness.h"
#include "support/run_texts.h"
#include "tape/tape.h"

using namespace std::string_literals;

namespace {

using harness::capture_stdout;
using namespace run_texts;

std::vector<Rule> list_rules() {
    std::vector<Rule> rules;
    for (Transition *t = rule_list; t; t = t->next) rules.push_back(rule_of(*t));
    return rules;
}

// The state load_function expects on entry: empty list, current all zero.
void fresh_state(int german, long fail_rule) {
    options_reset();
    options.opt_german = german;
    rule_list_init();
    current = Transition{};
    mem_fail_rule_at = fail_rule;
}

struct Loaded {
    int result = -1;
    std::string out;
    std::vector<Rule> rules; // in list order
    Rule last{};             // current after the load
};

// Load path; the list is freed again before returning.
Loaded load_path(const std::string &path, int german = 0, long fail_rule = 0) {
    fresh_state(german, fail_rule);
    Loaded l;
    l.out = capture_stdout([&] { l.result = load_function(path.c_str()); });
    l.rules = list_rules();
    l.last = rule_of(current);
    rule_list_free();
    mem_fail_rule_at = 0;
    options_reset();
    current = Transition{};
    return l;
}

Loaded load_text(const std::string &text, int german = 0, long fail_rule = 0) {
    harness::TempDir dir;
    return load_path(dir.write("function.tm", text), german, fail_rule);
}

enum class Outcome { Ok, Format, Insert };

struct Case {
    const char *name;
    std::string text;
    Outcome outcome;
    int element;             // the element in the error line (errors only)
    std::vector<Rule> rules; // rule_list afterwards, first node first
    long fail_rule = 0;      // the n-th insertion fails (0: none)
};

const std::vector<Case> &cases() {
    using O = Outcome;
    static const std::vector<Case> c = {
        // The basic forms.
        {"blank_written_as_number", "(0, a0) -> (1, #42, R)", O::Ok, 0, {{0, 'a', 1, '*', 'R'}}},
        {"spaced_out", "( 0 , a 0 ) - > ( 1 , b 0 , R )", O::Ok, 0, {{0, 'a', 1, 'b', 'R'}}},
        {"no_white_space", "(0,a0)->(1,b0,R)", O::Ok, 0, {{0, 'a', 1, 'b', 'R'}}},
        {"every_white_space_kind_across_lines",
         "\t(\n0\v,\fa\r0 )\n-\n>\n(1,\n b 0,\n\nN\n)\r\n",
         O::Ok,
         0,
         {{0, 'a', 1, 'b', 'N'}}},
        {"several_on_one_line",
         "(0,a0)->(1,b0,R)(1,b0)->(2,c0,L) (2,c0)->(-1,c0,N)",
         O::Ok,
         0,
         {{2, 'c', -1, 'c', 'N'}, {1, 'b', 2, 'c', 'L'}, {0, 'a', 1, 'b', 'R'}}},
        {"signs_on_states_and_symbol_numbers",
         "(+5, a-3) -> (-7, b+7, L)",
         O::Ok,
         0,
         {{5, 'a', -7, 'b', 'L'}}},
        {"termination_codes_as_next_states",
         "(0,a0)->(-2,a0,N) (0,b0)->(-4,b0,N)",
         O::Ok,
         0,
         {{0, 'b', -4, 'b', 'N'}, {0, 'a', -2, 'a', 'N'}}},
        // Symbols and their numbers.
        {"read_symbol_without_number",
         "(0,a0)->(1,b0,R)\n(0, a) -> (1, b0, R)",
         O::Format,
         2,
         {{0, 'a', 1, 'b', 'R'}}},
        {"written_symbol_without_number", "(0, a0) -> (1, b, R)", O::Format, 1, {}},
        {"lone_1_is_not_a_symbol", "(0, 1) -> (1, b0, R)", O::Format, 1, {}},
        {"one_written_10_and_11", "(0, 10) -> (1, 11, R)", O::Ok, 0, {{0, '1', 1, '1', 'R'}}},
        {"sign_without_digits", "(0, a-) -> (1, b0, R)", O::Format, 1, {}},
        {"hash_35_and_minus_1", "(0,#35)->(1,#-1,R)", O::Ok, 0, {{0, '#', 1, 255, 'R'}}},
        {"hash_255_and_256", "(0,#255)->(1,#256,R)", O::Ok, 0, {{0, 255, 1, 0, 'R'}}},
        {"hash_300_and_97", "(0,#300)->(1,# 97,R)", O::Ok, 0, {{0, ',', 1, 'a', 'R'}}},
        {"hash_low_byte_of_extremes",
         "(0,#2147483647)->(1,#-2147483648,R)",
         O::Ok,
         0,
         {{0, 255, 1, 0, 'R'}}},
        {"hash_negative_two_complement", "(0,#-255)->(1,#-256,R)", O::Ok, 0, {{0, 1, 1, 0, 'R'}}},
        {"hash_without_number", "(0, #) -> (1, b0, R)", O::Format, 1, {}},
        {"braces_as_symbols", "(0, {0) -> (1, }0, R)", O::Ok, 0, {{0, '{', 1, '}', 'R'}}},
        {"nul_and_high_bytes_as_symbols",
         "(0,\0"s
         "0)->(1,\xff"
         "0,R) (1,\x80"
         "5)->(2,\x7f"
         "0,L)",
         O::Ok,
         0,
         {{1, 0x80, 2, 0x7f, 'L'}, {0, 0, 1, 255, 'R'}}},
        // Moves.
        {"lower_case_move", "(0, a0) -> (1, b0, r)", O::Format, 1, {}},
        {"lower_case_move_second",
         "(0,a0)->(1,b0,R) (0,a0)->(1,b0,n)",
         O::Format,
         2,
         {{0, 'a', 1, 'b', 'R'}}},
        {"other_move_letter", "(0, a0) -> (1, b0, X)", O::Format, 1, {}},
        // The opening character is never tested.
        {"square_bracket_opens", "[0, a0) -> (1, b0, R)", O::Ok, 0, {{0, 'a', 1, 'b', 'R'}}},
        {"digit_opens", "10, a0) -> (1, b0, R)", O::Ok, 0, {{0, 'a', 1, 'b', 'R'}}},
        {"closing_brace_opens", "}7,a0)->(1,b0,R)", O::Ok, 0, {{7, 'a', 1, 'b', 'R'}}},
        {"nul_opens",
         "\0"s
         "3,a0)->(1,b0,R)",
         O::Ok,
         0,
         {{3, 'a', 1, 'b', 'R'}}},
        {"missing_opening_character", "0, a0) -> (1, b0, R)", O::Format, 1, {}},
        {"hex_state", "(0x1, a0) -> (1, b0, R)", O::Format, 1, {}},
        {"missing_arrow_part", "(0, a0) > (1, b0, R)", O::Format, 1, {}},
        {"read_symbol_close_missing", "(0, a0 -> (1, b0, R)", O::Format, 1, {}},
        // Comments.
        {"comments_around",
         "{ first }(0,a0)->(1,b0,R){ between }\n(1,b0)->(2,b0,L) { last }",
         O::Ok,
         0,
         {{1, 'b', 2, 'b', 'L'}, {0, 'a', 1, 'b', 'R'}}},
        {"nested_comment_first", "{ one { two } three }", O::Format, 1, {}},
        {"nested_comment_after_element",
         "(0,a0)->(1,b0,R) { one { two } three }",
         O::Format,
         2,
         {{0, 'a', 1, 'b', 'R'}}},
        {"comments_only", "{ a }\n{ b }{}\n{{}\n", O::Ok, 0, {}},
        {"unterminated_comment_only", "{ open ( 0 , a0 ) -> ( 1, b0, R )", O::Ok, 0, {}},
        {"unterminated_comment_after_element",
         "(0,a0)->(1,b0,R)\n{ open",
         O::Ok,
         0,
         {{0, 'a', 1, 'b', 'R'}}},
        {"comment_not_counted",
         "{ c }(0,a0)->(1,b0,R){ c }{ c }(1,b0)->(2,b0,l)",
         O::Format,
         2,
         {{0, 'a', 1, 'b', 'R'}}},
        // Empty files.
        {"empty_file", "", O::Ok, 0, {}},
        {"white_space_only", " \t\n\v\f\r \n", O::Ok, 0, {}},
        // How the reading ends.
        {"truncated_last_element",
         "(0,a0)->(1,b0,R)\n(1,b0)->(2,",
         O::Format,
         2,
         {{0, 'a', 1, 'b', 'R'}}},
        {"truncated_after_state", "(0,a0)->(1", O::Format, 1, {}},
        {"truncated_before_move", "(0,a0)->(1,b0,", O::Format, 1, {}},
        {"missing_close_at_end", "(0,a0)->(1,b0,R", O::Ok, 0, {{0, 'a', 1, 'b', 'R'}}},
        {"missing_close_then_white_space",
         "(0,a0)->(1,b0,R \n\t",
         O::Ok,
         0,
         {{0, 'a', 1, 'b', 'R'}}},
        {"missing_close_before_next_element",
         "(0,a0)->(1,b0,R (1,b0)->(2,b0,L)",
         O::Ok,
         0,
         {{1, 'b', 2, 'b', 'L'}, {0, 'a', 1, 'b', 'R'}}},
        {"bracket_instead_of_close",
         "(0, a0) -> (1, b0, R] (1, b0) -> (2, b0, L)",
         O::Format,
         2,
         {{0, 'a', 1, 'b', 'R'}}},
        {"lone_opening_after_element", "(0,a0)->(1,b0,R)\n(\n", O::Ok, 0, {{0, 'a', 1, 'b', 'R'}}},
        {"lone_opening_after_element_and_comment",
         "(0,a0)->(1,b0,R) { c } x",
         O::Ok,
         0,
         {{0, 'a', 1, 'b', 'R'}}},
        {"lone_opening_only", "(", O::Format, 1, {}},
        {"lone_opening_after_comment", "{ c }\n(\n", O::Format, 1, {}},
        {"lone_sign_after_element", "(0,a0)->(1,b0,R) (-", O::Format, 2, {{0, 'a', 1, 'b', 'R'}}},
        // 32-bit integers.
        {"states_at_32_bit_limits",
         "(2147483647, a0) -> (-2147483648, b0, R)",
         O::Ok,
         0,
         {{2147483647, 'a', INT32_MIN, 'b', 'R'}}},
        {"leading_zeros",
         "(000000000002147483647, a0000000000000000009) -> (-0, b0, R)",
         O::Ok,
         0,
         {{2147483647, 'a', 0, 'b', 'R'}}},
        {"state_above_32_bits", "(2147483648, a0) -> (1, b0, R)", O::Format, 1, {}},
        {"state_below_32_bits",
         "(0,a0)->(1,b0,R) (-2147483649, a0) -> (1, b0, R)",
         O::Format,
         2,
         {{0, 'a', 1, 'b', 'R'}}},
        {"next_state_above_32_bits", "(0, a0) -> (99999999999999999999, b0, R)", O::Format, 1, {}},
        {"read_symbol_number_above_32_bits", "(0, a2147483648) -> (1, b0, R)", O::Format, 1, {}},
        {"written_hash_number_above_32_bits", "(0, a0) -> (1, #4294967296, R)", O::Format, 1, {}},
        {"written_symbol_number_below_32_bits",
         "(0, a0) -> (1, b-2147483649, R)",
         O::Format,
         1,
         {}},
        // Duplicates stay in the list, the later one first.
        {"duplicates",
         "(0,a0)->(1,x0,R)\n(0,a0)->(2,y0,L)",
         O::Ok,
         0,
         {{0, 'a', 2, 'y', 'L'}, {0, 'a', 1, 'x', 'R'}}},
        // Insertion failures, numbered like format errors.
        {"insert_fails_at_first_after_comment", "{ c }(0,a0)->(1,b0,R)", O::Insert, 1, {}, 1},
        {"insert_fails_at_third",
         "(0,a0)->(1,b0,R) {c} (1,b0)->(2,c0,L) (2,c0)->(3,d0,N) (3,d0)->(4,e0,N)",
         O::Insert,
         3,
         {{1, 'b', 2, 'c', 'L'}, {0, 'a', 1, 'b', 'R'}},
         3},
    };
    return c;
}

std::string expected_output(const Case &c) {
    switch (c.outcome) {
    case Outcome::Ok:
        return loading_function(EN) + OK;
    case Outcome::Format:
        return function_error(EN, format_error(EN), c.element);
    case Outcome::Insert:
        return function_error(EN, insert_error(EN), c.element);
    }
    return "";
}

TEST(LoaderTable, TextToRulesOrError) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Loaded l = load_text(c.text, 0, c.fail_rule);
        EXPECT_EQ(l.out, expected_output(c));
        EXPECT_EQ(l.result, c.outcome == Outcome::Ok ? 1 : 0);
        EXPECT_EQ(l.rules, c.rules);
        // After a success current holds the last element of the file.
        if (c.outcome == Outcome::Ok && !c.rules.empty()) {
            EXPECT_EQ(l.last, c.rules.front());
        }
    }
}

// Every message of the loader, byte for byte, in both languages.
TEST(LoaderMessages, SuccessBothLanguages) {
    const std::string text = "(0, a0) -> (1, b0, R)\n";
    Loaded en = load_text(text, 0), de = load_text(text, 1);
    EXPECT_EQ(en.out, loading_function(EN) + OK);
    EXPECT_EQ(de.out, loading_function(DE) + OK);
    EXPECT_EQ(en.result, 1);
    EXPECT_EQ(de.result, 1);
}

const char *const THREE = "{ two good elements, then a bad one }\n"
                          "(0, a0) -> (1, b0, R)\n"
                          "(1, b0) -> (2, c0, L)\n"
                          "(2, c0) -> (3, d0, n)\n";

TEST(LoaderMessages, FormatErrorAtThirdElementBothLanguages) {
    Loaded en = load_text(THREE, 0), de = load_text(THREE, 1);
    EXPECT_EQ(en.out, function_error(EN, format_error(EN), 3));
    EXPECT_EQ(de.out, function_error(DE, format_error(DE), 3));
    EXPECT_EQ(en.result, 0);
    EXPECT_EQ(de.result, 0);
    std::vector<Rule> two = {{1, 'b', 2, 'c', 'L'}, {0, 'a', 1, 'b', 'R'}};
    EXPECT_EQ(en.rules, two);
    EXPECT_EQ(de.rules, two);
}

// The third insertion fails: the first two rules stay in the list until
// release_all frees them (the sanitizer build checks that nothing leaks).
TEST(LoaderMessages, InsertionFailureAtThirdElementBothLanguages) {
    harness::TempDir dir;
    std::string path = dir.write("f.tm", "(0, a0) -> (1, b0, R)\n"
                                         "{ comment }\n"
                                         "(1, b0) -> (2, c0, L)\n"
                                         "(2, c0) -> (3, d0, N)\n"
                                         "(3, d0) -> (4, e0, N)\n");
    for (int german = 0; german <= 1; german++) {
        Lang l = german ? DE : EN;
        SCOPED_TRACE(german);
        fresh_state(german, 3);
        ASSERT_EQ(stack_init(&tape_left), 1);
        ASSERT_EQ(stack_init(&tape_right), 1);
        int result = -1;
        std::string out = capture_stdout([&] { result = load_function(path.c_str()); });
        EXPECT_EQ(out, function_error(l, insert_error(l), 3));
        EXPECT_EQ(result, 0);
        std::vector<Rule> two = {{1, 'b', 2, 'c', 'L'}, {0, 'a', 1, 'b', 'R'}};
        EXPECT_EQ(list_rules(), two);
        release_all();
        EXPECT_EQ(rule_list, nullptr);
        mem_fail_rule_at = 0;
        options_reset();
        current = Transition{};
    }
}

TEST(LoaderMessages, OpenFailureBothLanguages) {
    harness::TempDir dir;
    std::string missing = dir.file("no-such-file.tm");
    Loaded en = load_path(missing, 0), de = load_path(missing, 1);
    EXPECT_EQ(en.out, loading_function(EN) + function_open_error(EN));
    EXPECT_EQ(de.out, loading_function(DE) + function_open_error(DE));
    EXPECT_EQ(en.result, 0);
    EXPECT_EQ(de.result, 0);
}

// fopen of a directory succeeds and every read then fails without ever
// reaching the end of the file; the load must end with the format error.
TEST(LoaderMessages, DirectoryAsPathBothLanguages) {
    harness::TempDir dir;
    alarm(20); // a hang kills the test instead of blocking the run
    Loaded en = load_path(dir.path(), 0), de = load_path(dir.path(), 1);
    alarm(0);
    EXPECT_EQ(en.out, function_error(EN, format_error(EN), 1));
    EXPECT_EQ(de.out, function_error(DE, format_error(DE), 1));
    EXPECT_EQ(en.result, 0);
    EXPECT_EQ(de.result, 0);
    EXPECT_TRUE(en.rules.empty());
}

} // namespace
