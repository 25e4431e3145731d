// The function file read with the C library's fscanf and the two patterns
// that our loader imitates: the yardstick for its rules, result and element
// number. Files with a number beyond 32 bits (has_number_too_big) are left
// out: there the C library's conversion is undefined, and ours reports a
// format error.
#ifndef DORVEX_REFERENCE_LOADER_H
#define DORVEX_REFERENCE_LOADER_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/function_file.h"

namespace reference {

inline bool valid_move(char m) { return m == 'L' || m == 'R' || m == 'N'; }

// 1 when the whole file was read; 0 with *element the number of the element
// at fault. rules receives the rules in file order, *last (if given) what
// the working record holds at the end.
inline int load(const char *path, std::vector<Rule> &rules, int *element, Rule *last = nullptr) {
    FILE *f = fopen(path, "rt");
    if (!f) abort();
    int n = 1;
    char item = '{'; // white space alone reads as a comment, as in ours
    Rule cur = {0, 0, 0, 0, 0};
    int result = 1;
    while (!feof(f)) {
        if (ferror(f)) {
            result = 0;
            break;
        }
        int got = fscanf(f, " %c ", &item);
        if (item == '{') {
            if (got == EOF) continue;
            char c;
            while (fscanf(f, " %c ", &c) == 1 && c != '}') {}
            continue;
        }
        int state, rn, next, wn;
        char sym, wsym, mv;
        got = fscanf(f, " %d , %c%d ) - > ( %d , %c%d , %c )", &state, &sym, &rn, &next, &wsym, &wn,
                     &mv);
        // Each field keeps what the scans before left in it, as in current.
        if (got >= 1) cur.state = state;
        if (got >= 2) cur.symbol = sym;
        if (got >= 4) cur.next_state = next;
        if (got >= 5) cur.write_symbol = wsym;
        if (got >= 7) cur.move = mv;
        if (got == EOF && valid_move(cur.move)) continue;
        if (got < 7 || !valid_move(cur.move)) {
            result = 0;
            break;
        }
        if (cur.symbol == '#') cur.symbol = (unsigned char)((uint32_t)rn & 0xFF);
        if (cur.write_symbol == '#') cur.write_symbol = (unsigned char)((uint32_t)wn & 0xFF);
        rules.push_back(cur);
        n++;
    }
    fclose(f);
    *element = n;
    if (last) *last = cur;
    return result;
}

} // namespace reference

#endif
