// The rules as the function file writes them: the file read once more with
// the loader's scanner, which knows where every element stands, and for
// each state and symbol the element that stands last, the one that applies.
#include <cstdio>
#include <unordered_map>

#include "rules/scan.h"
#include "watch.h"

struct WatchElement {
    int64_t from, to; // its bytes in the file
    long line;
};

static std::string watch_file;
static std::unordered_map<uint64_t, WatchElement> watch_elements;

static uint64_t watch_key(int32_t state, char symbol) {
    return (uint64_t)(uint32_t)state << 8 | (unsigned char)symbol;
}

int watch_rules_open(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    char buf[1 << 16];
    size_t n;
    watch_file.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) watch_file.append(buf, n);
    int ok = !ferror(f);
    fclose(f);
    if (!ok) return 0;
    const unsigned char *data = (const unsigned char *)watch_file.data();
    Transition t = {};
    Scanner s;
    scan_open_memory(&s, data, (int64_t)watch_file.size(), 0, &t);
    long line = 1;
    int64_t counted = 0; // newlines are counted up to here
    for (;;) {
        int event = scan_next(&s);
        if (event == SCAN_END || event == SCAN_ERROR) break;
        if (event != SCAN_ELEMENT) continue;
        for (; counted < s.item_at; counted++) line += data[counted] == '\n';
        watch_elements[watch_key(t.state, t.symbol)] =
            WatchElement{s.item_at, (int64_t)(s.p - s.buf), line};
    }
    return 1;
}

int watch_rule_text(int32_t state, char symbol, std::string *text, long *line) {
    auto it = watch_elements.find(watch_key(state, symbol));
    if (it == watch_elements.end()) return 0;
    const WatchElement &e = it->second;
    text->clear();
    for (int64_t i = e.from; i < e.to; i++) {
        unsigned char c = (unsigned char)watch_file[(size_t)i];
        int space = c == ' ' || (c >= '\t' && c <= '\r');
        if (space) {
            if (!text->empty() && text->back() != ' ') *text += ' ';
        } else {
            *text += (char)c;
        }
    }
    while (!text->empty() && text->back() == ' ') text->pop_back();
    *line = e.line;
    return 1;
}
