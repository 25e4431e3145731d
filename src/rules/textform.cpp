// The one-line text form: read into rule_list transition by transition, with
// a message that says where a text fails; and written back from a rule list
// whose states, symbols and moves the form can express.
#include "rules/textform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "driver/options.h"
#include "rules/rules.h"

// One transition as the text has it.
struct TfCell {
    int defined;
    int write; // the digit
    char move;
    int next; // the letter's number, A = 0
    long at;  // where the transition begins
};

static TfCell tf_cells[TEXTFORM_MAX_STATES][TEXTFORM_MAX_SYMBOLS];

// The byte of each symbol of the form, and how many there are.
static char tf_bytes[TEXTFORM_MAX_SYMBOLS + 1] = {BLANK_SYMBOL, '1', '2', '3', '4',
                                                  '5',          '6', '7', '8', '9'};
static int tf_byte_count = TEXTFORM_MAX_SYMBOLS;

char textform_symbol(int i) { return tf_bytes[i]; }

// A byte as a function file writes a symbol: the character with the number
// 0, or #n where the character would not be read as itself.
static const char *tf_spelling(char *buf, char c) {
    unsigned char u = (unsigned char)c;
    if (u > ' ' && u < 127 && u != '#')
        snprintf(buf, 8, "%c0", c);
    else
        snprintf(buf, 8, "#%d", u);
    return buf;
}

// The message in the user's language; both formats take the same arguments.
static int tf_fail(TextformError *err, long at, const char *german, const char *english, ...) {
    va_list ap;
    va_start(ap, english);
    vsnprintf(err->text, sizeof err->text, options.opt_german ? german : english, ap);
    va_end(ap);
    err->at = at;
    return 0;
}

// Transition i of a row (from 0): "second" in English, "2" in German.
static const char *tf_nth(int i) {
    static const char *const en[] = {"first", "second",  "third",  "fourth", "fifth",
                                     "sixth", "seventh", "eighth", "ninth",  "tenth"};
    static const char *const de[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    return options.opt_german ? de[i] : en[i];
}

int textform_looks_like(const char *arg) {
    if (!*arg) return 0;
    for (const char *p = arg; *p; p++)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || *p == '-' || *p == '_'))
            return 0;
    return 1;
}

int textform_is_argument(const char *arg) {
    struct stat st;
    return textform_looks_like(arg) && stat(arg, &st) != 0;
}

// A character as the messages show it.
static const char *tf_show(char *buf, size_t size, int c) {
    if (c > ' ' && c < 127)
        snprintf(buf, size, "'%c'", c);
    else
        snprintf(buf, size, "#%d", (unsigned char)c);
    return buf;
}

// Character k of a transition: 1 if it fits, else 0 with the error.
static int tf_char(const char *c, int k, long at, int r, int j, TextformError *err) {
    char shown[8];
    if (c[k] == '\0' || c[k] == '_')
        return tf_fail(err, at, "Zeile %d (%c) endet mitten in Uebergang %s",
                       "row %d (%c) ends inside its %s transition", r + 1, 'A' + r, tf_nth(j));
    if (c[0] == '-') {
        if (c[k] == '-') return 1;
        return tf_fail(err, at, "Zeile %d (%c), Uebergang %s: ein undefinierter Uebergang ist ---",
                       "row %d (%c), %s transition: an undefined transition is ---", r + 1, 'A' + r,
                       tf_nth(j));
    }
    if (k == 0 && (c[0] < '0' || c[0] > '9'))
        return tf_fail(err, at,
                       "Zeile %d (%c), Uebergang %s: %s ist weder eine Ziffer (das geschriebene "
                       "Symbol) noch ---",
                       "row %d (%c), %s transition: %s is neither a digit (the symbol written) "
                       "nor ---",
                       r + 1, 'A' + r, tf_nth(j), tf_show(shown, sizeof shown, c[0]));
    if (k == 1 && c[1] != 'L' && c[1] != 'R')
        return tf_fail(err, at, "Zeile %d (%c), Uebergang %s: die Bewegung ist L oder R, nicht %s",
                       "row %d (%c), %s transition: the move is L or R, not %s", r + 1, 'A' + r,
                       tf_nth(j), tf_show(shown, sizeof shown, c[1]));
    if (k == 2 && (c[2] < 'A' || c[2] > 'Z'))
        return tf_fail(err, at,
                       "Zeile %d (%c), Uebergang %s: der naechste Zustand ist ein Grossbuchstabe, "
                       "nicht %s",
                       "row %d (%c), %s transition: the next state is a capital letter, not %s",
                       r + 1, 'A' + r, tf_nth(j), tf_show(shown, sizeof shown, c[2]));
    return 1;
}

