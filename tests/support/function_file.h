// A rule as the tests write it down and compare it (plain values, no list
// links), its conversions to and from the program's Transition and to an
// element of a function file, and the one test for a number too big for 32
// bits, where the C library's reading of a function file is undefined.
#ifndef DORVEX_TEST_FUNCTION_FILE_H
#define DORVEX_TEST_FUNCTION_FILE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "rules/rules.h"

struct Rule {
    int32_t state;
    unsigned char symbol;
    int32_t next_state;
    unsigned char write_symbol;
    char move;
    bool operator==(const Rule &o) const {
        return state == o.state && symbol == o.symbol && next_state == o.next_state &&
               write_symbol == o.write_symbol && move == o.move;
    }
    bool operator!=(const Rule &o) const { return !(*this == o); }
};

inline std::ostream &operator<<(std::ostream &os, const Rule &r) {
    return os << "(" << r.state << ", #" << (int)r.symbol << ") -> (" << r.next_state << ", #"
              << (int)r.write_symbol << ", " << r.move << ")";
}

inline Rule rule_of(const Transition &t) {
    return {t.state, (unsigned char)t.symbol, t.next_state, (unsigned char)t.write_symbol, t.move};
}

inline Transition transition_of(const Rule &r) {
    Transition t{};
    t.state = r.state;
    t.symbol = (char)r.symbol;
    t.next_state = r.next_state;
    t.write_symbol = (char)r.write_symbol;
    t.move = r.move;
    return t;
}

// The rule as an element of a function file, symbols by number.
inline std::string element_of(const Rule &r) {
    return "(" + std::to_string(r.state) + ",#" + std::to_string(r.symbol) + ")->(" +
           std::to_string(r.next_state) + ",#" + std::to_string(r.write_symbol) + "," + r.move +
           ")\n";
}

inline std::string function_text(const std::vector<Rule> &rules) {
    std::string text;
    for (const Rule &r : rules) text += element_of(r);
    return text;
}

// Whether a run of digits in text, leading zeros aside, is above 2147483647.
// Any number that a reading of the text converts is such a run or a part of
// one, so a text without such a run holds no number too big.
inline bool has_number_too_big(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            i++;
            continue;
        }
        while (i < text.size() && text[i] == '0') i++;
        size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') j++;
        if (j - i > 10 || (j - i == 10 && text.compare(i, 10, "2147483647") > 0)) return true;
        i = j;
    }
    return false;
}

#endif
