// dorvex-check: the function file read with the loader's own scanner, so that
// its verdict is dorvex's; then every fault and every doubtful spot reported
// with its line, column and an excerpt, or the state graph printed in DOT.
#include "check/check.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rules/scan.h"

ChkOptions chk_options;

// One well-formed element of the file.
struct ChkRule {
    int32_t state, next_state;
    int32_t sid, nid; // their entries in chk.st
    unsigned char symbol, write_symbol;
    char move;
    char applies; // no later rule for its state and symbol replaces it
    int element;
    int64_t at; // its opening character
};

// A state that an element names.
struct ChkState {
    int32_t state;
    int first;    // its first rule, or -1 if it has none
    int rules;    // how many elements it has
    int out, end; // the entries that its applying rules lead to, in chk.edge
    char reached, in_graph, dead_told;
};

enum { DIAG_ERROR, DIAG_WARNING, DIAG_NOTE };

struct ChkDiag {
    int64_t at;    // the offset it points at
    int64_t order; // where its finding stands: notes share their leader's
    int seq;       // order of creation
    int kind, leader_kind;
    int element; // errors: the element at fault
    int later;   // errors: found after the first error
    char *text;
};

// Open addressing from 64-bit keys to indexes, at most half full.
struct ChkMap {
    uint64_t *key;
    int32_t *val; // -1: a free slot
    uint64_t mask;
    uint64_t used; // keys in it
    int shift;
};

// The file being checked.
static struct {
    const char *path;
    unsigned char *data;
    int64_t size;
    ChkRule *rule;
    int rules, rule_cap;
    ChkState *st;
    int states, state_cap;
    int32_t *edge;
    ChkDiag *diag;
    int diags, diag_cap, leader;
    int errors, warnings;
    int64_t *line; // where each line begins, made for the first excerpt
    int lines;
    ChkMap by_key, by_state;
} chk;

// What the item before the current one was, for the notes of an error.
struct ChkLast {
    int event; // SCAN_ELEMENT, SCAN_COMMENT, SCAN_LONE, or -1 for none
    int closed;
    int64_t inner_at, close_at; // of a comment
};

static const char *chk_tr(const char *german, const char *english) {
    return chk_options.german ? german : english;
}

// ---- memory: a check that runs out of it ends the program ----

static void *chk_alloc(void *p, size_t n) {
    void *q = realloc(p, n ? n : 1);
    if (!q) {
        fprintf(stderr, "%s",
                chk_tr("dorvex-check: nicht genug Speicher\n", "dorvex-check: out of memory\n"));
        exit(2);
    }
    return q;
}

// Room for one more item in an array of cap items of size bytes each.
static void *chk_room(void *p, int n, int *cap, size_t size) {
    if (n < *cap) return p;
    *cap = *cap ? *cap * 2 : 64;
    return chk_alloc(p, (size_t)*cap * size);
}

static char *chk_vformat(const char *fmt, va_list ap) {
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    char *s = (char *)chk_alloc(nullptr, (size_t)n + 1);
    vsnprintf(s, (size_t)n + 1, fmt, again);
    va_end(again);
    return s;
}

// ---- the map ----

// A map with room for n keys; it grows when it fills up.
static void chk_map_init(ChkMap *m, size_t n) {
    int bits = 4;
    while (((size_t)1 << bits) < 2 * n) bits++;
    size_t cap = (size_t)1 << bits;
    m->key = (uint64_t *)chk_alloc(nullptr, cap * sizeof *m->key);
    m->val = (int32_t *)chk_alloc(nullptr, cap * sizeof *m->val);
    memset(m->val, 0xFF, cap * sizeof *m->val);
    m->mask = cap - 1;
    m->shift = 64 - bits;
    m->used = 0;
}

static void chk_map_free(ChkMap *m) {
    free(m->key);
    free(m->val);
}

static uint64_t chk_map_home(const ChkMap *m, uint64_t key) {
    return (key * UINT64_C(0x9E3779B97F4A7C15)) >> m->shift;
}

// Twice the room, every key moved over.
static void chk_map_grow(ChkMap *m) {
    ChkMap old = *m;
    chk_map_init(m, (size_t)(old.mask + 1));
    for (uint64_t i = 0; i <= old.mask; i++) {
        if (old.val[i] < 0) continue;
        uint64_t j = chk_map_home(m, old.key[i]);
        while (m->val[j] >= 0) j = (j + 1) & m->mask;
        m->key[j] = old.key[i];
        m->val[j] = old.val[i];
    }
    m->used = old.used;
    chk_map_free(&old);
}