// The three characters of transition j of row r at text + at, into *cell;
// the first one that does not fit is the error.
static int tf_cell(const char *text, long at, int r, int j, TfCell *cell, TextformError *err) {
    const char *c = text + at;
    for (int k = 0; k < 3; k++)
        if (!tf_char(c, k, at + k, r, j, err)) return 0;
    cell->at = at;
    cell->defined = c[0] != '-';
    cell->write = c[0] - '0';
    cell->move = c[1];
    cell->next = c[2] - 'A';
    return 1;
}

// Row r from text + *at up to its '_' or the end; symbols is the length of
// the first row, or 0 while row r is the first.
static int tf_row(const char *text, long *at, int r, int *symbols, TextformError *err) {
    int n = 0;
    for (; text[*at] != '\0' && text[*at] != '_'; *at += 3, n++) {
        if (n == TEXTFORM_MAX_SYMBOLS)
            return tf_fail(err, *at,
                           "Zeile %d (%c) hat mehr als 10 Uebergaenge: die Symbole sind die "
                           "Ziffern 0 bis 9",
                           "row %d (%c) has more than 10 transitions: the symbols are the digits "
                           "0 to 9",
                           r + 1, 'A' + r);
        if (*symbols && n == *symbols)
            return tf_fail(err, *at, "Zeile %d (%c) hat mehr Uebergaenge als Zeile 1 (A) mit %d",
                           "row %d (%c) has more transitions than row 1 (A), which has %d", r + 1,
                           'A' + r, *symbols);
        if (!tf_cell(text, *at, r, n, &tf_cells[r][n], err)) return 0;
    }
    if (n == 0)
        return tf_fail(err, *at, "Zeile %d (%c) ist leer", "row %d (%c) is empty", r + 1, 'A' + r);
    if (*symbols && n < *symbols)
        return tf_fail(err, *at, "Zeile %d (%c) hat %d %s, Zeile 1 (A) hat %d",
                       "row %d (%c) has %d %s, row 1 (A) has %d", r + 1, 'A' + r, n,
                       options.opt_german ? (n == 1 ? "Uebergang" : "Uebergaenge")
                                          : (n == 1 ? "transition" : "transitions"),
                       *symbols);
    *symbols = n;
    return 1;
}

// Every written digit must be one of the machine's symbols.
static int tf_check_writes(int states, int symbols, TextformError *err) {
    for (int r = 0; r < states; r++)
        for (int j = 0; j < symbols; j++) {
            const TfCell *c = &tf_cells[r][j];
            if (c->defined && c->write >= symbols)
                return tf_fail(err, c->at,
                               "Zeile %d (%c), Uebergang %s schreibt %d, die Symbole des Automaten "
                               "sind aber 0 bis %d",
                               "row %d (%c), %s transition writes %d, but the machine's symbols "
                               "are 0 to %d",
                               r + 1, 'A' + r, tf_nth(j), c->write, symbols - 1);
        }
    return 1;
}

// The rule of one transition, through current as the loader fills it.
static int tf_insert(int r, int j, const TfCell *c, int states, int undefined) {
    if (!c->defined && undefined == TEXTFORM_EMPTY) return 1;
    current.state = r;
    current.symbol = textform_symbol(j);
    if (c->defined) {
        current.next_state = c->next < states ? c->next : STATE_FINAL;
        current.write_symbol = textform_symbol(c->write);
        current.move = c->move;
    } else { // the halting step the community counts
        current.next_state = STATE_FINAL;
        current.write_symbol = textform_symbol(1);
        current.move = 'R';
    }
    return rule_insert(current);
}

