// The table: one case a line, the tape first, then what its run must give,
// in any order; # starts a comment where a word could start. Read whole and
// checked before anything runs: each faulty line is told as
// FILE:LINE:COLUMN: error: ..., with the line and a caret under the place.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "companion/companion.h"
#include "test/grade.h"

// The line being read and where its faults go.
struct GradeLine {
    const char *path; // the table, as messages show it
    std::string dir;  // the table's folder, for @file
    const char *text; // the line, without its line end
    size_t len;
    int number;
    size_t at; // the next byte
    int faulty;
};

static int grade_table_errors = 0;

static std::string grade_format(const char *fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

// The excerpt: at most this many bytes of the line, from this many before
// the caret on.
enum { GRADE_EXCERPT = 160, GRADE_EXCERPT_BEFORE = 60 };

// The line as the excerpt shows it, and the caret under byte at.
static void grade_excerpt(const GradeLine *l, size_t at) {
    size_t from = at > GRADE_EXCERPT_BEFORE ? at - GRADE_EXCERPT_BEFORE : 0;
    size_t to = l->len - from > GRADE_EXCERPT ? from + GRADE_EXCERPT : l->len;
    std::string shown = from ? "..." : "", pad(shown.size(), ' ');
    for (size_t i = from; i < to; i++) {
        unsigned char c = (unsigned char)l->text[i];
        std::string piece;
        if (c >= ' ' && c != 127)
            piece = (char)c;
        else if (c == '\t')
            piece = "\\t";
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            piece = hex;
        }
        if (i < at && (c & 0xC0) != 0x80) pad.append(piece.size(), ' ');
        shown += piece;
    }
    if (to < l->len) shown += "...";
    fprintf(stderr, "%s\n%s^\n", shown.c_str(), pad.c_str());
}

// A fault at byte at of the line: only the first of each line is told.
static int grade_fault(GradeLine *l, size_t at, const char *german, const char *english, ...) {
    if (l->faulty) return 0;
    l->faulty = 1;
    grade_table_errors++;
    va_list ap;
    va_start(ap, english);
    std::string text = grade_format(comp_tr(german, english), ap);
    va_end(ap);
    fprintf(stderr, "%s:%d:%zu: %s: %s\n", l->path, l->number, at + 1, comp_tr("Fehler", "error"),
            text.c_str());
    grade_excerpt(l, at);
    return 0;
}

static int grade_is_space(char c) { return c == ' ' || c == '\t'; }

static int grade_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One escape from the backslash at l->at on, into out.
static int grade_escape(GradeLine *l, std::string *out) {
    size_t at = l->at;
    char c = at + 1 < l->len ? l->text[at + 1] : '\0';
    l->at += 2;
    switch (c) {
    case 'n':
        *out += '\n';
        return 1;
    case 't':
        *out += '\t';
        return 1;
    case '\\':
    case '"':
        *out += c;
        return 1;
    case 'x': {
        int hi = at + 2 < l->len ? grade_hex(l->text[at + 2]) : -1;
        int lo = at + 3 < l->len ? grade_hex(l->text[at + 3]) : -1;
        if (hi < 0 || lo < 0)
            return grade_fault(l, at, "nach \\x stehen zwei Hexadezimalziffern, etwa \\x2a",
                               "\\x takes two hexadecimal digits, as in \\x2a");
        *out += (char)(hi * 16 + lo);
        l->at += 2;
        return 1;
    }
    }
    if (at + 1 >= l->len)
        return grade_fault(l, at, "die Zeile endet nach einem \\ (\\\\ schreibt einen)",
                           "the line ends after a \\ (\\\\ writes one)");
    return grade_fault(l, at, "unbekanntes Escape nach \\: es gibt \\n, \\t, \\\\, \\\" und \\xHH",
                       "unknown escape after \\: there are \\n, \\t, \\\\, \\\" and \\xHH");
}

// A word or a quoted string from l->at on, escapes decoded, up to the next
// blank or the line's end; 0 after a fault.
static int grade_word(GradeLine *l, std::string *out) {
    out->clear();
    if (l->at < l->len && l->text[l->at] == '"') {
        size_t open = l->at++;
        for (;;) {
            if (l->at >= l->len)
                return grade_fault(l, open, "das Anfuehrungszeichen hier wird nicht geschlossen",
                                   "the quote that opens here is not closed");
            char c = l->text[l->at];
            if (c == '"') break;
            if (c == '\\') {
                if (!grade_escape(l, out)) return 0;
            } else {
                *out += c;
                l->at++;
            }
        }
        l->at++;
        if (l->at < l->len && !grade_is_space(l->text[l->at]))
            return grade_fault(l, l->at,
                               "nach dem schliessenden Anfuehrungszeichen fehlt ein Leerzeichen",
                               "a blank must follow the closing quote");
        return 1;
    }
    while (l->at < l->len && !grade_is_space(l->text[l->at])) {
        if (l->text[l->at] == '\\') {
            if (!grade_escape(l, out)) return 0;
        } else {
            *out += l->text[l->at++];
        }
    }
    return 1;
}