// The slot of key: its index, or -1 in a new slot that the caller fills.
static int32_t *chk_map_slot(ChkMap *m, uint64_t key) {
    if (2 * (m->used + 1) > m->mask + 1) chk_map_grow(m);
    uint64_t i = chk_map_home(m, key);
    while (m->val[i] >= 0 && m->key[i] != key) i = (i + 1) & m->mask;
    if (m->val[i] < 0) m->used++;
    m->key[i] = key;
    return &m->val[i];
}

// ---- how bytes are named in messages ----

static int chk_printable(int c) { return c > ' ' && c < 127; }

// The length of the printable UTF-8 character at p (before end), or 0 when
// the bytes there are not one of at least two bytes.
static int chk_utf8_len(const unsigned char *p, const unsigned char *end) {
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
static const char *chk_symbol_name(unsigned char c, char *buf) {
    snprintf(buf, 8, chk_printable(c) ? "'%c'" : "#%d", c);
    return buf;
}

// A symbol as it is written in the file: a0, or #NNN.
static const char *chk_symbol_spelling(unsigned char c, char *buf) {
    snprintf(buf, 8, chk_printable(c) && c != '#' ? "%c0" : "#%d", c);
    return buf;
}

// The character at offset at as messages name it: 'x', a UTF-8 character
// as it is, or #NNN.
static const char *chk_char_name(int64_t at, char *buf) {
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
static const char *chk_found(int c, int64_t at, char *buf) {
    if (c == EOF) return chk_tr("das Dateiende", "the end of the file");
    if (scan_is_space(c)) return chk_tr("Leerraum", "white space");
    return chk_char_name(at, buf);
}

// ---- the diagnostics ----

static void chk_add(int kind, int64_t at, int element, int later, const char *de, const char *en,
                    va_list ap) {
    chk.diag = (ChkDiag *)chk_room(chk.diag, chk.diags, &chk.diag_cap, sizeof *chk.diag);
    ChkDiag *d = &chk.diag[chk.diags];
    d->at = at;
    d->seq = chk.diags;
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
        chk.leader = chk.diags;
        if (kind == DIAG_ERROR)
            chk.errors++;
        else
            chk.warnings++;
    }
    chk.diags++;
}

static void chk_error(int64_t at, int element, int later, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_ERROR, at, element, later, de, en, ap);
    va_end(ap);
}

static void chk_warning(int64_t at, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_WARNING, at, 0, 0, de, en, ap);
    va_end(ap);
}

static void chk_note(int64_t at, const char *de, const char *en, ...) {
    va_list ap;
    va_start(ap, en);
    chk_add(DIAG_NOTE, at, 0, 0, de, en, ap);
    va_end(ap);
}

// ---- the faults of an element ----

// The message of each literal that did not match; "%s" is what was found.
static const struct {
    int piece;
    const char *de, *en;
} chk_literal_text[] = {
    {SCAN_STATE, "Zustand (eine Zahl) erwartet, gefunden: %s",
     "expected the state (a number), found %s"},
    {SCAN_COMMA_STATE, "',' nach dem Zustand erwartet, gefunden: %s",
     "expected ',' after the state, found %s"},
    {SCAN_RPAREN, "')' nach dem Symbol erwartet, gefunden: %s",
     "expected ')' after the symbol, found %s"},
    {SCAN_DASH, "'->' nach ')' erwartet, gefunden: %s", "expected '->' after ')', found %s"},
    {SCAN_GT, "'>' nach '-' erwartet, gefunden: %s", "expected '>' after '-', found %s"},
    {SCAN_LPAREN, "'(' nach '->' erwartet, gefunden: %s", "expected '(' after '->', found %s"},
    {SCAN_NEXT_STATE, "Folgezustand (eine Zahl) erwartet, gefunden: %s",
     "expected the next state (a number), found %s"},
    {SCAN_COMMA_NEXT, "',' nach dem Folgezustand erwartet, gefunden: %s",
     "expected ',' after the next state, found %s"},
    {SCAN_COMMA_WRITE, "',' nach dem geschriebenen Symbol erwartet, gefunden: %s",
     "expected ',' after the written symbol, found %s"},
};

