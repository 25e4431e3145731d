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

// One byte (or character) of an excerpt or a name as it is shown; returns
// its length and sets its width on the screen.
static int chk_show(const unsigned char *p, const unsigned char *end, int *width,
                    std::string *out) {
    int n = *p >= 0x80 ? comp_utf8_len(p, end, 1) : 0;
    if (n) {
        out->append((const char *)p, (size_t)n);
        *width = 1;
        return n;
    }
    char hex[8];
    if (*p >= ' ' && *p < 127) {
        *out += (char)*p;
        *width = 1;
    } else if (*p == '\t' || *p == '\r') {
        *out += *p == '\t' ? "\\t" : "\\r";
        *width = 2;
    } else {
        snprintf(hex, sizeof hex, "\\x%02x", *p);
        *out += hex;
        *width = 4;
    }
    return 1;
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
    unsigned char b[4];
    int have = 0;
    for (int c; have < 4 && (c = chk_in_known(at + have)) != EOF; have++)
        b[have] = (unsigned char)c;
    int n = have ? comp_utf8_len(b, b + have, 1) : 0;
    if (have && chk_printable(b[0]))
        snprintf(buf, 16, "'%c'", b[0]);
    else if (n)
        snprintf(buf, 16, "'%.*s'", n, (const char *)b);
    else
        snprintf(buf, 16, "#%d", have ? b[0] : 0);
    return buf;
}

// What was found where a piece was expected: c at offset at, or EOF.
const char *chk_found(int c, int64_t at, char *buf) {
    if (c == EOF) return chk_tr("das Dateiende", "the end of the file");
    if (scan_is_space(c)) return chk_tr("Leerraum", "white space");
    return chk_char_name(at, buf);
}

// ---- the diagnostics ----

static void chk_add(int kind, const ChkPos &pos, int element, int later, const char *de,
                    const char *en, va_list ap) {
    int seq = (int)chk.diag.size();
    chk.diag.emplace_back();
    ChkDiag *d = &chk.diag.back();
    d->pos = pos;
    d->seq = seq;
    d->kind = kind;
    d->element = element;
    d->later = later;
    d->text = chk_vformat(chk_tr(de, en), ap);
    if (kind == DIAG_NOTE) {
        d->order = chk.diag[chk.leader].order;
        d->leader_kind = chk.diag[chk.leader].kind;
    } else {
        d->order = pos.at;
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
    chk_add(DIAG_ERROR, chk_in_where(at, 1), element, later, de, en, ap);
    va_end(ap);
}

void chk_warning(int64_t at, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_WARNING, chk_in_where(at, 1), 0, 0, de, en, ap);
    va_end(ap);
}

void chk_note(int64_t at, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_NOTE, chk_in_where(at, 1), 0, 0, de, en, ap);
    va_end(ap);
}

void chk_warning_spot(const ChkSpot *spot, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_WARNING, chk_in_spot(spot), 0, 0, de, en, ap);
    va_end(ap);
}

void chk_note_pos(const ChkPos *pos, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_NOTE, *pos, 0, 0, de, en, ap);
    va_end(ap);
}

void chk_note_spot(const ChkSpot *spot, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_NOTE, chk_in_spot(spot), 0, 0, de, en, ap);
    va_end(ap);
}

// ---- the report ----

// The line that pos points into, and a caret under the character there.
static void chk_excerpt(const ChkPos *pos, FILE *out) {
    if (!pos->has_text) return;
    char number[24];
    int w = snprintf(number, sizeof number, "%lld", (long long)pos->line);
    if (w < 4) w = 4;
    std::string shown = pos->cut_left ? "..." : "";
    int caret = (int)shown.size(), width = 0;
    const unsigned char *p = (const unsigned char *)pos->text.data(), *end = p + pos->text.size();
    for (int64_t i = pos->text_at; p < end;) {
        int n = chk_show(p, end, &width, &shown);
        if (i + n <= pos->at) caret += width;
        i += n;
        p += n;
    }
    if (pos->cut_right) shown += "...";
    fprintf(out, " %*s | %s\n %*s | %*s^\n", w, number, shown.c_str(), w, "", caret, "");
}

static void chk_print_diag(const ChkDiag *d, FILE *out) {
    static const char *const de[] = {"Fehler", "Warnung", "Hinweis"};
    static const char *const en[] = {"error", "warning", "note"};
    fprintf(out, "%s:%lld:%lld: %s: ", chk.shown.c_str(), (long long)d->pos.line,
            (long long)d->pos.column, chk_tr(de[d->kind], en[d->kind]));
    if (d->kind == DIAG_ERROR) fprintf(out, chk_tr("Element %d: ", "element %d: "), d->element);
    fputs(d->text.c_str(), out);
    if (d->later) fputs(chk_tr(" [nach dem ersten Fehler]", " [after the first error]"), out);
    putc('\n', out);
    chk_excerpt(&d->pos, out);
}

static bool chk_diag_before(const ChkDiag &x, const ChkDiag &y) {
    return x.order != y.order ? x.order < y.order : x.seq < y.seq;
}

// "1 element", "2 elements": the count with the right form of its word.
static void chk_count(FILE *out, int n, const char *de1, const char *de, const char *en1,
                      const char *en) {
    fprintf(out, "%d %s", n, n == 1 ? chk_tr(de1, en1) : chk_tr(de, en));
}

static void chk_summary(FILE *out) {
    int states = 0, symbols = 0;
    unsigned char seen[256] = {0};
    for (const ChkRule &r : chk.rule) seen[r.symbol] = seen[r.write_symbol] = 1;
    for (int c = 0; c < 256; c++) symbols += seen[c];
    std::unordered_set<int32_t> all;
    for (const ChkRule &r : chk.rule)
        for (int32_t state : {r.state, r.next_state})
            if (!rule_is_termination(state) && all.insert(state).second) states++;
    fprintf(out, "%s: ", chk.shown.c_str());
    chk_count(out, (int)chk.rule.size() + chk.bad_elements, "Element", "Elemente", "element",
              "elements");
    if (chk.bad_elements) fprintf(out, " (%d %s)", chk.bad_elements, chk_tr("fehlerhaft", "bad"));
    fputs(", ", out);
    chk_count(out, states, "Zustand", "Zustaende", "state", "states");
    fputs(", ", out);
    chk_count(out, symbols, "Symbol", "Symbole", "symbol", "symbols");
    if (chk.errors) {
        fputs(chk_tr("; dorvex weist sie ab: ", "; dorvex refuses it: "), out);
        chk_count(out, chk.errors, "Fehler", "Fehler", "error", "errors");
    } else {
        fputs(chk_tr("; dorvex laedt sie", "; dorvex loads it"), out);
        if (chk.warnings) {
            fputs(": ", out);
            chk_count(out, chk.warnings, "Warnung", "Warnungen", "warning", "warnings");
        }
    }
    putc('\n', out);
}

// The errors of a file that does not load, else its warnings, each with
// its notes, in the order of the file; then the summary.
void chk_report(FILE *out) {
    if (!chk.errors) std::sort(chk.diag.begin(), chk.diag.end(), chk_diag_before);
    int want = chk.errors ? DIAG_ERROR : DIAG_WARNING;
    int shown = 0;
    for (const ChkDiag &d : chk.diag)
        if (d.leader_kind == want) {
            chk_print_diag(&d, out);
            shown++;
        }
    if (shown || !chk_options.dot) chk_summary(out);
}