// The whole text into tf_cells.
static int tf_parse(const char *text, TextformShape *shape, TextformError *err) {
    long at = 0;
    int states = 0, symbols = 0;
    for (;;) {
        if (states == TEXTFORM_MAX_STATES)
            return tf_fail(err, at - 1,
                           "mehr als 26 Zeilen: die Zustaende sind die Buchstaben A bis Z",
                           "more than 26 rows: the states are the letters A to Z");
        if (!tf_row(text, &at, states, &symbols, err)) return 0;
        states++;
        if (text[at] == '\0') break;
        at++; // the '_'
    }
    shape->states = states;
    shape->symbols = symbols;
    if (symbols > tf_byte_count)
        return tf_fail(err, -1, "%d Symbole, aber nur %d Bytes fuer sie",
                       "%d symbols, but only %d bytes for them", symbols, tf_byte_count);
    return tf_check_writes(states, symbols, err);
}

int textform_read(const char *text, int undefined, TextformShape *shape, TextformError *err) {
    if (!tf_parse(text, shape, err)) return 0;
    for (int r = 0; r < shape->states; r++)
        for (int j = 0; j < shape->symbols; j++)
            if (!tf_insert(r, j, &tf_cells[r][j], shape->states, undefined))
                return tf_fail(err, -1, "kein Speicher fuer die Regeln", "no memory for the rules");
    return 1;
}

// --- the function file of a text ---

static void tf_append(std::string *out, const char *format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    *out += buf;
}

static const char *tf_tr(const char *german, const char *english) {
    return options.opt_german ? german : english;
}

// The header comment: the text, the letters of the states, the halting
// letters the text uses, the symbols, and what --- became.
static void tf_header(const char *text, const TextformShape *shape, int undefined,
                      std::string *out) {
    tf_append(out, "{ %s\n", text);
    *out += tf_tr("  aus der einzeiligen Textform, von dorvex-convert.\n  Zustaende:",
                  "  from the one-line text form, by dorvex-convert.\n  States:");
    for (int r = 0; r < shape->states; r++) tf_append(out, "%s %c = %d", r ? "," : "", 'A' + r, r);
    std::string halts;
    for (int r = 0; r < shape->states; r++)
        for (int j = 0; j < shape->symbols; j++) {
            const TfCell *c = &tf_cells[r][j];
            char letter = (char)('A' + c->next);
            if (c->defined && c->next >= shape->states && halts.find(letter) == std::string::npos)
                halts += letter;
        }
    if (halts.empty())
        *out += tf_tr(".\n  Kein Uebergang haelt an.\n", ".\n  No transition halts.\n");
    else
        tf_append(out,
                  tf_tr(".\n  %s haelt an: der Endezustand -1.\n",
                        ".\n  %s halts: the final state -1.\n"),
                  halts.c_str());
    *out += tf_tr("  Symbole: 0 = '*' (das Leerzeichen)", "  Symbols: 0 = '*' (the blank)");
    for (int j = 1; j < shape->symbols; j++) tf_append(out, ", %d = '%c'", j, textform_symbol(j));
    *out += ".\n";
    if (strstr(text, "---"))
        *out += undefined == TEXTFORM_EMPTY
                    ? tf_tr("  --- (undefiniert) hat keine Regel: der Lauf endet dort in der "
                            "leeren Menge.\n",
                            "  --- (undefined) has no rule: the run ends there in the empty "
                            "set.\n")
                    : tf_tr("  --- (undefiniert) haelt an: schreibt 1, geht nach rechts und in "
                            "den Endezustand -1.\n",
                            "  --- (undefined) halts: it writes 1, moves right and enters the "
                            "final state -1.\n");
    *out += "}\n\n";
}

