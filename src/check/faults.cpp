// dorvex-check's scan: the file read with the loader's own scanner, so that
// its verdict is dorvex's; every fault with the notes that show its cause,
// and the warnings about comments, numbers and what the loader ignores.
#include <cstdio>
#include <string>

#include "check/check_internal.h"

// What the item before the current one was, for the notes of an error.
struct ChkLast {
    int event; // SCAN_ELEMENT, SCAN_COMMENT, SCAN_LONE, or -1 for none
    int closed;
    int64_t inner_at, close_at; // of a comment
    ChkPos inner, close;        // ... taken while their bytes are there
};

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

// The length of the UTF-8 character of several bytes at offset at, or 0.
static int chk_utf8_at(int64_t at, unsigned char *b) {
    int have = 0;
    for (int c; have < 4 && (c = chk_in_known(at + have)) != EOF; have++)
        b[have] = (unsigned char)c;
    return have ? comp_utf8_len(b, b + have, 1) : 0;
}

// A character of several bytes where a symbol stands: a symbol is one byte.
static void chk_multibyte_error(const Scanner *s, int later, int64_t at) {
    unsigned char b[4];
    int n = chk_utf8_at(at, b);
    std::string bytes, spelled;
    for (int i = 0; i < n; i++) {
        bytes += (i ? ", " : "") + std::to_string(b[i]);
        spelled += (i ? ", #" : "#") + std::to_string(b[i]);
    }
    chk_error(s->fail_at, s->element, later,
              "'%.*s' belegt in UTF-8 %d Bytes (%s), ein Symbol ist aber ein einzelnes Byte",
              "'%.*s' is %d bytes in UTF-8 (%s), and a symbol is a single byte", n, (const char *)b,
              n, bytes.c_str());
    chk_note(at, "sind diese Bytes gemeint, ist jedes ein Symbol fuer sich: schreibe %s",
             "if these bytes are meant, each is a symbol of its own: write %s", spelled.c_str());
}

// A symbol's character without its number.
static void chk_symbol_number_error(const Scanner *s, int later) {
    int64_t at = s->at[s->fail_piece - 1]; // the piece before: its character
    unsigned char c = (unsigned char)chk_in_known(at), b[4];
    char name[8], spelling[8];
    if (chk_utf8_at(at, b))
        chk_multibyte_error(s, later, at);
    else if (c == '#')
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

// A file saved with a byte-order mark: its first three bytes.
static int chk_has_bom(const Scanner *s) {
    return s->element == 1 && s->item_at == 0 && chk_in_known(0) == 0xEF &&
           chk_in_known(1) == 0xBB && chk_in_known(2) == 0xBF;
}

// The error of an element; 0 when its cause is told and no note is needed.
static int chk_fault(const Scanner *s, int later) {
    char found[16];
    if (s->fault != SCAN_READ_ERROR && s->element != chk.last_bad) { // the summary counts it
        chk.last_bad = s->element;
        chk.bad_elements++;
    }
    int end = s->fail_char == EOF || s->fault == SCAN_INPUT_END;
    if (chk_has_bom(s)) {
        chk_error(0, s->element, later,
                  "die Datei beginnt mit einer UTF-8-Bytereihenfolgemarke (EF BB BF): speichere "
                  "sie ohne",
                  "the file begins with a UTF-8 byte-order mark (EF BB BF): save it without one");
        return 0;
    }
    if (end)
        chk_error(s->fail_at, s->element, later, "die Datei endet innerhalb von Element %d",
                  "the file ends inside element %d", s->element);
    else if (s->fault == SCAN_MISMATCH)
        chk_mismatch_error(s, later);
    else if (s->fault == SCAN_NO_DIGIT)
        chk_error(s->fail_at, s->element, later, "Ziffer nach '%c' erwartet, gefunden: %s",
                  "expected a digit after '%c', found %s", chk_in_known(s->fail_at - 1),
                  chk_found(s->fail_char, s->fail_at, found));
    else if (s->fault == SCAN_OVERFLOW) {
        std::string number;
        for (int64_t i = s->fail_at; i < s->number_end && number.size() < 41; i++)
            number += (char)chk_in_known(i);
        const char *more = number.size() > 40 ? "..." : "";
        if (*more) number.resize(37);
        chk_error(s->fail_at, s->element, later, "die Zahl %s%s passt nicht in 32 Bit",
                  "the number %s%s does not fit in 32 bits", number.c_str(), more);
    } else if (s->fault == SCAN_BAD_MOVE)
        chk_error(s->fail_at, s->element, later,
                  "der Bewegungsbuchstabe muss L, R oder N sein, gefunden: %s",
                  "the move letter must be L, R or N, found %s",
                  chk_found(s->fail_char, s->fail_at, found));
    else
        chk_error(s->fail_at, s->element, later, "die Datei kann nicht gelesen werden",
                  "the file cannot be read");
    return 1;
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
        chk_note_pos(&last->inner,
                     "Kommentare sind nicht geschachtelt: dieses '{' im Kommentar eroeffnet nichts",
                     "comments do not nest: this '{' inside the comment opens nothing");
        chk_note_pos(&last->close,
                     "dieses '}' beendet den Kommentar; was folgt, wird als Element gelesen",
                     "this '}' ends the comment; what follows is read as an element");
    } else if (chk_in_known(open) == '#') {
        chk_note(open,
                 "Element %d beginnt mit %s: das erste Zeichen eines Elements eroeffnet es "
                 "und wird nicht geprueft; ein Kommentar steht in { }",
                 "element %d begins with %s: the first character of an element opens it and "
                 "is not checked; a comment is written in { }",
                 s->element, c);
    } else {
        chk_note(open,
                 "Element %d beginnt mit %s: das erste Zeichen eines Elements eroeffnet es "
                 "und wird nicht geprueft",
                 "element %d begins with %s: the first character of an element opens it and "
                 "is not checked",
                 s->element, c);
    }
}