// A symbol's character without its number.
static void chk_symbol_number_error(const Scanner *s, int later) {
    unsigned char c = chk.data[s->at[s->fail_piece - 1]]; // the piece before: its character
    char name[8], spelling[8];
    if (c == '#')
        chk_error(s->fail_at, s->element, later,
                  "Zahl des Bytes nach '#' erwartet (#35 schreibt das Symbol '#')",
                  "expected the number of the byte after '#' (write #35 for the symbol '#')");
    else
        chk_error(s->fail_at, s->element, later, "Zahl des Symbols %s erwartet (schreibe %s)",
                  "expected the number of the symbol %s (write %s)", chk_symbol_name(c, name),
                  chk_symbol_spelling(c, spelling));
}

static void chk_mismatch_error(const Scanner *s, int later) {
    if (s->fail_piece == SCAN_SYMBOL_NUMBER || s->fail_piece == SCAN_WRITE_NUMBER)
        return chk_symbol_number_error(s, later);
    char found[16];
    for (const auto &l : chk_literal_text)
        if (l.piece == s->fail_piece)
            return chk_error(s->fail_at, s->element, later, l.de, l.en,
                             chk_found(s->fail_char, s->fail_at, found));
}

static void chk_fault(const Scanner *s, int later) {
    char found[16];
    int end = s->fail_char == EOF || s->fault == SCAN_INPUT_END;
    if (end)
        chk_error(s->fail_at, s->element, later, "die Datei endet innerhalb von Element %d",
                  "the file ends inside element %d", s->element);
    else if (s->fault == SCAN_MISMATCH)
        chk_mismatch_error(s, later);
    else if (s->fault == SCAN_NO_DIGIT)
        chk_error(s->fail_at, s->element, later, "Ziffer nach '%c' erwartet, gefunden: %s",
                  "expected a digit after '%c', found %s", chk.data[s->fail_at - 1],
                  chk_found(s->fail_char, s->fail_at, found));
    else if (s->fault == SCAN_OVERFLOW) {
        int64_t n = s->number_end - s->fail_at;
        const char *more = n > 40 ? "..." : "";
        chk_error(s->fail_at, s->element, later, "die Zahl %.*s%s passt nicht in 32 Bit",
                  "the number %.*s%s does not fit in 32 bits", (int)(n > 40 ? 37 : n),
                  (const char *)chk.data + s->fail_at, more);
    } else if (s->fault == SCAN_BAD_MOVE)
        chk_error(s->fail_at, s->element, later,
                  "der Bewegungsbuchstabe muss L, R oder N sein, gefunden: %s",
                  "the move letter must be L, R or N, found %s",
                  chk_found(s->fail_char, s->fail_at, found));
    else
        chk_error(s->fail_at, s->element, later, "die Datei kann nicht gelesen werden",
                  "the file cannot be read");
}

// An element that does not begin with '(': the note says where its
// opening character came from.
static void chk_opening_note(const Scanner *s, const ChkLast *last) {
    char found[16], again[16];
    int64_t open = s->item_at;
    const char *c = chk_char_name(open, found);
    if (last->event == SCAN_ELEMENT && !last->closed) {
        chk_note(open,
                 "%s nach dem Bewegungsbuchstaben von Element %d ist nicht dessen "
                 "schliessende ')': Element %d endet ohne sie, und %s eroeffnet Element %d",
                 "%s after the move letter of element %d is not its closing ')': element "
                 "%d ends without it, and %s opens element %d",
                 c, s->element - 1, s->element - 1, chk_char_name(open, again), s->element);
    } else if (last->event == SCAN_COMMENT && last->inner_at >= 0 && last->close_at >= 0) {
        chk_note(last->inner_at,
                 "Kommentare sind nicht geschachtelt: dieses '{' im Kommentar eroeffnet nichts",
                 "comments do not nest: this '{' inside the comment opens nothing");
        chk_note(last->close_at,
                 "dieses '}' beendet den Kommentar; was folgt, wird als Element gelesen",
                 "this '}' ends the comment; what follows is read as an element");
    } else {
        chk_note(open,
                 "Element %d beginnt mit %s: das erste Zeichen eines Elements eroeffnet es "
                 "und wird nicht geprueft",
                 "element %d begins with %s: the first character of an element opens it and "
                 "is not checked",
                 s->element, c);
    }
}

