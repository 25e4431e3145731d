// dorvex-check's diagnostics: how bytes are named in messages, the store of
// errors, warnings and notes, the excerpts that point into the file, and the
// report with its summary.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "check/check_internal.h"

const char *chk_tr(const char *german, const char *english) {
    return chk_options.german ? german : english;
}

static std::string chk_vformat(const char *fmt, va_list ap) {
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    std::string s((size_t)n, '\0');
    vsnprintf(&s[0], (size_t)n + 1, fmt, again);
    va_end(again);
    return s;
}

// ---- how bytes are named in messages ----

int chk_printable(int c) { return c > ' ' && c < 127; }

// The length of the printable UTF-8 character at p (before end), or 0 when
// the bytes there are not one of at least two bytes.
int chk_utf8_len(const unsigned char *p, const unsigned char *end) {
    unsigned c = p[0];
    int n = c >= 0xC2 && c <= 0xDF   ? 2
            : c >= 0xE0 && c <= 0xEF ? 3
            : c >= 0xF0 && c <= 0xF4 ? 4
                                     : 0;
    if (!n || end - p < n) return 0;
    for (int i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80) return 0;
    unsigned lo = p[1];
    if ((c == 0xE0 && lo < 0xA0) || (c == 0xED && lo > 0x9F) || (c == 0xF0 && lo < 0x90) ||
        (c == 0xF4 && lo > 0x8F) || (c == 0xC2 && lo < 0xA0))
        return 0; // too long a form, a surrogate, beyond U+10FFFF, or a control
    return n;
}

// A symbol as the messages show it: 'a', or #NNN when it is not printable.
const char *chk_symbol_name(unsigned char c, char *buf) {
    snprintf(buf, 8, chk_printable(c) ? "'%c'" : "#%d", c);
    return buf;
}

// A symbol as it is written in the file: a0, or #NNN.
const char *chk_symbol_spelling(unsigned char c, char *buf) {
    snprintf(buf, 8, chk_printable(c) && c != '#' ? "%c0" : "#%d", c);
    return buf;
}

// The character at offset at as messages name it: 'x', a UTF-8 character
// as it is, or #NNN.
const char *chk_char_name(int64_t at, char *buf) {
    unsigned char c = chk.data[at];
    int n = chk_utf8_len(chk.data + at, chk.data + chk.size);
    if (chk_printable(c))
        snprintf(buf, 16, "'%c'", c);
    else if (n)
        snprintf(buf, 16, "'%.*s'", n, (const char *)chk.data + at);
    else
        snprintf(buf, 16, "#%d", c);
    return buf;
}

// What was found where a piece was expected: c at offset at, or EOF.
const char *chk_found(int c, int64_t at, char *buf) {
    if (c == EOF) return chk_tr("das Dateiende", "the end of the file");
    if (scan_is_space(c)) return chk_tr("Leerraum", "white space");
    return chk_char_name(at, buf);
}

// ---- the diagnostics ----

static void chk_add(int kind, int64_t at, int element, int later, const char *de, const char *en,
                    va_list ap) {
    int seq = (int)chk.diag.size();
    chk.diag.emplace_back();
    ChkDiag *d = &chk.diag.back();
    d->at = at;
    d->seq = seq;
    d->kind = kind;
    d->element = element;
    d->later = later;
    d->text = chk_vformat(chk_tr(de, en), ap);
    if (kind == DIAG_NOTE) {
        d->order = chk.diag[chk.leader].order;
        d->leader_kind = chk.diag[chk.leader].kind;
    } else {
        d->order = at;
        d->leader_kind = kind;
        chk.leader = seq;
        if (kind == DIAG_ERROR)
            chk.errors++;
        else
            chk.warnings++;
    }
}

void chk_error(int64_t at, int element, int later, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_ERROR, at, element, later, de, en, ap);
    va_end(ap);
}

void chk_warning(int64_t at, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_WARNING, at, 0, 0, de, en, ap);
    va_end(ap);
}

void chk_note(int64_t at, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_NOTE, at, 0, 0, de, en, ap);
    va_end(ap);
}

// ---- the report ----

static void chk_index_lines(void) {
    chk.line.push_back(0);
    for (int64_t i = 0; i < chk.size; i++)
        if (chk.data[i] == '\n') chk.line.push_back(i + 1);
}