// The notes that show the cause of an error where it lies elsewhere.
static void chk_fault_notes(const Scanner *s, const ChkLast *last) {
    if (s->item_at >= 0 && chk_in_known(s->item_at) != '(') chk_opening_note(s, last);
}

// Where to go on after an error: the next '(' or '{' that is the first
// non-white character of its line, from offset from on; -1 if none is
// found before the end of what the check reads.
static int64_t chk_resume(int64_t from) {
    int blank = 1; // only white space before from on its line
    for (int64_t j = from - 1, c; j >= 0 && (c = chk_in_known(j)) != EOF && c != '\n'; j--)
        if (!scan_is_space((int)c)) {
            blank = 0;
            break;
        }
    for (int64_t i = from;; i++) {
        int c = chk_in_byte(i);
        if (c == EOF) return -1;
        if (blank && (c == '(' || c == '{')) return i;
        if (c == '\n')
            blank = 1;
        else if (!scan_is_space(c))
            blank = 0;
    }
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
    unsigned char c = (unsigned char)chk_in_known(s->at[piece - 1]);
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
    chk.rule.emplace_back();
    ChkRule *r = &chk.rule.back();
    r->state = t->state;
    r->next_state = t->next_state;
    r->symbol = (unsigned char)t->symbol;
    r->write_symbol = (unsigned char)t->write_symbol;
    r->move = t->move;
    r->applies = 1;
    r->element = s->element;
    // In the order of the file, so that the line count only moves on.
    ChkSpot *spot[] = {&r->open, &r->state_at, &r->next_at};
    const int piece[] = {SCAN_OPEN, SCAN_STATE, SCAN_NEXT_STATE};
    for (int i = 0; i < 3; i++) {
        ChkPos p = chk_in_where(s->at[piece[i]], 0);
        *spot[i] = ChkSpot{p.at, p.line, p.column};
    }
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
        if (s->inner_at >= 0 && s->close_at >= 0) { // for the notes of an error after it
            last->inner = chk_in_where(s->inner_at, 1);
            last->close = chk_in_where(s->close_at, 1);
        }
    }
}

// A check cut short after the first error says where it stopped.
static void chk_cut_note(void) {
    if (chk.in.cut == 1)
        chk_note(chk.in.filled,
                 "die Pruefung endet hier, 1 MiB nach dem ersten Fehler (dorvex bricht beim "
                 "ersten Fehler ab)",
                 "the check stops here, 1 MiB after the first error (dorvex stops at the first "
                 "error)");
    else
        chk_note(chk.in.filled,
                 "die Pruefung endet hier: mehr ist noch nicht eingetroffen (dorvex bricht beim "
                 "ersten Fehler ab)",
                 "the check stops here: nothing more has arrived yet (dorvex stops at the first "
                 "error)");
}

// Read the file with the scanner, as dorvex does; after an error go on at
// the next element that looks like a start, to find the errors after it,
// for a bounded amount of the file.
void chk_scan(void) {
    static unsigned char chunk[SCAN_CHUNK];
    Transition t = {};
    Scanner s;
    chk_in_scan_from(&s, 0, chunk, &t);
    chk.scanner = &s;
    ChkLast last = {-1, 0, -1, -1, ChkPos(), ChkPos()};
    int later = 0, open_end = 0; // the last element lacks its ')', nothing took its place
    int open_element = 0;
    int64_t end_of_move = -1;
    for (;;) {
        int event = scan_next(&s);
        if (event == SCAN_END) break;
        if (event == SCAN_ERROR) {
            int end = s.fault == SCAN_INPUT_END || s.fail_char == EOF;
            if (later && end && chk.in.cut) break; // not the file's end: where the check stops
            if (!later) chk_in_first_error(s.fail_at);
            if (chk_fault(&s, later)) chk_fault_notes(&s, &last);
            int64_t from = chk_resume(s.fail_at);
            if (from < 0) break;
            // A stray character that opened an element right before the
            // start found here is not counted: the element there is its own.
            int stray = from == s.fail_at && chk_in_known(s.item_at) != '(';
            int element = s.element - stray;
            chk_in_scan_from(&s, from, chunk, &t);
            s.done = element;
            t.move = 'N'; // elements came before: a lone character at the end is no error
            later = 1;
            last.event = -1;
            continue;
        }
        if (event == SCAN_ELEMENT) chk_add_rule(&s, &t);
        // An element without its ')' that another element or a comment
        // follows loads as if it had one; the end and a lone character
        // have their own words for it.
        if (open_end && (event == SCAN_ELEMENT || event == SCAN_COMMENT)) {
            if (!chk.errors)
                chk_warning(end_of_move, "Element %d fehlt die schliessende ')'",
                            "element %d has no closing ')'", open_element);
            open_end = 0;
        }
        if (!chk.errors) chk_item(&s, event, &last);
        if (event == SCAN_ELEMENT) {
            open_element = s.element;
            open_end = !s.closed;
            end_of_move = s.at[SCAN_MOVE] + 1;
        }
        if (event == SCAN_LONE) open_end = 0;
        chk_remember(&s, event, &last);
    }
    if (chk.errors && chk.in.cut) chk_cut_note();
    chk.scanner = nullptr;
    if (!chk.errors && open_end)
        chk_warning(end_of_move, "dem letzten Element fehlt die schliessende ')'",
                    "the last element has no closing ')'");
}