// A symbol without its number whose character is the first byte of a UTF-8
// character of several.
static void chk_utf8_note(const Scanner *s) {
    int piece = s->fail_piece;
    if (s->fault != SCAN_MISMATCH || (piece != SCAN_SYMBOL_NUMBER && piece != SCAN_WRITE_NUMBER))
        return;
    int64_t at = s->at[piece - 1];
    int n = chk_utf8_len(chk.data + at, chk.data + chk.size);
    if (n)
        chk_note(at,
                 "'%.*s' belegt in UTF-8 %d Bytes, ein Symbol ist aber ein einzelnes Byte: "
                 "schreibe ein solches Byte als #NNN, etwa #%d",
                 "'%.*s' is a character of %d bytes in UTF-8, and a symbol is a single byte: "
                 "write such a byte as #NNN, for example #%d",
                 n, (const char *)chk.data + at, n, chk.data[at]);
}

// The notes that show the cause of an error where it lies elsewhere.
static void chk_fault_notes(const Scanner *s, const ChkLast *last) {
    if (s->item_at >= 0 && chk.data[s->item_at] != '(') chk_opening_note(s, last);
    chk_utf8_note(s);
}

// Where to go on after an error: the next '(' or '{' that is the first
// non-white character of its line, from offset from on; -1 if none.
static int64_t chk_resume(int64_t from) {
    int64_t i = from;
    int blank = 1; // only white space before i on its line
    for (int64_t j = from - 1; j >= 0 && chk.data[j] != '\n'; j--)
        if (!scan_is_space(chk.data[j])) {
            blank = 0;
            break;
        }
    for (; i < chk.size; i++) {
        unsigned char c = chk.data[i];
        if (blank && (c == '(' || c == '{')) return i;
        if (c == '\n')
            blank = 1;
        else if (!scan_is_space(c))
            blank = 0;
    }
    return -1;
}

// ---- the warnings of the scan ----

static void chk_comment_warnings(const Scanner *s) {
    if (s->close_at < 0)
        chk_warning(s->item_at,
                    "dieser Kommentar hat kein '}': er reicht bis zum Ende der Datei, alles "
                    "danach wird ignoriert",
                    "this comment has no '}': it runs to the end of the file, and everything "
                    "after it is ignored");
    if (s->inner_at >= 0) {
        chk_warning(s->inner_at,
                    "'{' in einem Kommentar: Kommentare sind nicht geschachtelt, das erste '}' "
                    "beendet ihn",
                    "'{' inside a comment: comments do not nest, so the first '}' ends this one");
        if (s->close_at >= 0)
            chk_note(s->close_at, "hier endet der Kommentar", "the comment ends here");
    }
}

// A number after a symbol character other than '#' is read and ignored.
static void chk_number_warning(const Scanner *s, int piece, int32_t number) {
    unsigned char c = chk.data[s->at[piece - 1]];
    if (c == '#' || number == 0) return;
    char name[8], spelling[8];
    chk_warning(
        s->at[piece],
        "die Zahl %d nach %s wird ignoriert: das ist das Symbol %s (schreibe %s, oder "
        "#%d fuer das Byte %d)",
        "the number %d after %s is ignored: this is the symbol %s (write %s, or #%d for the "
        "byte %d)",
        number, chk_symbol_name(c, name), name, chk_symbol_spelling(c, spelling), number,
        (int)((uint32_t)number & 0xFF));
}

static void chk_lone_warning(const Scanner *s, const ChkLast *last) {
    char found[16];
    const char *c = chk_char_name(s->item_at, found);
    if (last->event == SCAN_ELEMENT && !last->closed)
        chk_warning(s->item_at, "das letzte Element endet mit %s statt ')': dorvex ignoriert es",
                    "the last element ends with %s instead of ')': dorvex ignores it", c);
    else
        chk_warning(s->item_at, "das einzelne Zeichen %s am Ende wird ignoriert",
                    "the lone character %s at the end is ignored", c);
}

static void chk_add_rule(const Scanner *s, const Transition *t) {
    chk.rule = (ChkRule *)chk_room(chk.rule, chk.rules, &chk.rule_cap, sizeof *chk.rule);
    ChkRule *r = &chk.rule[chk.rules++];
    r->state = t->state;
    r->next_state = t->next_state;
    r->symbol = (unsigned char)t->symbol;
    r->write_symbol = (unsigned char)t->write_symbol;
    r->move = t->move;
    r->applies = 1;
    r->element = s->element;
    r->at = s->at[SCAN_OPEN];
}