// The line (from 0) that holds offset at.
static int chk_line_of(int64_t at) {
    if (chk.line.empty()) chk_index_lines();
    int lo = 0, hi = (int)chk.line.size() - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if (chk.line[mid] <= at)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// One byte (or character) of an excerpt as it is shown; returns its length
// in the file and sets its width on the screen.
static int chk_show(const unsigned char *p, const unsigned char *end, int *width, FILE *out) {
    int n = *p >= 0x80 ? chk_utf8_len(p, end) : 0;
    if (n) {
        if (out) fwrite(p, 1, (size_t)n, out);
        *width = 1;
        return n;
    }
    if (*p >= ' ' && *p < 127) {
        if (out) putc(*p, out);
        *width = 1;
    } else if (*p == '\t' || *p == '\r') {
        if (out) fputs(*p == '\t' ? "\\t" : "\\r", out);
        *width = 2;
    } else {
        if (out) fprintf(out, "\\x%02x", *p);
        *width = 4;
    }
    return 1;
}

enum { EXCERPT_BEFORE = 60, EXCERPT_MAX = 160 };

// The line that at points into, and a caret under the character there.
static void chk_excerpt(int line, int64_t at) {
    int64_t from = chk.line[line];
    int64_t to = line + 1 < (int)chk.line.size() ? chk.line[line + 1] - 1 : chk.size;
    const char *cut_left = "", *cut_right = "";
    if (at - from > EXCERPT_MAX - EXCERPT_BEFORE) { // a long line: a window around at
        from = at - EXCERPT_BEFORE;
        while (from < at && (chk.data[from] & 0xC0) == 0x80) from++;
        cut_left = "...";
    }
    if (to - from > EXCERPT_MAX) {
        to = from + EXCERPT_MAX > at + 1 ? from + EXCERPT_MAX : at + 1;
        cut_right = "...";
    }
    char number[16];
    int w = snprintf(number, sizeof number, "%d", line + 1);
    if (w < 4) w = 4;
    printf(" %*s | %s", w, number, cut_left);
    int caret = (int)strlen(cut_left), width = 0;
    for (int64_t i = from; i < to;) {
        int n = chk_show(chk.data + i, chk.data + to, &width, stdout);
        if (i + n <= at) caret += width;
        i += n;
    }
    printf("%s\n %*s | %*s^\n", cut_right, w, "", caret, "");
}

static void chk_print_diag(const ChkDiag *d) {
    static const char *const de[] = {"Fehler", "Warnung", "Hinweis"};
    static const char *const en[] = {"error", "warning", "note"};
    int line = chk_line_of(d->at);
    int64_t column = d->at - chk.line[line] + 1;
    printf("%s:%d:%lld: %s: ", chk.path, line + 1, (long long)column,
           chk_tr(de[d->kind], en[d->kind]));
    if (d->kind == DIAG_ERROR) printf(chk_tr("Element %d: ", "element %d: "), d->element);
    fputs(d->text.c_str(), stdout);
    if (d->later) fputs(chk_tr(" [nach dem ersten Fehler]", " [after the first error]"), stdout);
    putchar('\n');
    chk_excerpt(line, d->at);
}

static bool chk_diag_before(const ChkDiag &x, const ChkDiag &y) {
    return x.order != y.order ? x.order < y.order : x.seq < y.seq;
}

// "1 element", "2 elements": the count with the right form of its word.
static void chk_count(int n, const char *de1, const char *de, const char *en1, const char *en) {
    printf("%d %s", n, n == 1 ? chk_tr(de1, en1) : chk_tr(de, en));
}

static void chk_summary(void) {
    int states = 0, symbols = 0;
    unsigned char seen[256] = {0};
    for (const ChkRule &r : chk.rule) seen[r.symbol] = seen[r.write_symbol] = 1;
    for (int c = 0; c < 256; c++) symbols += seen[c];
    std::unordered_set<int32_t> all;
    for (const ChkRule &r : chk.rule)
        for (int32_t state : {r.state, r.next_state})
            if (!rule_is_termination(state) && all.insert(state).second) states++;
    printf("%s: ", chk.path);
    chk_count((int)chk.rule.size(), "Element", "Elemente", "element", "elements");
    fputs(", ", stdout);
    chk_count(states, "Zustand", "Zustaende", "state", "states");
    fputs(", ", stdout);
    chk_count(symbols, "Symbol", "Symbole", "symbol", "symbols");
    if (chk.errors) {
        fputs(chk_tr("; dorvex weist sie ab: ", "; dorvex refuses it: "), stdout);
        chk_count(chk.errors, "Fehler", "Fehler", "error", "errors");
    } else {
        fputs(chk_tr("; dorvex laedt sie", "; dorvex loads it"), stdout);
        if (chk.warnings) {
            fputs(": ", stdout);
            chk_count(chk.warnings, "Warnung", "Warnungen", "warning", "warnings");
        }
    }
    putchar('\n');
}

// The errors of a file that does not load, else its warnings, each with
// its notes, in the order of the file; then the summary.
void chk_report(void) {
    if (!chk.errors) std::sort(chk.diag.begin(), chk.diag.end(), chk_diag_before);
    int want = chk.errors ? DIAG_ERROR : DIAG_WARNING;
    for (const ChkDiag &d : chk.diag)
        if (d.leader_kind == want) chk_print_diag(&d);
    chk_summary();
}