int textform_file(const char *text, int undefined, std::string *out, TextformError *err) {
    TextformShape shape;
    if (!tf_parse(text, &shape, err)) return 0;
    out->clear();
    tf_header(text, &shape, undefined, out);
    for (int r = 0; r < shape.states; r++)
        for (int j = 0; j < shape.symbols; j++) {
            const TfCell *c = &tf_cells[r][j];
            if (!c->defined && undefined == TEXTFORM_EMPTY) {
                tf_append(out, "%-25s { %c%d: --- %s }\n", "", 'A' + r, j,
                          tf_tr("keine Regel", "no rule"));
                continue;
            }
            int next = !c->defined || c->next >= shape.states ? STATE_FINAL : c->next;
            char element[64], read[8], write[8];
            snprintf(element, sizeof element, "(%d, %s) -> (%d, %s, %c)", r,
                     tf_spelling(read, textform_symbol(j)), next,
                     tf_spelling(write, textform_symbol(c->defined ? c->write : 1)),
                     c->defined ? c->move : 'R');
            tf_append(out, "%-25s { %c%d: %.3s%s }\n", element, 'A' + r, j, text + c->at,
                      c->defined ? "" : tf_tr(" haelt an", " halts"));
        }
    return 1;
}

int textform_missed(const char *arg, TextformError *err) {
    struct stat st;
    for (const char *p = arg; *p; p++) // the form's characters, in either case
        if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') ||
              *p == '-' || *p == '_'))
            return 0;
    if (!*arg || stat(arg, &st) == 0 || errno != ENOENT) return 0;
    TextformShape shape;
    TextformError why;
    if (tf_parse(arg, &shape, &why)) return 0; // a machine after all
    std::string text = std::string(tf_tr("weder eine Datei noch ein Automat in der Textform",
                                         "neither a file nor a machine in the text form")) +
                       ": " + why.text;
    snprintf(err->text, sizeof err->text, "%s", text.c_str());
    err->at = why.at;
    return 1;
}

void textform_print_error(FILE *out, const char *program, const char *text,
                          const TextformError *err) {
    int indent = fprintf(out, "%s: ", program);
    fprintf(out, "%s: %s\n", text, err->text);
    if (err->at < 0) return;
    fprintf(out, "%*s%s\n%*s^\n", indent, "", text, indent + (int)err->at, "");
}

// --- the rule list back in the text form ---

// The number of a symbol in the form (the blank 0, the digits 1 to 9), or -1.
static int tf_symbol_number(char c) {
    for (int i = 0; i < tf_byte_count; i++)
        if (tf_bytes[i] == c) return i;
    return -1;
}

char textform_state_letter(const char *text, int32_t state) {
    TextformShape shape;
    TextformError err;
    if (!tf_parse(text, &shape, &err) || state < -1 || state >= shape.states) return 0;
    if (state >= 0) return (char)('A' + state);
    char halt = 0;
    for (int r = 0; r < shape.states; r++)
        for (int j = 0; j < shape.symbols; j++) {
            const TfCell *c = &tf_cells[r][j];
            if (c->defined && c->next < shape.states) continue;
            char letter = c->defined ? (char)('A' + c->next) : '-'; // --- halts with no letter
            if (halt && letter != halt) return 0;
            halt = letter;
        }
    return halt == '-' ? 0 : halt;
}

int textform_digit(char symbol) { return tf_symbol_number(symbol); }

int textform_set_symbols(const char *list, TextformError *err) {
    int n = (int)strlen(list);
    if (n < 1 || n > TEXTFORM_MAX_SYMBOLS)
        return tf_fail(err, -1, "1 bis 10 Symbole, nicht %d", "1 to 10 symbols, not %d", n);
    if (list[0] != BLANK_SYMBOL)
        return tf_fail(err, 0, "das Symbol 0 ist das Leerzeichen '*'", "symbol 0 is the blank '*'");
    for (int i = 1; i < n; i++)
        if (strchr(list + i + 1, list[i]))
            return tf_fail(err, i, "'%c' steht zweimal in der Liste", "'%c' is twice in the list",
                           list[i]);
    memcpy(tf_bytes, list, (size_t)n);
    tf_byte_count = n;
    return 1;
}