static void grade_skip_blanks(GradeLine *l) {
    while (l->at < l->len && grade_is_space(l->text[l->at])) l->at++;
}

// The words of the endings, and what they stand for.
static const struct {
    const char *word;
    int end;
} grade_endings[] = {
    {"final", END_FINAL},           {"empty_set", END_EMPTY_SET},
    {"tape_limit", END_TAPE_LIMIT}, {"out_of_memory", END_OUT_OF_MEMORY},
    {"step_limit", END_STEP_LIMIT}, {"accept", END_FINAL},
    {"reject", END_EMPTY_SET},
};

// Decimal digits that fit in 64 bits.
static int grade_unsigned(const std::string &s, uint64_t *v) {
    if (s.empty()) return 0;
    uint64_t n = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return 0;
        unsigned d = (unsigned)(ch - '0');
        if (n > (UINT64_MAX - d) / 10) return 0;
        n = n * 10 + d;
    }
    *v = n;
    return 1;
}

// A signed decimal number from lo to hi; 0 for anything else.
static int grade_integer(const std::string &s, int64_t lo, int64_t hi, int64_t *v) {
    int neg = !s.empty() && s[0] == '-';
    uint64_t n;
    if (!grade_unsigned(s.substr(!s.empty() && (s[0] == '-' || s[0] == '+')), &n)) return 0;
    if (neg ? n > (uint64_t)0 - (uint64_t)lo : n > (uint64_t)hi) return 0;
    *v = neg ? (int64_t)(0 - n) : (int64_t)n;
    return 1;
}

// The bytes of a tape file, named from the table's folder.
static int grade_tape_file(GradeLine *l, size_t at, const std::string &name, std::string *tape) {
    std::string path = name[0] == '/' || l->dir.empty() ? name : l->dir + "/" + name;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return grade_fault(l, at, "kann die Banddatei '%s' nicht oeffnen: %s",
                           "can not open the tape file '%s': %s",
                           comp_visible(name.c_str()).c_str(), strerror(errno));
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) tape->append(buf, n);
    int err = ferror(f) ? errno : 0;
    fclose(f);
    if (err)
        return grade_fault(l, at, "kann die Banddatei '%s' nicht lesen: %s",
                           "can not read the tape file '%s': %s",
                           comp_visible(name.c_str()).c_str(), strerror(err));
    return 1;
}

// A tape from l->at on: a word, a quoted text or @file; its bytes and the
// name that shows it.
static int grade_tape(GradeLine *l, std::string *tape, std::string *name) {
    size_t at = l->at;
    std::string word;
    if (l->text[at] == '@') {
        l->at++;
        if (l->at >= l->len || grade_is_space(l->text[l->at]))
            return grade_fault(l, at, "nach @ steht der Name einer Banddatei",
                               "@ takes the name of a tape file");
        if (!grade_word(l, &word)) return 0;
        *name = "@" + comp_visible(word.c_str());
        return grade_tape_file(l, at, word, tape);
    }
    if (!grade_word(l, &word)) return 0;
    *tape = word;
    *name = grade_quoted(word);
    return 1;
}

// An ending, alone or with its state (empty_set:3).
static int grade_ending_word(GradeLine *l, size_t at, const std::string &w, GradeCase *c) {
    size_t colon = w.find(':');
    std::string word = w.substr(0, colon);
    int end = END_NONE;
    for (const auto &e : grade_endings)
        if (word == e.word) end = e.end;
    if (end == END_NONE) return -1;
    if (c->ending != END_NONE)
        return grade_fault(l, at, "ein zweites Ende: ein Fall erwartet nur eines",
                           "a second ending: a case wants only one");
    c->ending = end;
    if (colon == std::string::npos) return 1;
    if (end != END_EMPTY_SET && end != END_STEP_LIMIT)
        return grade_fault(l, at + colon, "nur empty_set und step_limit nennen einen Zustand",
                           "only empty_set and step_limit name a state");
    int64_t v;
    if (!grade_integer(w.substr(colon + 1), INT32_MIN, INT32_MAX, &v))
        return grade_fault(l, at + colon + 1,
                           "nach dem : steht ein Zustand von -2147483648 bis 2147483647",
                           "a state from -2147483648 to 2147483647 must follow the :");
    c->state_set = 1;
    c->state = (int32_t)v;
    return 1;
}

// tape=, steps= or head=, its value from l->at on.
static int grade_field(GradeLine *l, size_t at, const std::string &key, GradeCase *c) {
    int *set = key == "tape" ? &c->tape_set : key == "steps" ? &c->steps_set : &c->head_set;
    if (*set)
        return grade_fault(l, at, "%s= steht zweimal in dem Fall", "%s= twice in one case",
                           key.c_str());
    *set = 1;
    if (key == "tape") return grade_tape(l, &c->want_tape, &c->want_tape_name);
    size_t value_at = l->at;
    std::string value;
    if (!grade_word(l, &value)) return 0;
    if (key == "steps") {
        if (!grade_unsigned(value, &c->steps))
            return grade_fault(l, value_at, "steps= will eine Zahl von Schritten",
                               "steps= takes a number of steps");
        return 1;
    }
    int64_t v;
    if (!grade_integer(value, INT64_MIN + 1, INT64_MAX, &v))
        return grade_fault(l, value_at,
                           "head= will die Nummer einer Zelle (0 ist die erste des Bandes)",
                           "head= takes the number of a cell (0 is the tape's first)");
    c->head = v;
    return 1;
}