// One item of a file that has had no error yet.
static void chk_item(const Scanner *s, int event, const ChkLast *last) {
    if (event == SCAN_COMMENT) chk_comment_warnings(s);
    if (event == SCAN_LONE) chk_lone_warning(s, last);
    if (event == SCAN_ELEMENT) {
        chk_number_warning(s, SCAN_SYMBOL_NUMBER, s->read_number);
        chk_number_warning(s, SCAN_WRITE_NUMBER, s->write_number);
    }
}

static void chk_remember(const Scanner *s, int event, ChkLast *last) {
    last->event = event;
    last->closed = event == SCAN_ELEMENT && s->closed;
    if (event == SCAN_COMMENT) {
        last->inner_at = s->inner_at;
        last->close_at = s->close_at;
    }
}

// Read the whole file with the scanner; after an error go on at the next
// element that looks like a start, to find the errors after it.
static void chk_scan(void) {
    Transition t = {};
    Scanner s;
    scan_open_memory(&s, chk.data, chk.size, 0, &t);
    ChkLast last = {-1, 0, -1, -1};
    int later = 0, open_end = 0; // the last element lacks its ')', nothing took its place
    int64_t end_of_move = -1;
    for (;;) {
        int event = scan_next(&s);
        if (event == SCAN_END) break;
        if (event == SCAN_ERROR) {
            chk_fault(&s, later);
            chk_fault_notes(&s, &last);
            int64_t from = chk_resume(s.fail_at);
            if (from < 0) break;
            // A stray character that opened an element right before the
            // start found here is not counted: the element there is its own.
            int stray = from == s.fail_at && chk.data[s.item_at] != '(';
            int element = s.element - stray;
            scan_open_memory(&s, chk.data, chk.size, from, &t);
            s.done = element;
            t.move = 'N'; // elements came before: a lone character at the end is no error
            later = 1;
            last.event = -1;
            continue;
        }
        if (!chk.errors) chk_item(&s, event, &last);
        if (event == SCAN_ELEMENT) {
            chk_add_rule(&s, &t);
            open_end = !s.closed;
            end_of_move = s.at[SCAN_MOVE] + 1;
        }
        if (event == SCAN_LONE) open_end = 0;
        chk_remember(&s, event, &last);
    }
    if (!chk.errors && open_end)
        chk_warning(end_of_move, "dem letzten Element fehlt die schliessende ')'",
                    "the last element has no closing ')'");
}

// ---- the machine: which rules apply, which states a run reaches ----

static int32_t chk_state_id(int32_t state) {
    int32_t *slot = chk_map_slot(&chk.by_state, (uint32_t)state);
    if (*slot >= 0) return *slot;
    chk.st = (ChkState *)chk_room(chk.st, chk.states, &chk.state_cap, sizeof *chk.st);
    ChkState *st = &chk.st[chk.states];
    memset(st, 0, sizeof *st);
    st->state = state;
    st->first = -1;
    return *slot = chk.states++;
}

static uint64_t chk_rule_key(const ChkRule *r) {
    return (uint64_t)(uint32_t)r->state << 8 | r->symbol;
}

// Mark the rules that a later one replaces; give every state its entry.
static void chk_index(void) {
    chk_map_init(&chk.by_key, (size_t)chk.rules);
    chk_map_init(&chk.by_state, 16);
    for (int i = 0; i < chk.rules; i++) *chk_map_slot(&chk.by_key, chk_rule_key(&chk.rule[i])) = i;
    for (int i = 0; i < chk.rules; i++) {
        ChkRule *r = &chk.rule[i];
        r->applies = *chk_map_slot(&chk.by_key, chk_rule_key(r)) == i;
        r->sid = chk_state_id(r->state);
        r->nid = chk_state_id(r->next_state);
        ChkState *st = &chk.st[r->sid];
        if (st->first < 0) st->first = i;
        st->rules++;
        if (r->applies) chk.st[r->sid].in_graph = chk.st[r->nid].in_graph = 1;
    }
}

