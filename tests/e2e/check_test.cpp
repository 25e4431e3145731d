// dorvex-check as a user runs it, through pipes: the exact diagnostics of a
// table of broken files in both languages, its command line, its verdict and
// element number against dorvex's over generated files, the fuzz corpus and
// the examples, and the state graph in DOT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "driver/options.h"
#include "generated/version.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "support/function_gen.h"
#include "support/harness.h"
#include "support/run_texts.h"

namespace {

using run_texts::DE;
using run_texts::EN;
using run_texts::Lang;

harness::Result check(const std::vector<std::string> &args) {
    harness::Options opts;
    opts.binary = DORVEX_CHECK_BIN;
    return harness::run(args, "", opts);
}

// Every occurrence of from in s replaced by to.
std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// The file f.tm with text, checked; its folder is left out of the output
// and the messages.
harness::Result check_text(const std::string &text, const std::vector<std::string> &options = {}) {
    harness::TempDir dir;
    std::vector<std::string> args = options;
    args.push_back(dir.write("f.tm", text));
    harness::Result r = check(args);
    r.out = replace_all(r.out, dir.path() + "/", "");
    r.err = replace_all(r.err, dir.path() + "/", "");
    return r;
}

struct Case {
    const char *name;
    std::string text;
    Lang lang;
    int status;
    std::string out;
};

// clang-format off
const std::vector<Case> &cases() {
    static const std::vector<Case> c = {
        {"symbol_without_number",
         "{ two rules }\n"
         "(0, a0) -> (1, a0, R)\n"
         "(1, a) -> (2, b0, R)\n",
         EN, 1,
         R"--(f.tm:3:6: error: element 2: expected the number of the symbol 'a' (write a0)
    3 | (1, a) -> (2, b0, R)
      |      ^
f.tm: 2 elements (1 bad), 2 states, 1 symbol; dorvex refuses it: 1 error
)--"},
        {"symbol_without_number_de",
         "{ two rules }\n"
         "(0, a0) -> (1, a0, R)\n"
         "(1, a) -> (2, b0, R)\n",
         DE, 1,
         R"--(f.tm:3:6: Fehler: Element 2: Zahl des Symbols 'a' erwartet (schreibe a0)
    3 | (1, a) -> (2, b0, R)
      |      ^
f.tm: 2 Elemente (1 fehlerhaft), 2 Zustaende, 1 Symbol; dorvex weist sie ab: 1 Fehler
)--"},
        {"comma_after_the_state",
         "(0 a0) -> (1, b0, R)\n",
         EN, 1,
         R"--(f.tm:1:4: error: element 1: expected ',' after the state, found 'a'
    1 | (0 a0) -> (1, b0, R)
      |    ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"left_part_not_closed",
         "(0, a0 -> (1, b0, R)\n",
         EN, 1,
         R"--(f.tm:1:8: error: element 1: expected ')' after the symbol, found '-'
    1 | (0, a0 -> (1, b0, R)
      |        ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"lower_case_move",
         "(0, a0) -> (1, b0, r)\n",
         EN, 1,
         R"--(f.tm:1:20: error: element 1: the move letter must be L, R or N, found 'r'
    1 | (0, a0) -> (1, b0, r)
      |                    ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"lower_case_move_de",
         "(0, a0) -> (1, b0, r)\n",
         DE, 1,
         R"--(f.tm:1:20: Fehler: Element 1: der Bewegungsbuchstabe muss L, R oder N sein, gefunden: 'r'
    1 | (0, a0) -> (1, b0, r)
      |                    ^
f.tm: 1 Element (1 fehlerhaft), 0 Zustaende, 0 Symbole; dorvex weist sie ab: 1 Fehler
)--"},
        {"number_beyond_32_bits",
         "(0, a0) -> (99999999999, b0, R)\n",
         EN, 1,
         R"--(f.tm:1:13: error: element 1: the number 99999999999 does not fit in 32 bits
    1 | (0, a0) -> (99999999999, b0, R)
      |             ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"number_beyond_32_bits_de",
         "(0, a0) -> (99999999999, b0, R)\n",
         DE, 1,
         R"--(f.tm:1:13: Fehler: Element 1: die Zahl 99999999999 passt nicht in 32 Bit
    1 | (0, a0) -> (99999999999, b0, R)
      |             ^
f.tm: 1 Element (1 fehlerhaft), 0 Zustaende, 0 Symbole; dorvex weist sie ab: 1 Fehler
)--"},
        {"file_ends_inside_element_4",
         "(0, a0) -> (1, b0, R)\n"
         "(1, b0) -> (2, c0, L)\n"
         "(2, c0) -> (3, d0, R)\n"
         "(3, d0) -> (4",
         EN, 1,
         R"--(f.tm:4:14: error: element 4: the file ends inside element 4
    4 | (3, d0) -> (4
      |              ^
f.tm: 4 elements (1 bad), 4 states, 4 symbols; dorvex refuses it: 1 error
)--"},
        {"file_ends_inside_element_4_de",
         "(0, a0) -> (1, b0, R)\n"
         "(1, b0) -> (2, c0, L)\n"
         "(2, c0) -> (3, d0, R)\n"
         "(3, d0) -> (4",
         DE, 1,
         R"--(f.tm:4:14: Fehler: Element 4: die Datei endet innerhalb von Element 4
    4 | (3, d0) -> (4
      |              ^
f.tm: 4 Elemente (1 fehlerhaft), 4 Zustaende, 4 Symbole; dorvex weist sie ab: 1 Fehler
)--"},
        {"sign_without_digit",
         "(0, a-) -> (1, b0, R)\n",
         EN, 1,
         R"--(f.tm:1:7: error: element 1: expected a digit after '-', found ')'
    1 | (0, a-) -> (1, b0, R)
      |       ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"hash_without_number",
         "(0, #) -> (1, b0, R)\n",
         EN, 1,
         R"--(f.tm:1:6: error: element 1: expected the number of the byte after '#' (write #35 for the symbol '#')
    1 | (0, #) -> (1, b0, R)
      |      ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"lone_character_before_any_element",
         "{ only a comment }\n"
         "x\n",
         EN, 1,
         R"--(f.tm:3:1: error: element 1: the file ends inside element 1
    3 | 
      | ^
f.tm:2:1: note: element 1 begins with 'x': the first character of an element opens it and is not checked
    2 | x
      | ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"tab_and_control_byte_shown_visibly",
         "(0,\ta0)\001 -> (1, b0, R)\n",
         EN, 1,
         R"--(f.tm:1:8: error: element 1: expected '->' after ')', found #1
    1 | (0,\ta0)\x01 -> (1, b0, R)
      |         ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"bracket_instead_of_closing_paren",
         "(0, a0) -> (1, b0, R]\n"
         "(1, b0) -> (-1, b0, N)\n",
         EN, 1,
         R"--(f.tm:2:1: error: element 2: expected the state (a number), found '('
    2 | (1, b0) -> (-1, b0, N)
      | ^
f.tm:1:21: note: ']' after the move letter of element 1 is not its closing ')': element 1 ends without it, and ']' opens element 2
    1 | (0, a0) -> (1, b0, R]
      |                     ^
f.tm: 3 elements (1 bad), 2 states, 2 symbols; dorvex refuses it: 1 error
)--"},
        {"bracket_instead_of_closing_paren_de",
         "(0, a0) -> (1, b0, R]\n"
         "(1, b0) -> (-1, b0, N)\n",
         DE, 1,
         R"--(f.tm:2:1: Fehler: Element 2: Zustand (eine Zahl) erwartet, gefunden: '('
    2 | (1, b0) -> (-1, b0, N)
      | ^
f.tm:1:21: Hinweis: ']' nach dem Bewegungsbuchstaben von Element 1 ist nicht dessen schliessende ')': Element 1 endet ohne sie, und ']' eroeffnet Element 2
    1 | (0, a0) -> (1, b0, R]
      |                     ^
f.tm: 3 Elemente (1 fehlerhaft), 2 Zustaende, 2 Symbole; dorvex weist sie ab: 1 Fehler
)--"},
        {"brace_inside_comment_ends_it_early",
         "{ one { two } three }\n"
         "(0, a0) -> (-1, a0, N)\n",
         EN, 1,
         R"--(f.tm:1:16: error: element 1: expected the state (a number), found 'h'
    1 | { one { two } three }
      |                ^
f.tm:1:7: note: comments do not nest: this '{' inside the comment opens nothing
    1 | { one { two } three }
      |       ^
f.tm:1:13: note: this '}' ends the comment; what follows is read as an element
    1 | { one { two } three }
      |             ^
f.tm: 2 elements (1 bad), 1 state, 1 symbol; dorvex refuses it: 1 error
)--"},
        {"brace_inside_comment_ends_it_early_de",
         "{ one { two } three }\n"
         "(0, a0) -> (-1, a0, N)\n",
         DE, 1,
         R"--(f.tm:1:16: Fehler: Element 1: Zustand (eine Zahl) erwartet, gefunden: 'h'
    1 | { one { two } three }
      |                ^
f.tm:1:7: Hinweis: Kommentare sind nicht geschachtelt: dieses '{' im Kommentar eroeffnet nichts
    1 | { one { two } three }
      |       ^
f.tm:1:13: Hinweis: dieses '}' beendet den Kommentar; was folgt, wird als Element gelesen
    1 | { one { two } three }
      |             ^
f.tm: 2 Elemente (1 fehlerhaft), 1 Zustand, 1 Symbol; dorvex weist sie ab: 1 Fehler
)--"},
        {"utf8_character_as_symbol",
         "(0, a0) -> (1, \303\2440, R)\n",
         EN, 1,
         R"--(f.tm:1:17: error: element 1: 'ä' is 2 bytes in UTF-8 (195, 164), and a symbol is a single byte
    1 | (0, a0) -> (1, ä0, R)
      |                ^
f.tm:1:16: note: if these bytes are meant, each is a symbol of its own: write #195, #164
    1 | (0, a0) -> (1, ä0, R)
      |                ^
f.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error
)--"},
        {"utf8_character_as_symbol_de",
         "(0, a0) -> (1, \303\2440, R)\n",
         DE, 1,
         R"--(f.tm:1:17: Fehler: Element 1: 'ä' belegt in UTF-8 2 Bytes (195, 164), ein Symbol ist aber ein einzelnes Byte
    1 | (0, a0) -> (1, ä0, R)
      |                ^
f.tm:1:16: Hinweis: sind diese Bytes gemeint, ist jedes ein Symbol fuer sich: schreibe #195, #164
    1 | (0, a0) -> (1, ä0, R)
      |                ^
f.tm: 1 Element (1 fehlerhaft), 0 Zustaende, 0 Symbole; dorvex weist sie ab: 1 Fehler
)--"},
        // Three bytes as the read symbol, after a first element.
        {"utf8_character_of_three_bytes",
         "(0, a0) -> (1, a0, R)\n(1, \342\202\2540) -> (-1, a0, N)\n",
         EN, 1,
         R"--(f.tm:2:6: error: element 2: '€' is 3 bytes in UTF-8 (226, 130, 172), and a symbol is a single byte
    2 | (1, €0) -> (-1, a0, N)
      |     ^
f.tm:2:5: note: if these bytes are meant, each is a symbol of its own: write #226, #130, #172
    2 | (1, €0) -> (-1, a0, N)
      |     ^
f.tm: 2 elements (1 bad), 2 states, 1 symbol; dorvex refuses it: 1 error
)--"},
        {"byte_order_mark",
         "\357\273\277{ saved by an editor }\n(0, a0) -> (-1, a0, N)\n",
         EN, 1,
         R"--(f.tm:1:1: error: element 1: the file begins with a UTF-8 byte-order mark (EF BB BF): save it without one
    1 | \xef\xbb\xbf{ saved by an editor }
      | ^
f.tm: 2 elements (1 bad), 1 state, 1 symbol; dorvex refuses it: 1 error
)--"},
        {"byte_order_mark_de",
         "\357\273\277(0, a0) -> (-1, a0, N)\n",
         DE, 1,
         R"--(f.tm:1:1: Fehler: Element 1: die Datei beginnt mit einer UTF-8-Bytereihenfolgemarke (EF BB BF): speichere sie ohne
    1 | \xef\xbb\xbf(0, a0) -> (-1, a0, N)
      | ^
f.tm: 1 Element (1 fehlerhaft), 0 Zustaende, 0 Symbole; dorvex weist sie ab: 1 Fehler
)--"},
        {"hash_as_a_comment",
         "# my machine\n(0, a0) -> (-1, a0, N)\n",
         EN, 1,
         R"--(f.tm:1:3: error: element 1: expected the state (a number), found 'm'
    1 | # my machine
      |   ^
f.tm:1:1: note: element 1 begins with '#': the first character of an element opens it and is not checked; a comment is written in { }
    1 | # my machine
      | ^
f.tm: 2 elements (1 bad), 1 state, 1 symbol; dorvex refuses it: 1 error
)--"},
        {"hash_as_a_comment_de",
         "(0, a0) -> (-1, a0, N)\n# the end\n",
         DE, 1,
         R"--(f.tm:2:3: Fehler: Element 2: Zustand (eine Zahl) erwartet, gefunden: 't'
    2 | # the end
      |   ^
f.tm:2:1: Hinweis: Element 2 beginnt mit '#': das erste Zeichen eines Elements eroeffnet es und wird nicht geprueft; ein Kommentar steht in { }
    2 | # the end
      | ^
f.tm: 2 Elemente (1 fehlerhaft), 1 Zustand, 1 Symbol; dorvex weist sie ab: 1 Fehler
)--"},
        {"five_mistakes",
         "(0, a0) -> (1, b0, R)\n"
         "(0, a) -> (1, b0, R)\n"
         "(1, a0) -> 1, b0, R)\n"
         "(2, a0) -> (1, b0 R)\n"
         "(3, a0) => (1, b0, R)\n"
         "(4, a0) -> (1, b0, X)\n"
         "(5, a0) -> (1, b0, R)\n",
         EN, 1,
         R"--(f.tm:2:6: error: element 2: expected the number of the symbol 'a' (write a0)
    2 | (0, a) -> (1, b0, R)
      |      ^
f.tm:3:12: error: element 3: expected '(' after '->', found '1' [after the first error]
    3 | (1, a0) -> 1, b0, R)
      |            ^
f.tm:4:19: error: element 4: expected ',' after the written symbol, found 'R' [after the first error]
    4 | (2, a0) -> (1, b0 R)
      |                   ^
f.tm:5:9: error: element 5: expected '->' after ')', found '=' [after the first error]
    5 | (3, a0) => (1, b0, R)
      |         ^
f.tm:6:20: error: element 6: the move letter must be L, R or N, found 'X' [after the first error]
    6 | (4, a0) -> (1, b0, X)
      |                    ^
f.tm: 7 elements (5 bad), 3 states, 2 symbols; dorvex refuses it: 5 errors
)--"},
        {"two_mistakes_de",
         "(0, a0) -> (1, b0, R)\n"
         "(0, a) -> (1, b0, R)\n"
         "(1, a0) -> 1, b0, R)\n",
         DE, 1,
         R"--(f.tm:2:6: Fehler: Element 2: Zahl des Symbols 'a' erwartet (schreibe a0)
    2 | (0, a) -> (1, b0, R)
      |      ^
f.tm:3:12: Fehler: Element 3: '(' nach '->' erwartet, gefunden: '1' [nach dem ersten Fehler]
    3 | (1, a0) -> 1, b0, R)
      |            ^
f.tm: 3 Elemente (2 fehlerhaft), 2 Zustaende, 2 Symbole; dorvex weist sie ab: 2 Fehler
)--"},
        {"long_line_shown_around_the_fault",
         "{" + std::string(200, 'x') + "} (0, a0) -> (1, b0, R) (1, b0 -> (-1, b0, N) {" +
             std::string(200, 'y') + "}\n",
         EN, 1,
         "f.tm:1:233: error: element 2: expected ')' after the symbol, found '-'\n"
         "    1 | ..." + std::string(29, 'x') + "} (0, a0) -> (1, b0, R) (1, b0 -> (-1, b0, N) {" +
             std::string(84, 'y') + "...\n"
         "      | " + std::string(63, ' ') + "^\n"
         "f.tm: 2 elements (1 bad), 2 states, 2 symbols; dorvex refuses it: 1 error\n"},
        // The file of the README: the stray ']' is not counted as an element
        // of its own for the error after it.
        {"bracket_then_lower_case_move",
         "{ swap: turn every a into b and every b into a }\n"
         "(0, a0) -> (0, b0, R]\n"
         "(0, b0) -> (0, a0, r)\n"
         "{ the end { of the line }\n"
         "(0, *0) -> (-1, *0, N)\n",
         EN, 1,
         R"--(f.tm:3:1: error: element 2: expected the state (a number), found '('
    3 | (0, b0) -> (0, a0, r)
      | ^
f.tm:2:21: note: ']' after the move letter of element 1 is not its closing ')': element 1 ends without it, and ']' opens element 2
    2 | (0, a0) -> (0, b0, R]
      |                     ^
f.tm:3:20: error: element 2: the move letter must be L, R or N, found 'r' [after the first error]
    3 | (0, b0) -> (0, a0, r)
      |                    ^
f.tm: 3 elements (1 bad), 1 state, 3 symbols; dorvex refuses it: 2 errors
)--"},
        {"comment_without_end",
         "(0, a0) -> (-1, b0, R)\n"
         "{ the rules below\n"
         "(1, b0) -> (-1, b0, N)\n",
         EN, 0,
         R"--(f.tm:2:1: warning: this comment has no '}': it runs to the end of the file, and everything after it is ignored
    2 | { the rules below
      | ^
f.tm: 1 element, 1 state, 2 symbols; dorvex loads it: 1 warning
)--"},
        {"comment_without_end_de",
         "(0, a0) -> (-1, b0, R)\n"
         "{ the rules below\n"
         "(1, b0) -> (-1, b0, N)\n",
         DE, 0,
         R"--(f.tm:2:1: Warnung: dieser Kommentar hat kein '}': er reicht bis zum Ende der Datei, alles danach wird ignoriert
    2 | { the rules below
      | ^
f.tm: 1 Element, 1 Zustand, 2 Symbole; dorvex laedt sie: 1 Warnung
)--"},
        {"brace_inside_comment",
         "{ a { b }\n"
         "(0, a0) -> (-1, a0, N)\n",
         EN, 0,
         R"--(f.tm:1:5: warning: '{' inside a comment: comments do not nest, so the first '}' ends this one
    1 | { a { b }
      |     ^
f.tm:1:9: note: the comment ends here
    1 | { a { b }
      |         ^
f.tm: 1 element, 1 state, 1 symbol; dorvex loads it: 1 warning
)--"},
        {"brace_inside_comment_de",
         "{ a { b }\n"
         "(0, a0) -> (-1, a0, N)\n",
         DE, 0,
         R"--(f.tm:1:5: Warnung: '{' in einem Kommentar: Kommentare sind nicht geschachtelt, das erste '}' beendet ihn
    1 | { a { b }
      |     ^
f.tm:1:9: Hinweis: hier endet der Kommentar
    1 | { a { b }
      |         ^
f.tm: 1 Element, 1 Zustand, 1 Symbol; dorvex laedt sie: 1 Warnung
)--"},
        {"rule_replaced_by_a_later_one",
         "(0, a0) -> (1, b0, R)\n"
         "(1, b0) -> (-1, b0, N)\n"
         "(0, a0) -> (-1, c0, N)\n",
         EN, 0,
         R"--(f.tm:1:1: warning: element 1 (state 0, symbol 'a') is replaced by the later element 3, which applies
    1 | (0, a0) -> (1, b0, R)
      | ^
f.tm:3:1: note: element 3 applies for state 0 and symbol 'a'
    3 | (0, a0) -> (-1, c0, N)
      | ^
f.tm:2:2: warning: no run reaches state 1 from state 0: its rule is never used
    2 | (1, b0) -> (-1, b0, N)
      |  ^
f.tm: 3 elements, 2 states, 3 symbols; dorvex loads it: 2 warnings
)--"},
        {"rule_replaced_by_a_later_one_de",
         "(0, a0) -> (1, b0, R)\n"
         "(1, b0) -> (-1, b0, N)\n"
         "(0, a0) -> (-1, c0, N)\n",
         DE, 0,
         R"--(f.tm:1:1: Warnung: Element 1 (Zustand 0, Symbol 'a') wird durch das spaetere Element 3 ersetzt, das gilt
    1 | (0, a0) -> (1, b0, R)
      | ^
f.tm:3:1: Hinweis: Element 3 gilt fuer Zustand 0 und Symbol 'a'
    3 | (0, a0) -> (-1, c0, N)
      | ^
f.tm:2:2: Warnung: kein Lauf erreicht Zustand 1 von Zustand 0 aus: seine Regel wird nie benutzt
    2 | (1, b0) -> (-1, b0, N)
      |  ^
f.tm: 3 Elemente, 2 Zustaende, 3 Symbole; dorvex laedt sie: 2 Warnungen
)--"},
        {"unreachable_dead_and_termination_states",
         "(0, a0) -> (7, a0, R)\n"
         "(5, a0) -> (6, b0, L)\n"
         "(5, b0) -> (0, b0, R)\n"
         "(-1, a0) -> (0, a0, N)\n",
         EN, 0,
         R"--(f.tm:1:13: warning: state 7 has no rules: a run that enters it ends in the empty set
    1 | (0, a0) -> (7, a0, R)
      |             ^
f.tm:2:2: warning: no run reaches state 5 from state 0: its 2 rules are never used
    2 | (5, a0) -> (6, b0, L)
      |  ^
f.tm:2:13: warning: state 6 has no rules: a run that enters it ends in the empty set
    2 | (5, a0) -> (6, b0, L)
      |             ^
f.tm:4:2: warning: state -1 is a termination code (final state): no run ever uses a rule for it
    4 | (-1, a0) -> (0, a0, N)
      |  ^
f.tm: 4 elements, 4 states, 2 symbols; dorvex loads it: 4 warnings
)--"},
        {"unreachable_dead_and_termination_states_de",
         "(0, a0) -> (7, a0, R)\n"
         "(5, a0) -> (6, b0, L)\n"
         "(5, b0) -> (0, b0, R)\n"
         "(-1, a0) -> (0, a0, N)\n",
         DE, 0,
         R"--(f.tm:1:13: Warnung: Zustand 7 hat keine Regeln: ein Lauf, der ihn betritt, endet in der leeren Menge
    1 | (0, a0) -> (7, a0, R)
      |             ^
f.tm:2:2: Warnung: kein Lauf erreicht Zustand 5 von Zustand 0 aus: seine 2 Regeln werden nie benutzt
    2 | (5, a0) -> (6, b0, L)
      |  ^
f.tm:2:13: Warnung: Zustand 6 hat keine Regeln: ein Lauf, der ihn betritt, endet in der leeren Menge
    2 | (5, a0) -> (6, b0, L)
      |             ^
f.tm:4:2: Warnung: Zustand -1 ist ein Endcode (Endzustand): kein Lauf benutzt je eine Regel dafuer
    4 | (-1, a0) -> (0, a0, N)
      |  ^
f.tm: 4 Elemente, 4 Zustaende, 2 Symbole; dorvex laedt sie: 4 Warnungen
)--"},
        {"number_after_a_symbol_ignored",
         "(0, a7) -> (-1, 11, R)\n",
         EN, 0,
         R"--(f.tm:1:6: warning: the number 7 after 'a' is ignored: this is the symbol 'a' (write a0, or #7 for the byte 7)
    1 | (0, a7) -> (-1, 11, R)
      |      ^
f.tm:1:18: warning: the number 1 after '1' is ignored: this is the symbol '1' (write 10, or #1 for the byte 1)
    1 | (0, a7) -> (-1, 11, R)
      |                  ^
f.tm: 1 element, 1 state, 2 symbols; dorvex loads it: 2 warnings
)--"},
        {"number_after_a_symbol_ignored_de",
         "(0, a7) -> (-1, 11, R)\n",
         DE, 0,
         R"--(f.tm:1:6: Warnung: die Zahl 7 nach 'a' wird ignoriert: das ist das Symbol 'a' (schreibe a0, oder #7 fuer das Byte 7)
    1 | (0, a7) -> (-1, 11, R)
      |      ^
f.tm:1:18: Warnung: die Zahl 1 nach '1' wird ignoriert: das ist das Symbol '1' (schreibe 10, oder #1 fuer das Byte 1)
    1 | (0, a7) -> (-1, 11, R)
      |                  ^
f.tm: 1 Element, 1 Zustand, 2 Symbole; dorvex laedt sie: 2 Warnungen
)--"},
        {"last_element_without_closing_paren",
         "(0, a0) -> (-1, b0, R",
         EN, 0,
         R"--(f.tm:1:22: warning: the last element has no closing ')'
    1 | (0, a0) -> (-1, b0, R
      |                      ^
f.tm: 1 element, 1 state, 2 symbols; dorvex loads it: 1 warning
)--"},
        // Each element that lacks its ')' is told, wherever it stands: before
        // another element, before a comment, and at the end.
        {"every_element_without_closing_paren",
         "(0, 10) -> (0, 10, R\n"
         "(0, a0) -> (0, a0, L\n"
         "{ on }(0, *0) -> (-1, *0, N\n",
         EN, 0,
         R"--(f.tm:1:21: warning: element 1 has no closing ')'
    1 | (0, 10) -> (0, 10, R
      |                     ^
f.tm:2:21: warning: element 2 has no closing ')'
    2 | (0, a0) -> (0, a0, L
      |                     ^
f.tm:3:28: warning: the last element has no closing ')'
    3 | { on }(0, *0) -> (-1, *0, N
      |                            ^
f.tm: 3 elements, 1 state, 3 symbols; dorvex loads it: 3 warnings
)--"},
        {"every_element_without_closing_paren_de",
         "(0, 10) -> (0, 10, R\n"
         "(0, *0) -> (-1, *0, N)\n",
         DE, 0,
         R"--(f.tm:1:21: Warnung: Element 1 fehlt die schliessende ')'
    1 | (0, 10) -> (0, 10, R
      |                     ^
f.tm: 2 Elemente, 1 Zustand, 2 Symbole; dorvex laedt sie: 1 Warnung
)--"},
        {"last_element_ends_with_bracket",
         "(0, a0) -> (-1, b0, R]\n",
         EN, 0,
         R"--(f.tm:1:22: warning: the last element ends with ']' instead of ')': dorvex ignores it
    1 | (0, a0) -> (-1, b0, R]
      |                      ^
f.tm: 1 element, 1 state, 2 symbols; dorvex loads it: 1 warning
)--"},
        {"lone_character_at_the_end",
         "(0, a0) -> (-1, b0, R)\n"
         "x\n",
         EN, 0,
         R"--(f.tm:2:1: warning: the lone character 'x' at the end is ignored
    2 | x
      | ^
f.tm: 1 element, 1 state, 2 symbols; dorvex loads it: 1 warning
)--"},
        {"lone_character_at_the_end_de",
         "(0, a0) -> (-1, b0, R)\n"
         "x\n",
         DE, 0,
         R"--(f.tm:2:1: Warnung: das einzelne Zeichen 'x' am Ende wird ignoriert
    2 | x
      | ^
f.tm: 1 Element, 1 Zustand, 2 Symbole; dorvex laedt sie: 1 Warnung
)--"},
        {"comments_only",
         "{ nothing yet }\n",
         EN, 0,
         R"--(f.tm:1:1: warning: state 0, where every run begins, has no rules: every run ends in the empty set at its first step
    1 | { nothing yet }
      | ^
f.tm: 0 elements, 0 states, 0 symbols; dorvex loads it: 1 warning
)--"},
        {"clean",
         "(0, a0) -> (-1, a0, N)\n",
         EN, 0,
         R"--(f.tm: 1 element, 1 state, 1 symbol; dorvex loads it
)--"},
        {"clean_de",
         "(0, a0) -> (-1, a0, N)\n",
         DE, 0,
         R"--(f.tm: 1 Element, 1 Zustand, 1 Symbol; dorvex laedt sie
)--"},
    };
    return c;
}
// clang-format on

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Diagnostics : public testing::TestWithParam<Case> {};

TEST_P(Diagnostics, ExactOutput) {
    const Case &c = GetParam();
    auto r = check_text(c.text,
                        c.lang == DE ? std::vector<std::string>{"-g"} : std::vector<std::string>{});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Check, Diagnostics, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

// ---- the command line ----

const std::string USAGE =
    "usage: dorvex-check [-g] [--undefined halt|empty] [--dot [--from STATE]\n"
    "                    [--depth N]] FUNCTION...\n"
    "       dorvex-check --help | --version\n"
    "Checks state-transition function files for dorvex: every mistake with its line,\n"
    "its column and what was expected. FUNCTION may also be a machine in the\n"
    "one-line text form, such as 1RB1LB_1LA1RZ.\n"
    "  -g            German messages\n"
    "  --undefined   --- in the text form: halt (a halting step, the default) or\n"
    "                empty (no rule)\n"
    "  --dot         instead of the diagnostics, the state graph in DOT (for\n"
    "                dot -Tpng); the diagnostics go to standard error then\n"
    "  --from STATE  with --dot: only the states reachable from STATE\n"
    "  --depth N     with --dot: only the states at most N transitions away\n"
    "  --help        this text\n"
    "  --version     the version\n";
const std::string USAGE_DE =
    "Aufruf: dorvex-check [-g] [--undefined halt|empty] [--dot [--from ZUSTAND]\n"
    "                     [--depth N]] FUNKTION...\n"
    "        dorvex-check --help | --version\n"
    "Prueft Zustandsuebergangsfunktions-Dateien fuer dorvex: jeder Fehler mit Zeile,\n"
    "Spalte und dem, was erwartet wurde. FUNKTION kann auch ein Automat in der\n"
    "einzeiligen Textform sein, etwa 1RB1LB_1LA1RZ.\n"
    "  -g              deutsche Meldungen\n"
    "  --undefined     --- in der Textform: halt (anhaltender Schritt, Vorgabe) oder\n"
    "                  empty (keine Regel)\n"
    "  --dot           statt der Meldungen den Zustandsgraphen in DOT (fuer\n"
    "                  dot -Tpng); die Meldungen dann auf der Standardfehlerausgabe\n"
    "  --from ZUSTAND  mit --dot: nur die von ZUSTAND aus erreichbaren Zustaende\n"
    "  --depth N       mit --dot: nur die Zustaende bis N Uebergaenge weit\n"
    "  --help          dieser Text\n"
    "  --version       die Version\n";
const std::string VERSION = std::string("dorvex-check ") + VERSION_TEXT + "\n";

const std::string GOOD = "(0, a0) -> (-1, a0, N)\n";
const std::string BAD = "(0, a0) -> (-1, a0, n)\n";
const std::string GOOD_SUMMARY = "good.tm: 1 element, 1 state, 1 symbol; dorvex loads it\n";
const std::string BAD_OUT =
    "bad.tm:1:21: error: element 1: the move letter must be L, R or N, "
    "found 'n'\n"
    "    1 | (0, a0) -> (-1, a0, n)\n"
    "      |                     ^\n"
    "bad.tm: 1 element (1 bad), 0 states, 0 symbols; dorvex refuses it: 1 error\n";

struct CommandLine {
    const char *name;
    std::vector<std::string> args; // files named here are in the test's folder
    int status;
    std::string out, err;
};

TEST(CheckCommandLine, StatusAndMessages) {
    const CommandLine rows[] = {
        {"no_argument", {}, 2, "", USAGE},
        {"only_an_option", {"-g"}, 2, "", USAGE_DE},
        {"help", {"--help"}, 0, USAGE, ""},
        {"help_short_de", {"-h", "-g"}, 0, USAGE_DE, ""},
        {"help_before_a_file", {"--help", "good.tm"}, 0, USAGE, ""},
        {"version", {"--version"}, 0, VERSION, ""},
        {"version_with_a_file", {"good.tm", "--version"}, 0, VERSION, ""},
        {"unknown_option", {"-x", "good.tm"}, 2, "", "dorvex-check: unknown option '-x'\n" + USAGE},
        {"unknown_option_de",
         {"good.tm", "--verbose", "-g"},
         2,
         "",
         "dorvex-check: unbekannte Option '--verbose'\n" + USAGE_DE},
        {"from_without_a_number",
         {"--dot", "--from", "good.tm"},
         2,
         "",
         "dorvex-check: '--from' needs a number\n" + USAGE},
        {"depth_at_the_end",
         {"--dot", "good.tm", "--depth"},
         2,
         "",
         "dorvex-check: '--depth' needs a number\n" + USAGE},
        {"negative_depth_de",
         {"-g", "--dot", "--depth", "-1", "good.tm"},
         2,
         "",
         "dorvex-check: '--depth' braucht eine Zahl\n" + USAGE_DE},
        {"depth_without_dot",
         {"--depth", "2", "good.tm"},
         2,
         "",
         "dorvex-check: '--depth' goes with --dot only\n" + USAGE},
        {"from_without_dot_de",
         {"--from", "-7", "good.tm", "-g"},
         2,
         "",
         "dorvex-check: '--from' gilt nur mit --dot\n" + USAGE_DE},
        {"one_good_file", {"good.tm"}, 0, GOOD_SUMMARY, ""},
        {"good_and_bad", {"good.tm", "bad.tm"}, 1, GOOD_SUMMARY + BAD_OUT, ""},
        {"bad_then_good", {"bad.tm", "good.tm"}, 1, BAD_OUT + GOOD_SUMMARY, ""},
        {"missing_file",
         {"good.tm", "none.tm", "bad.tm"},
         2,
         GOOD_SUMMARY + BAD_OUT,
         "dorvex-check: cannot open none.tm\n"},
        {"missing_file_de", {"-g", "none.tm"}, 2, "", "dorvex-check: kann none.tm nicht oeffnen\n"},
        {"folder",
         {"folder", "good.tm"},
         2,
         GOOD_SUMMARY,
         "dorvex-check: folder is a directory, not a function file\n"},
        {"folder_de",
         {"folder", "-g"},
         2,
         "",
         "dorvex-check: folder ist ein Verzeichnis, keine Funktionsdatei\n"},
        {"german_after_the_file",
         {"good.tm", "-g"},
         0,
         "good.tm: 1 Element, 1 Zustand, 1 Symbol; dorvex laedt sie\n",
         ""},
    };
    harness::TempDir dir;
    dir.write("good.tm", GOOD);
    dir.write("bad.tm", BAD);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    for (const CommandLine &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args;
        for (const std::string &a : row.args)
            args.push_back(a[0] == '-' || isdigit((unsigned char)a[0]) ? a : dir.file(a));
        auto r = check(args);
        EXPECT_EQ(replace_all(r.out, dir.path() + "/", ""), row.out);
        EXPECT_EQ(replace_all(r.err, dir.path() + "/", ""), row.err);
        EXPECT_EQ(r.status, row.status);
    }
}

// A machine in the one-line text form is checked as the function file that
// dorvex-convert makes of it; one that does not read as the form gets the
// place where it fails, and status 1.
TEST(CheckCommandLine, TextForm) {
    const CommandLine rows[] = {
        {"champion",
         {"1RB1LB_1LA1RZ"},
         0,
         "1RB1LB_1LA1RZ: 4 elements, 2 states, 2 symbols; dorvex loads it\n",
         ""},
        {"unreached_state",
         {"1RA1RZ_1LB1LB"},
         0,
         "1RA1RZ_1LB1LB:10:2: warning: no run reaches state 1 from state 0: its 2 rules are "
         "never used\n"
         "   10 | (1, *0) -> (1, 10, L)     { B0: 1LB }\n"
         "      |  ^\n"
         "1RA1RZ_1LB1LB: 4 elements, 2 states, 2 symbols; dorvex loads it: 1 warning\n",
         ""},
        {"undefined_empty",
         {"--undefined", "empty", "1RB---_------"},
         0,
         "1RB---_------:9:13: warning: state 1 has no rules: a run that enters it ends in the "
         "empty set\n"
         "    9 | (0, *0) -> (1, 10, R)     { A0: 1RB }\n"
         "      |             ^\n"
         "1RB---_------: 1 element, 2 states, 2 symbols; dorvex loads it: 1 warning\n",
         ""},
        {"near_miss",
         {"1RB1LC_1RC1R", "1RB1LB_1LA1RZ"},
         1,
         "dorvex-check: 1RB1LC_1RC1R: row 2 (B) ends inside its second transition\n"
         "              1RB1LC_1RC1R\n"
         "                          ^\n"
         "1RB1LB_1LA1RZ: 4 elements, 2 states, 2 symbols; dorvex loads it\n",
         ""},
        {"near_miss_de_from_dashes",
         {"-g", "---1RB_1LAXY"},
         1,
         "dorvex-check: ---1RB_1LAXY: Zeile 2 (B), Uebergang 2: 'X' ist weder eine Ziffer (das "
         "geschriebene Symbol) noch ---\n"
         "              ---1RB_1LAXY\n"
         "                        ^\n",
         ""},
        {"not_the_form", {"1rb1lb_1la1rz"}, 2, "", "dorvex-check: cannot open 1rb1lb_1la1rz\n"},
        {"undefined_without_mode",
         {"--undefined", "1RB1LB_1LA1RZ"},
         2,
         "",
         "dorvex-check: '--undefined' needs halt or empty\n" + USAGE},
    };
    for (const CommandLine &row : rows) {
        SCOPED_TRACE(row.name);
        auto r = check(row.args);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, row.status);
    }
}

// ---- the verdict against dorvex's ----

// What dorvex says about a function file: whether it loads it, and if not
// the element number of its error line.
struct Verdict {
    bool loads = false;
    int element = 0;
    bool operator==(const Verdict &o) const { return loads == o.loads && element == o.element; }
};

std::ostream &operator<<(std::ostream &os, const Verdict &v) {
    return v.loads ? os << "loads" : os << "refuses at element " << v.element;
}

// The element of dorvex's format error at the end of its output, or 0.
int element_of_dorvex(const std::string &out) {
    return run_texts::function_error_at_end(EN, out, run_texts::format_error(EN));
}

// dorvex's loader in this process: the very code the program runs.
Verdict dorvex_in_process(const std::string &path, harness::StdoutCapture &cap) {
    options_reset();
    rule_list_init();
    current = Transition{};
    Verdict v;
    v.loads = load_function(path.c_str()) == 1;
    std::string out = cap.take();
    if (!v.loads) v.element = element_of_dorvex(out);
    rule_list_free();
    current = Transition{};
    return v;
}

// The verdict of every file in dorvex-check's output: its first error, and
// its summary line.
std::map<std::string, Verdict> check_verdicts(const std::string &out) {
    std::map<std::string, Verdict> v;
    std::istringstream lines(out);
    std::string line;
    std::set<std::string> erred;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ' ') continue; // an excerpt
        size_t colon = line.find(':');
        std::string path = line.substr(0, colon);
        if (line.compare(colon, 2, ": ") == 0) { // the summary
            v[path].loads = line.find("; dorvex loads it") != std::string::npos;
            continue;
        }
        size_t e = line.find(": error: element ");
        if (e != std::string::npos && erred.insert(path).second)
            v[path].element = atoi(line.c_str() + e + 17);
    }
    return v;
}

TEST(CheckDifferential, GeneratedFilesGetDorvexsVerdict) {
    // Truncations of a few files and generated files.
    std::vector<std::string> inputs = function_gen::inputs(20131228, 20000);
    harness::TempDir dir;
    std::vector<std::string> paths;
    std::vector<Verdict> want;
    {
        harness::StdoutCapture cap;
        for (size_t i = 0; i < inputs.size(); i++) {
            paths.push_back(dir.write("g" + std::to_string(i) + ".tm", inputs[i]));
            want.push_back(dorvex_in_process(paths.back(), cap));
        }
    }
    auto r = check(paths);
    ASSERT_EQ(r.err, "");
    std::map<std::string, Verdict> got = check_verdicts(r.out);
    int loads = 0, refused_later = 0, failures = 0;
    for (size_t i = 0; i < inputs.size(); i++) {
        loads += want[i].loads;
        refused_later += !want[i].loads && want[i].element > 1;
        if (!(got[paths[i]] == want[i]) && ++failures <= 10)
            ADD_FAILURE() << "input \"" << inputs[i] << "\": dorvex " << want[i]
                          << ", dorvex-check " << got[paths[i]];
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(r.status, loads == (int)inputs.size() ? 0 : 1);
    EXPECT_GT(loads, 2500); // the mix reaches both verdicts, also past element 1
    EXPECT_GT(refused_later, 2500);
}

std::vector<std::string> files_in(const std::string &dir, const std::string &suffix = "") {
    std::vector<std::string> files;
    for (const std::string &name : harness::names_in(dir)) {
        if (name[0] == '.' || name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        files.push_back(dir + "/" + name);
    }
    return files;
}

std::vector<std::string> examples() {
    return files_in(std::string(harness::source_dir) + "/examples", ".tm");
}

// Each file of the fuzz corpus and each example, checked on its own and
// loaded by the dorvex program: the same verdict, the exit statuses agree.
TEST(CheckDifferential, CorpusAndExamplesGetDorvexsVerdict) {
    std::vector<std::string> files =
        files_in(std::string(harness::source_dir) + "/tests/fuzz/corpus/loader");
    ASSERT_FALSE(files.empty());
    for (const std::string &e : examples()) files.push_back(e);
    harness::TempDir dir;
    std::string tape = dir.write("tape", "a");
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        auto d = harness::run({tape, path}, "n\x1b");
        auto c = check({path});
        ASSERT_TRUE(d.status == 0 || d.status == 1) << d.out;
        Verdict want{d.status == 0, d.status == 0 ? 0 : element_of_dorvex(d.out)};
        Verdict got = check_verdicts(c.out)[path];
        EXPECT_EQ(got, want);
        EXPECT_EQ(c.status, d.status);
        EXPECT_EQ(c.err, "");
    }
}

// Every example checks clean: no diagnostic, one summary line each.
TEST(CheckExamples, EveryExampleChecksClean) {
    std::vector<std::string> files = examples();
    ASSERT_GE(files.size(), 7u);
    auto r = check(files);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(n, files.size());
        EXPECT_EQ(line.compare(0, files[n].size() + 2, files[n] + ": "), 0) << line;
        EXPECT_EQ(line.substr(line.size() - 17), "; dorvex loads it") << line;
        n++;
    }
    EXPECT_EQ(n, files.size());
}

// ---- the state graph ----

TEST(CheckDot, ExactGraph) {
    const std::string text = "(0, a0) -> (2, a0, R)\n"
                             "(0, a0) -> (1, \\0, R)   { replaces the rule above }\n"
                             "(1, #0) -> (-2, #255, L)\n"
                             "(1, \"0) -> (-1, \"0, N)\n"
                             "(2, b0) -> (-3, b0, N)\n"
                             "(2, c0) -> (-4, c0, N)\n"
                             "(2, d0) -> (9, d0, N)\n";
    const std::string nodes = "    \"-4\" [shape=box, style=rounded, peripheries=1, "
                              "label=\"-4\\n%4\"];\n"
                              "    \"-3\" [shape=box, style=rounded, peripheries=1, "
                              "label=\"-3\\n%3\"];\n"
                              "    \"-2\" [shape=box, style=rounded, peripheries=1, "
                              "label=\"-2\\n%2\"];\n"
                              "    \"-1\" [shape=box, style=rounded, peripheries=2, "
                              "label=\"-1\\n%1\"];\n"
                              "    \"0\";\n    \"1\";\n    \"2\";\n    \"9\";\n";
    const std::string edges = "    \"0\" -> \"1\" [label=\"a / \\\\, R\"];\n"
                              "    \"1\" -> \"-2\" [label=\"#0 / #255, L\"];\n"
                              "    \"1\" -> \"-1\" [label=\"\\\" / \\\", N\"];\n"
                              "    \"2\" -> \"-3\" [label=\"b / b, N\"];\n"
                              "    \"2\" -> \"-4\" [label=\"c / c, N\"];\n"
                              "    \"2\" -> \"9\" [label=\"d / d, N\"];\n"
                              "}\n";
    struct {
        Lang lang;
        const char *start, *names[4];
    } langs[] = {
        {EN, "start", {"final state", "empty set", "tape limit", "out of memory"}},
        {DE, "Start", {"Endzustand", "leere Menge", "Bandgrenze", "Speichermangel"}},
    };
    for (const auto &l : langs) {
        std::string n = nodes;
        for (int i = 0; i < 4; i++) n = replace_all(n, "%" + std::to_string(i + 1), l.names[i]);
        std::string want = "digraph \"f.tm\" {\n    rankdir=LR;\n    node [shape=circle];\n"
                           "    start [shape=plaintext, label=\"" +
                           std::string(l.start) + "\"];\n    start -> \"0\";\n" + n + edges;
        std::vector<std::string> opts = {"--dot"};
        if (l.lang == DE) opts.push_back("-g");
        auto r = check_text(text, opts);
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.status, 0);
    }
}

// With --dot the findings go to standard error, so that a pipe into dot
// gets only the graph: nothing for a file that does not load.
TEST(CheckDot, FindingsGoToStandardErrorAndStdoutHoldsOnlyTheGraph) {
    auto bad = check_text(BAD, {"--dot"});
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, replace_all(BAD_OUT, "bad.tm", "f.tm"));
    EXPECT_EQ(bad.status, 1);
    auto warned = check_text("(0, a0) -> (7, a0, R)\n", {"--dot", "-g"});
    EXPECT_EQ(warned.out.find("digraph \"f.tm\" {\n"), 0u);
    EXPECT_EQ(warned.out.substr(warned.out.size() - 2), "}\n");
    EXPECT_NE(warned.err.find("f.tm:1:13: Warnung: Zustand 7 hat keine Regeln"), std::string::npos)
        << warned.err;
    EXPECT_NE(
        warned.err.find("f.tm: 1 Element, 2 Zustaende, 1 Symbol; dorvex laedt sie: 1 Warnung\n"),
        std::string::npos)
        << warned.err;
    EXPECT_EQ(warned.status, 0);
    auto clean = check_text(GOOD, {"--dot"});
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(clean.status, 0);
}

std::string find_dot() {
    const char *path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string d;
    while (std::getline(dirs, d, ':'))
        if (!d.empty() && access((d + "/dot").c_str(), X_OK) == 0) return d + "/dot";
    return "";
}

// dot's plain output of a graph: its node and edge lines, or empty where dot
// is not installed.
struct Plain {
    bool ran = false;
    std::vector<std::string> nodes, edges;
};

Plain dot_plain(const std::string &graph) {
    Plain p;
    std::string dot = find_dot();
    if (dot.empty()) return p;
    harness::Options opts;
    opts.binary = dot;
    auto d = harness::run({"-Tplain"}, graph, opts);
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.err, "");
    std::istringstream lines(d.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 5, "node ") == 0) p.nodes.push_back(line);
        if (line.compare(0, 5, "edge ") == 0) p.edges.push_back(line);
    }
    p.ran = true;
    return p;
}

// The pairs of states that the rules dorvex applies join: one edge each.
size_t applying_edges(const std::string &path) {
    options_reset();
    rule_list_init();
    current = Transition{};
    harness::capture_stdout([&] { load_function(path.c_str()); });
    std::set<std::pair<int32_t, unsigned char>> keys; // the later rule comes first
    std::set<std::pair<int32_t, int32_t>> edges;
    for (Transition *t = rule_list; t; t = t->next)
        if (keys.insert({t->state, (unsigned char)t->symbol}).second)
            edges.insert({t->state, t->next_state});
    rule_list_free();
    current = Transition{};
    return edges.size();
}

// Every example's graph: one edge for each pair of states that applying
// rules join, as dot lays it out too (and the start's edge), and dot renders it.
TEST(CheckDot, ExamplesGraphsHaveAnEdgePerPairOfStatesAndRender) {
    std::string dot = find_dot();
    if (dot.empty()) std::cout << "(dot is not installed: the graphs are not rendered)\n";
    harness::TempDir dir;
    std::vector<std::string> files = examples();
    files.push_back(dir.write("replaced.tm", "(0, a0) -> (1, a0, R)\n(1, a0) -> (0, b0, L)\n"
                                             "(0, a0) -> (-1, a0, N)\n(0, #9) -> (0, #255, R)\n"));
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        auto r = check({"--dot", path});
        ASSERT_EQ(r.status, 0);
        std::istringstream lines(r.out);
        std::string line;
        size_t edges = 0;
        while (std::getline(lines, line))
            edges += line.find("\" -> \"") != std::string::npos &&
                     line.find("[label=") != std::string::npos;
        EXPECT_EQ(edges, applying_edges(path));
        Plain plain = dot_plain(r.out);
        if (plain.ran) {
            EXPECT_EQ(plain.edges.size(), edges + 1);
        }
        if (dot.empty()) continue;
        std::string graph = dir.write("graph.dot", r.out);
        harness::Options opts;
        opts.binary = dot;
        auto d = harness::run({"-Tpng", "-o", dir.file("graph.png"), graph}, "", opts);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.err, "");
        struct stat st;
        EXPECT_TRUE(stat(dir.file("graph.png").c_str(), &st) == 0 && st.st_size > 0);
    }
}

// Rules from one state into one next state share an edge, a line each, and
// three or more that write one symbol (or each its own) and move alike are
// one line with ranges of the symbols read.
const std::string PARALLEL = "(0,a0)->(0,a0,R) (0,b0)->(0,b0,R) (0,*0)->(1,*0,L)\n"
                             "(1,a0)->(2,x0,L) (1,b0)->(2,x0,L) (1,c0)->(2,x0,L) (1,d0)->(2,x0,L)\n"
                             "(2,a0)->(3,a0,R) (2,b0)->(3,b0,R) (2,c0)->(3,c0,R) (2,z0)->(3,y0,R)\n"
                             "(2,e0)->(3,e0,R) (2,#0)->(-1,#0,N) (3,*0)->(-1,*0,N)\n";

TEST(CheckDot, ParallelRulesShareOneEdgeWithALineEach) {
    struct {
        Lang lang;
        const char *start, *same, *final_state;
    } langs[] = {{EN, "start", "same", "final state"}, {DE, "Start", "gleich", "Endzustand"}};
    for (const auto &l : langs) {
        std::string want =
            std::string("digraph \"f.tm\" {\n    rankdir=LR;\n    node [shape=circle];\n"
                        "    start [shape=plaintext, label=\"") +
            l.start +
            "\"];\n    start -> \"0\";\n"
            "    \"-1\" [shape=box, style=rounded, peripheries=2, label=\"-1\\n" +
            l.final_state +
            "\"];\n"
            "    \"0\";\n    \"1\";\n    \"2\";\n    \"3\";\n"
            "    \"0\" -> \"0\" [label=\"a / a, R\\nb / b, R\"];\n"
            "    \"0\" -> \"1\" [label=\"* / *, L\"];\n"
            "    \"1\" -> \"2\" [label=\"a\u2013d / x, L\"];\n"
            "    \"2\" -> \"3\" [label=\"a\u2013c, e / " +
            l.same +
            ", R\\nz / y, R\"];\n"
            "    \"2\" -> \"-1\" [label=\"#0 / #0, N\"];\n"
            "    \"3\" -> \"-1\" [label=\"* / *, N\"];\n"
            "}\n";
        auto r = check_text(PARALLEL, l.lang == DE ? std::vector<std::string>{"--dot", "-g"}
                                                   : std::vector<std::string>{"--dot"});
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    Plain plain = dot_plain(check_text(PARALLEL, {"--dot"}).out);
    if (!plain.ran) GTEST_SKIP() << "dot is not installed";
    EXPECT_EQ(plain.nodes.size(), 6u); // start, -1, 0 to 3
    EXPECT_EQ(plain.edges.size(), 7u); // 15 rules, 6 edges, and the start's
    int loops = 0;
    for (const std::string &e : plain.edges)
        if (e.compare(0, 9, "edge 0 0 ") == 0) {
            loops++;
            EXPECT_NE(e.find("\"a / a, R\\nb / b, R\""), std::string::npos) << e;
        }
    EXPECT_EQ(loops, 1);
}

// A chain 0 -> 1 -> 2 -> 3 -> final, with a loop on 1 and a side state 5.
const std::string CHAIN = "(0,a0)->(1,a0,R) (1,a0)->(1,b0,R) (1,b0)->(2,b0,R) (2,a0)->(3,a0,R)\n"
                          "(3,a0)->(-1,a0,N) (5,a0)->(0,a0,N)\n";

struct Part {
    const char *name;
    std::vector<std::string> options;
    int status;
    std::string out, err;
};

TEST(CheckDot, FromAndDepthDrawAPart) {
    const std::string head = "digraph \"f.tm\" {\n    rankdir=LR;\n    node [shape=circle];\n";
    const Part parts[] = {
        {"from_1_depth_1",
         {"--from", "1", "--depth", "1"},
         0,
         head + "    start [shape=plaintext, label=\"from here\"];\n    start -> \"1\";\n"
                "    \"1\";\n    \"2\" [style=dashed];\n"
                "    \"1\" -> \"1\" [label=\"a / b, R\"];\n"
                "    \"1\" -> \"2\" [label=\"b / b, R\"];\n}\n",
         ""},
        {"depth_0_from_the_start",
         {"--depth", "0"},
         0,
         head + "    start [shape=plaintext, label=\"start\"];\n    start -> \"0\";\n"
                "    \"0\" [style=dashed];\n}\n",
         ""},
        {"from_3_to_the_end",
         {"--from", "3"},
         0,
         head +
             "    start [shape=plaintext, label=\"from here\"];\n    start -> \"3\";\n"
             "    \"-1\" [shape=box, style=rounded, peripheries=2, label=\"-1\\nfinal state\"];\n"
             "    \"3\";\n    \"3\" -> \"-1\" [label=\"a / a, N\"];\n}\n",
         ""},
        {"from_a_state_not_in_the_graph",
         {"--from", "4"},
         2,
         "",
         "dorvex-check: f.tm: state 4 is not in the graph\n"},
        {"from_a_state_not_in_the_graph_de",
         {"--from", "-9", "-g"},
         2,
         "",
         "dorvex-check: f.tm: Zustand -9 kommt im Graphen nicht vor\n"},
    };
    for (const Part &p : parts) {
        SCOPED_TRACE(p.name);
        std::vector<std::string> opts = {"--dot"};
        opts.insert(opts.end(), p.options.begin(), p.options.end());
        harness::TempDir dir;
        std::string path = dir.write("f.tm", CHAIN);
        opts.push_back(path);
        auto r = check(opts);
        // the unreached state 5 is a warning, on standard error, then the summary
        std::string err = replace_all(r.err, dir.path() + "/", "");
        EXPECT_EQ(err.find("f.tm:2:20: "), 0u) << err;
        size_t summary = err.find("\nf.tm: 6 ");
        ASSERT_NE(summary, std::string::npos) << err;
        err = err.substr(err.find('\n', summary + 1) + 1);
        EXPECT_EQ(replace_all(r.out, dir.path() + "/", ""), p.out);
        EXPECT_EQ(err, p.err);
        EXPECT_EQ(r.status, p.status);
    }
}

// A machine whose graph has states states, each with edges rules to the
// states after it.
std::string wide_machine(int states, int edges) {
    std::string text;
    for (int s = 0; s < states; s++)
        for (int e = 1; e <= edges; e++)
            text += "(" + std::to_string(s) + ",#" + std::to_string(e) + ")->(" +
                    std::to_string((s + e) % states) + ",#" + std::to_string(e) + ",R)\n";
    return text;
}

TEST(CheckDot, LargeGraphsGetAWarningThatSuggestsAPartOrSfdp) {
    struct {
        const char *name;
        int states, edges;
        std::vector<std::string> options;
        std::string err;
    } rows[] = {
        {"201_states",
         201,
         1,
         {},
         "dorvex-check: f.tm: the graph has 201 states and 201 edges, "
         "more than dot lays out quickly: draw a part of it with --from STATE --depth N, or lay "
         "it out with sfdp\n"},
        {"200_states", 200, 1, {}, ""},
        {"1001_edges_de",
         91,
         11,
         {"-g"},
         "dorvex-check: f.tm: der Graph hat 91 Zustaende und 1001 "
         "Kanten, mehr als dot rasch anordnet: zeichne einen Teil mit --from ZUSTAND --depth N, "
         "oder ordne ihn mit sfdp an\n"},
        {"1000_edges", 100, 10, {}, ""},
        {"a_part", 500, 2, {"--depth", "3"}, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> opts = {"--dot"};
        opts.insert(opts.end(), row.options.begin(), row.options.end());
        auto r = check_text(wide_machine(row.states, row.edges), opts);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out.find("digraph \"f.tm\" {\n"), 0u);
        EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n"); // the graph anyway
        EXPECT_EQ(r.status, 0);
    }
}

// Several files: one digraph with a cluster for each file that loads; the
// errors of one that does not go to standard error.
TEST(CheckDot, SeveralFilesAreOneDigraphWithAClusterEach) {
    harness::TempDir dir;
    std::string one = dir.write("one.tm", "(0, a0) -> (-1, a0, N)\n");
    std::string bad = dir.write("bad.tm", BAD);
    std::string two = dir.write("two.tm", "(0, a0) -> (0, a0, R) (0, b0) -> (0, b0, R)\n"
                                          "(0, *0) -> (-2, *0, N)\n");
    auto r = check({"--dot", one, bad, two});
    const std::string want =
        "digraph \"dorvex-check\" {\n    rankdir=LR;\n    node [shape=circle];\n"
        "    subgraph \"cluster_1\" {\n        label=\"one.tm\";\n"
        "        \"1:start\" [shape=plaintext, label=\"start\"];\n"
        "        \"1:start\" -> \"1:0\";\n"
        "        \"1:-1\" [shape=box, style=rounded, peripheries=2, label=\"-1\\nfinal state\"];\n"
        "        \"1:0\" [label=\"0\"];\n"
        "        \"1:0\" -> \"1:-1\" [label=\"a / a, N\"];\n    }\n"
        "    subgraph \"cluster_3\" {\n        label=\"two.tm\";\n"
        "        \"3:start\" [shape=plaintext, label=\"start\"];\n"
        "        \"3:start\" -> \"3:0\";\n"
        "        \"3:-2\" [shape=box, style=rounded, peripheries=1, label=\"-2\\nempty set\"];\n"
        "        \"3:0\" [label=\"0\"];\n"
        "        \"3:0\" -> \"3:0\" [label=\"a / a, R\\nb / b, R\"];\n"
        "        \"3:0\" -> \"3:-2\" [label=\"* / *, N\"];\n    }\n"
        "}\n";
    EXPECT_EQ(replace_all(r.out, dir.path() + "/", ""), want);
    EXPECT_EQ(replace_all(r.err, dir.path() + "/", ""), BAD_OUT);
    EXPECT_EQ(r.status, 1);
    Plain plain = dot_plain(r.out);
    if (!plain.ran) GTEST_SKIP() << "dot is not installed";
    EXPECT_EQ(plain.nodes.size(), 6u);
    EXPECT_EQ(plain.edges.size(), 5u);
}

} // namespace
