// The rules as the function file writes them: the file read once more with
// the loader's scanner, which knows where every element stands, and for
// each state and symbol the element that stands last, the one that applies.
#include <cstdio>
#include <unordered_map>

#include "rules/scan.h"
#include "rules/textform.h"
#include "watch.h"

struct WatchElement {
    int64_t from, to; // its bytes in the file
    long line;        // 0 for a text form
    std::string note; // a text form's transition, as "A0: 1RB"
};

static std::string watch_file;
static std::unordered_map<uint64_t, WatchElement> watch_elements;

static uint64_t watch_key(int32_t state, char symbol) {
    return (uint64_t)(uint32_t)state << 8 | (unsigned char)symbol;
}

// The elements of watch_file; from a text form, each with the comment
// after it, which names the transition as the text writes it.
static void watch_rules_scan(int text_form) {
    const unsigned char *data = (const unsigned char *)watch_file.data();
    Transition t = {};
    Scanner s;
    scan_open_memory(&s, data, (int64_t)watch_file.size(), 0, &t);
    long line = 1;
    int64_t counted = 0; // newlines are counted up to here
    WatchElement *last = nullptr;
    for (;;) {
        int event = scan_next(&s);
        if (event == SCAN_END || event == SCAN_ERROR) break;
        if (event == SCAN_COMMENT && last && text_form) {
            int64_t to = s.close_at >= 0 ? s.close_at : (int64_t)(s.p - s.buf);
            last->note = watch_file.substr((size_t)s.item_at + 1, (size_t)(to - s.item_at - 1));
        }
        last = nullptr;
        if (event != SCAN_ELEMENT) continue;
        for (; counted < s.item_at; counted++) line += data[counted] == '\n';
        last = &watch_elements[watch_key(t.state, t.symbol)];
        *last = WatchElement{s.item_at, (int64_t)(s.p - s.buf), text_form ? 0 : line, ""};
    }
}

int watch_rules_open(const char *path) {
    watch_file.clear();
    watch_elements.clear();
    if (textform_is_argument(path)) {
        TextformError err;
        if (!textform_file(path, TEXTFORM_HALT_RULE, &watch_file, &err)) return 0;
        watch_rules_scan(1);
        return 1;
    }
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) watch_file.append(buf, n);
    int ok = !ferror(f);
    fclose(f);
    if (ok) watch_rules_scan(0);
    return ok;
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
    size_t a = e.note.find_first_not_of(' '), b = e.note.find_last_not_of(' ');
    if (a != std::string::npos) *text = e.note.substr(a, b - a + 1) + " = " + *text;
    *line = e.line;
    return 1;
}