// The next states of each state's applying rules, one after the other in
// chk.edge; then a walk from state 0 along them.
static void chk_reach(int32_t start) {
    for (int i = 0; i < chk.rules; i++)
        if (chk.rule[i].applies) chk.st[chk.rule[i].sid].end++;
    int sum = 0;
    for (int i = 0; i < chk.states; i++) {
        chk.st[i].out = sum;
        sum += chk.st[i].end;
        chk.st[i].end = chk.st[i].out;
    }
    chk.edge = (int32_t *)chk_alloc(nullptr, (size_t)sum * sizeof *chk.edge);
    for (int i = 0; i < chk.rules; i++)
        if (chk.rule[i].applies) chk.edge[chk.st[chk.rule[i].sid].end++] = chk.rule[i].nid;
    int32_t *queue = (int32_t *)chk_alloc(nullptr, (size_t)chk.states * sizeof *queue);
    int head = 0, tail = 0;
    chk.st[start].reached = 1;
    queue[tail++] = start;
    while (head < tail) {
        const ChkState *st = &chk.st[queue[head++]];
        for (int e = st->out; e < st->end; e++)
            if (!chk.st[chk.edge[e]].reached) {
                chk.st[chk.edge[e]].reached = 1;
                queue[tail++] = chk.edge[e];
            }
    }
    free(queue);
}

// Where the pieces of a rule's element begin: its element read again.
static int64_t chk_piece_at(const ChkRule *r, int piece) {
    Transition t = {};
    Scanner s;
    scan_open_memory(&s, chk.data, chk.size, r->at, &t);
    scan_next(&s);
    return s.at[piece];
}

static const char *chk_termination_name(int32_t state) {
    switch (state) {
    case STATE_FINAL:
        return chk_tr("Endzustand", "final state");
    case STATE_EMPTY_SET:
        return chk_tr("leere Menge", "empty set");
    case STATE_TAPE_LIMIT:
        return chk_tr("Bandgrenze", "tape limit");
    }
    return chk_tr("Speichermangel", "out of memory");
}

static void chk_rule_warnings(int i) {
    const ChkRule *r = &chk.rule[i];
    const ChkState *st = &chk.st[r->sid];
    ChkState *next = &chk.st[r->nid];
    char name[8];
    if (!r->applies) {
        const ChkRule *last = &chk.rule[*chk_map_slot(&chk.by_key, chk_rule_key(r))];
        chk_warning(r->at,
                    "Element %d (Zustand %d, Symbol %s) wird durch das spaetere Element %d "
                    "ersetzt, das gilt",
                    "element %d (state %d, symbol %s) is replaced by the later element %d, which "
                    "applies",
                    r->element, r->state, chk_symbol_name(r->symbol, name), last->element);
        chk_note(last->at, "Element %d gilt fuer Zustand %d und Symbol %s",
                 "element %d applies for state %d and symbol %s", last->element, r->state, name);
    }
    if (rule_is_termination(r->state))
        chk_warning(chk_piece_at(r, SCAN_STATE),
                    "Zustand %d ist ein Endcode (%s): kein Lauf benutzt je eine Regel dafuer",
                    "state %d is a termination code (%s): no run ever uses a rule for it", r->state,
                    chk_termination_name(r->state));
    else if (!st->reached && st->first == i)
        chk_warning(chk_piece_at(r, SCAN_STATE),
                    st->rules == 1
                        ? "kein Lauf erreicht Zustand %d von Zustand 0 aus: seine Regel wird nie "
                          "benutzt"
                        : "kein Lauf erreicht Zustand %d von Zustand 0 aus: seine %d Regeln werden "
                          "nie benutzt",
                    st->rules == 1
                        ? "no run reaches state %d from state 0: its rule is never used"
                        : "no run reaches state %d from state 0: its %d rules are never used",
                    r->state, st->rules);
    if (r->applies && next->first < 0 && !rule_is_termination(r->next_state) && !next->dead_told) {
        next->dead_told = 1;
        chk_warning(chk_piece_at(r, SCAN_NEXT_STATE),
                    "Zustand %d hat keine Regeln: ein Lauf, der ihn betritt, endet in der leeren "
                    "Menge",
                    "state %d has no rules: a run that enters it ends in the empty set",
                    r->next_state);
    }
}

static void chk_analyse(void) {
    chk_index();
    int32_t start = chk_state_id(0);
    chk.st[start].in_graph = 1;
    chk_reach(start);
    if (chk.st[start].first < 0)
        chk_warning(0,
                    "Zustand 0, in dem jeder Lauf beginnt, hat keine Regeln: jeder Lauf endet "
                    "beim ersten Schritt in der leeren Menge",
                    "state 0, where every run begins, has no rules: every run ends in the empty "
                    "set at its first step");
    for (int i = 0; i < chk.rules; i++) chk_rule_warnings(i);
}