// One word after the tape.
static int grade_expectation(GradeLine *l, GradeCase *c) {
    size_t at = l->at;
    size_t end = at;
    while (end < l->len && !grade_is_space(l->text[end]) && l->text[end] != '=') end++;
    std::string head(l->text + at, end - at);
    if (end < l->len && l->text[end] == '=') {
        if (head != "tape" && head != "steps" && head != "head")
            return grade_fault(l, at, "unbekanntes Feld '%s=': es gibt tape=, steps= und head=",
                               "unknown field '%s=': there are tape=, steps= and head=",
                               comp_visible(head.c_str()).c_str());
        l->at = end + 1;
        return grade_field(l, at, head, c);
    }
    std::string word;
    if (!grade_word(l, &word)) return 0;
    if (word == "-l" || word == "-x") {
        int *flag = word == "-l" ? &c->linear : &c->exact;
        if (*flag)
            return grade_fault(l, at, "%s steht zweimal in dem Fall", "%s twice in one case",
                               word.c_str());
        *flag = 1;
        return 1;
    }
    int ok = grade_ending_word(l, at, word, c);
    if (ok >= 0) return ok;
    return grade_fault(l, at,
                       "unbekanntes Wort '%s': erwartet wird ein Ende (final, empty_set, "
                       "tape_limit, out_of_memory, step_limit, accept, reject), -l, -x, tape=, "
                       "steps= oder head=",
                       "unknown word '%s': expected an ending (final, empty_set, tape_limit, "
                       "out_of_memory, step_limit, accept, reject), -l, -x, tape=, steps= or "
                       "head=",
                       comp_visible(word.c_str()).c_str());
}

// One line: 1 with a case in *c, 0 without one (blank, comment or fault).
static int grade_line(GradeLine *l, GradeCase *c) {
    grade_skip_blanks(l);
    if (l->at >= l->len || l->text[l->at] == '#') return 0;
    *c = GradeCase{};
    c->line = l->number;
    if (!grade_tape(l, &c->tape, &c->name)) return 0;
    for (;;) {
        grade_skip_blanks(l);
        if (l->at >= l->len || l->text[l->at] == '#') break;
        if (!grade_expectation(l, c)) return 0;
    }
    return 1;
}

int grade_table_read(const char *path, std::vector<GradeCase> *cases) {
    FILE *f = fopen(path, "r");
    std::string shown = comp_visible(path);
    if (!f) {
        comp_error("kann die Tabelle nicht oeffnen", "can not open the table", path,
                   strerror(errno));
        return 0;
    }
    GradeLine l = {};
    l.path = shown.c_str();
    const char *slash = strrchr(path, '/');
    if (slash) l.dir.assign(path, slash == path ? 1 : (size_t)(slash - path));
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    grade_table_errors = 0;
    while ((n = getline(&buf, &cap, f)) >= 0) {
        size_t len = (size_t)n;
        if (len && buf[len - 1] == '\n') len--;
        if (len && buf[len - 1] == '\r') len--;
        l.text = buf;
        l.len = len;
        l.number++;
        l.at = 0;
        l.faulty = 0;
        if (memchr(buf, '\0', len)) {
            grade_fault(&l, (size_t)((char *)memchr(buf, '\0', len) - buf),
                        "ein Nullbyte in der Tabelle (\\x00 schreibt eines)",
                        "a zero byte in the table (\\x00 writes one)");
            continue;
        }
        GradeCase c;
        if (grade_line(&l, &c)) cases->push_back(c);
    }
    int read_error = ferror(f) ? errno : 0;
    free(buf);
    fclose(f);
    if (read_error) {
        comp_error("kann die Tabelle nicht lesen", "can not read the table", path,
                   strerror(read_error));
        return 0;
    }
    if (grade_table_errors) {
        fprintf(stderr,
                grade_table_errors == 1 ? comp_tr("%s: %d Fehler, kein Fall ausgefuehrt\n",
                                                  "%s: %d error, no case was run\n")
                                        : comp_tr("%s: %d Fehler, kein Fall ausgefuehrt\n",
                                                  "%s: %d errors, no case was run\n"),
                l.path, grade_table_errors);
        return 0;
    }
    if (cases->empty()) {
        fprintf(stderr, "%s: %s: %s\n", l.path, comp_tr("Fehler", "error"),
                comp_tr("die Tabelle enthaelt keinen Fall", "the table holds no case"));
        return 0;
    }
    return 1;
}