// One element's rule into tf_cells; 0 with the error when it has no text form.
static int tf_take(const Transition *t, long element, int *states, int *symbols, int *halts,
                   TextformError *err) {
    char shown[8];
    int sym = tf_symbol_number(t->symbol), write = tf_symbol_number(t->write_symbol);
    if (t->state < 0 || t->state >= TEXTFORM_MAX_STATES)
        return tf_fail(err, -1, "Element %ld: der Zustand %d ist keiner von 0 … 25",
                       "element %ld: state %d is not one of 0 … 25", element, (int)t->state);
    if (sym < 0)
        return tf_fail(
            err, -1, "Element %ld: das Symbol %s hat keine Textform: die Symbole sind * und 1 … 9",
            "element %ld: symbol %s has no text form: the symbols are * and 1 … 9", element,
            tf_show(shown, sizeof shown, t->symbol));
    if (write < 0)
        return tf_fail(err, -1,
                       "Element %ld: das geschriebene Symbol %s hat keine Textform: die Symbole "
                       "sind * und 1 … 9",
                       "element %ld: written symbol %s has no text form: the symbols are * and "
                       "1 … 9",
                       element, tf_show(shown, sizeof shown, t->write_symbol));
    if (t->move != 'L' && t->move != 'R')
        return tf_fail(err, -1, "Element %ld: die Bewegung %c hat keine Textform",
                       "element %ld: move %c has no text form", element, t->move);
    int next = t->next_state;
    if (next < -4 || next >= TEXTFORM_MAX_STATES)
        return tf_fail(err, -1, "Element %ld: der naechste Zustand %d ist keiner von 0 … 25",
                       "element %ld: next state %d is not one of 0 … 25", element, next);
    if (next == STATE_TAPE_LIMIT || next == STATE_OUT_OF_MEMORY)
        return tf_fail(err, -1, "Element %ld: der naechste Zustand %d hat keine Textform",
                       "element %ld: next state %d has no text form", element, next);
    TfCell *c = &tf_cells[t->state][sym];
    c->defined = next != STATE_EMPTY_SET; // -2 ends the run as a missing rule would
    c->write = write;
    c->move = t->move;
    c->next = next;
    c->at = element;
    *halts |= next == STATE_FINAL;
    if (t->state >= *states) *states = t->state + 1;
    if (next >= *states) *states = next + 1;
    if (sym >= *symbols) *symbols = sym + 1;
    if (write >= *symbols) *symbols = write + 1;
    return 1;
}

int textform_write(char halt, std::string *out, TextformError *err) {
    memset(tf_cells, 0, sizeof tf_cells);
    const Transition *last = rule_list;
    while (last && last->next) last = last->next;
    if (!last) { // the machine of one state that has no rule for the blank
        *out = "---";
        return 1;
    }
    int states = 0, symbols = 0, halts = 0;
    long element = 1;
    for (const Transition *t = last; t; t = t->prev, element++) // in the file's order
        if (!tf_take(t, element, &states, &symbols, &halts, err)) return 0;
    if (halts && halt - 'A' < states)
        return tf_fail(err, -1,
                       "der Buchstabe %c fuer das Anhalten ist ein Zustand des Automaten (A bis "
                       "%c)",
                       "the halting letter %c is a state of the machine (A to %c)", halt,
                       'A' + states - 1);
    out->clear();
    for (int r = 0; r < states; r++) {
        if (r) *out += '_';
        for (int j = 0; j < symbols; j++) {
            const TfCell *c = &tf_cells[r][j];
            if (!c->defined) {
                *out += "---";
                continue;
            }
            *out += (char)('0' + c->write);
            *out += c->move;
            *out += c->next == STATE_FINAL ? halt : (char)('A' + c->next);
        }
    }
    return 1;
}