// ---- printing ----

static void chk_index_lines(void) {
    int cap = 0;
    chk.line = (int64_t *)chk_room(nullptr, 0, &cap, sizeof *chk.line);
    chk.line[chk.lines++] = 0;
    for (int64_t i = 0; i < chk.size; i++)
        if (chk.data[i] == '\n') {
            chk.line = (int64_t *)chk_room(chk.line, chk.lines, &cap, sizeof *chk.line);
            chk.line[chk.lines++] = i + 1;
        }
}

// The line (from 0) that holds offset at.
static int chk_line_of(int64_t at) {
    if (!chk.line) chk_index_lines();
    int lo = 0, hi = chk.lines - 1;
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
    int64_t to = line + 1 < chk.lines ? chk.line[line + 1] - 1 : chk.size;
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
    fputs(d->text, stdout);
    if (d->later) fputs(chk_tr(" [nach dem ersten Fehler]", " [after the first error]"), stdout);
    putchar('\n');
    chk_excerpt(line, d->at);
}

static int chk_diag_order(const void *a, const void *b) {
    const ChkDiag *x = (const ChkDiag *)a, *y = (const ChkDiag *)b;
    if (x->order != y->order) return x->order < y->order ? -1 : 1;
    return x->seq - y->seq;
}

// "1 element", "2 elements": the count with the right form of its word.
static void chk_count(int n, const char *de1, const char *de, const char *en1, const char *en) {
    printf("%d %s", n, n == 1 ? chk_tr(de1, en1) : chk_tr(de, en));
}

static void chk_summary(void) {
    int states = 0, symbols = 0;
    unsigned char seen[256] = {0};
    for (int i = 0; i < chk.rules; i++)
        seen[chk.rule[i].symbol] = seen[chk.rule[i].write_symbol] = 1;
    for (int c = 0; c < 256; c++) symbols += seen[c];
    ChkMap all;
    chk_map_init(&all, 16);
    for (int i = 0; i < chk.rules; i++) {
        const int32_t pair[2] = {chk.rule[i].state, chk.rule[i].next_state};
        for (int32_t state : pair) {
            int32_t *slot = chk_map_slot(&all, (uint32_t)state);
            if (*slot < 0 && !rule_is_termination(state)) states++;
            *slot = 0;
        }
    }
    chk_map_free(&all);
    printf("%s: ", chk.path);
    chk_count(chk.rules, "Element", "Elemente", "element", "elements");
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
static void chk_report(void) {
    if (!chk.errors && chk.diags > 1)
        qsort(chk.diag, (size_t)chk.diags, sizeof *chk.diag, chk_diag_order);
    int want = chk.errors ? DIAG_ERROR : DIAG_WARNING;
    for (int i = 0; i < chk.diags; i++)
        if (chk.diag[i].leader_kind == want) chk_print_diag(&chk.diag[i]);
    chk_summary();
}

// ---- the state graph ----

// A text inside a DOT string: quotes and backslashes escaped.
static void chk_dot_text(const char *s) {
    for (; *s; s++) {
        if (*s == '"' || *s == '\\') putchar('\\');
        putchar(*s);
    }
}

// A symbol on an edge: the character itself, or #NNN when it is not printable.
static const char *chk_dot_symbol(unsigned char c, char *buf) {
    snprintf(buf, 8, chk_printable(c) ? "%c" : "#%d", c);
    return buf;
}

static int chk_state_order(const void *a, const void *b) {
    int32_t x = chk.st[*(const int32_t *)a].state, y = chk.st[*(const int32_t *)b].state;
    return x < y ? -1 : x > y;
}

static void chk_dot_nodes(void) {
    int32_t *node = (int32_t *)chk_alloc(nullptr, (size_t)chk.states * sizeof *node);
    int n = 0;
    for (int i = 0; i < chk.states; i++)
        if (chk.st[i].in_graph) node[n++] = i;
    qsort(node, (size_t)n, sizeof *node, chk_state_order);
    for (int i = 0; i < n; i++) {
        int32_t state = chk.st[node[i]].state;
        if (!rule_is_termination(state))
            printf("    \"%d\";\n", state);
        else
            printf("    \"%d\" [shape=box, style=rounded, peripheries=%d, label=\"%d\\n%s\"];\n",
                   state, state == -1 ? 2 : 1, state, chk_termination_name(state));
    }
    free(node);
}

static void chk_dot(void) {
    fputs("digraph \"", stdout);
    chk_dot_text(chk.path);
    fputs("\" {\n    rankdir=LR;\n    node [shape=circle];\n", stdout);
    printf("    start [shape=plaintext, label=\"%s\"];\n    start -> \"0\";\n",
           chk_tr("Start", "start"));
    chk_dot_nodes();
    for (int i = 0; i < chk.rules; i++) {
        const ChkRule *r = &chk.rule[i];
        if (!r->applies) continue;
        char read[8], written[8], label[32];
        snprintf(label, sizeof label, "%s / %s, %c", chk_dot_symbol(r->symbol, read),
                 chk_dot_symbol(r->write_symbol, written), r->move);
        printf("    \"%d\" -> \"%d\" [label=\"", r->state, r->next_state);
        chk_dot_text(label);
        fputs("\"];\n", stdout);
    }
    fputs("}\n", stdout);
}

// ---- one file ----

// The whole file into chk.data; 0 with the message if it cannot be read.
static int chk_read(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr,
                chk_tr("dorvex-check: kann %s nicht oeffnen\n", "dorvex-check: cannot open %s\n"),
                path);
        return 0;
    }
    size_t cap = 1 << 16, n = 0, got;
    chk.data = (unsigned char *)chk_alloc(nullptr, cap);
    while ((got = fread(chk.data + n, 1, cap - n, f)) > 0)
        if ((n += got) == cap) chk.data = (unsigned char *)chk_alloc(chk.data, cap *= 2);
    int failed = ferror(f);
    fclose(f);
    if (failed) {
        fprintf(stderr,
                chk_tr("dorvex-check: kann %s nicht lesen\n", "dorvex-check: cannot read %s\n"),
                path);
        return 0;
    }
    chk.size = (int64_t)n;
    return 1;
}

static void chk_release(void) {
    for (int i = 0; i < chk.diags; i++) free(chk.diag[i].text);
    free(chk.data);
    free(chk.rule);
    free(chk.st);
    free(chk.edge);
    free(chk.diag);
    free(chk.line);
    if (chk.by_key.key) chk_map_free(&chk.by_key);
    if (chk.by_state.key) chk_map_free(&chk.by_state);
    memset(&chk, 0, sizeof chk);
}

int chk_file(const char *path) {
    memset(&chk, 0, sizeof chk);
    chk.path = path;
    if (!chk_read(path)) {
        chk_release();
        return 2;
    }
    chk_scan();
    if (!chk.errors) chk_analyse();
    if (chk_options.dot && !chk.errors)
        chk_dot();
    else
        chk_report();
    int result = chk.errors ? 1 : 0;
    chk_release();
    return result;
}

// ---- the command line ----

static void chk_usage(void) {
    fputs(chk_tr("Aufruf: dorvex-check [-g] [--dot] FUNKTION...\n"
                 "Prueft Zustandsuebergangsfunktions-Dateien fuer dorvex: jeder Fehler mit Zeile,\n"
                 "Spalte und dem, was erwartet wurde.\n"
                 "  -g     deutsche Meldungen\n"
                 "  --dot  statt der Meldungen den Zustandsgraphen in DOT (fuer dot -Tpng)\n",
                 "usage: dorvex-check [-g] [--dot] FUNCTION...\n"
                 "Checks state-transition function files for dorvex: every mistake with its line,\n"
                 "its column and what was expected.\n"
                 "  -g     German messages\n"
                 "  --dot  instead of the diagnostics, the state graph in DOT (for dot -Tpng)\n"),
          stderr);
}

int chk_main(int argc, char **argv) {
    int files = 0, bad = 0;
    chk_options = ChkOptions{0, 0};
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-g"))
            chk_options.german = 1;
        else if (!strcmp(argv[i], "--dot"))
            chk_options.dot = 1;
        else if (argv[i][0] == '-' && argv[i][1])
            bad = 1;
        else
            files++;
    }
    if (bad || !files) {
        chk_usage();
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1]) continue;
        int result = chk_file(argv[i]);
        if (result > status) status = result;
    }
    return status;
}
