// The reading follows, directive by directive, what the C library's fscanf
// does with the patterns " %c " (an item character) and
// " %d , %c%d ) - > ( %d , %c%d , %c )" (the rest of an element), including
// when the stream's end-of-file indicator gets set; it only adds a range check
// on the numbers, which fscanf leaves undefined, and it is much faster.
#include "loader.h"

#include <cstdint>
#include <cstdio>

#include "../driver/console.h"
#include "../driver/options.h"
#include "rules.h"

// The stream with one character of look-ahead of our own: fscanf pushes back
// the character that ends a directive, and keeping it here saves the locked
// ungetc. A held character is never EOF, so the stream's end-of-file
// indicator is set exactly when fscanf would set it: when a read meets the
// end of the input.
struct Reader {
    FILE *f;
    int held; // the pushed-back character, or NO_CHAR
};

enum { NO_CHAR = -2 };

static inline int rd_get(Reader *r) {
    int c = r->held;
    if (c == NO_CHAR) return getc_unlocked(r->f);
    r->held = NO_CHAR;
    return c;
}

static inline void rd_unget(Reader *r, int c) {
    if (c != EOF) r->held = c;
}

static inline int ld_is_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r'); // isspace in the C locale
}

static inline int ld_is_digit(int c) { return c >= '0' && c <= '9'; }

// Skip white space; the character after it stays unread. Returns it, or EOF.
static inline int ld_skip_space(Reader *r) {
    int c;
    do c = rd_get(r);
    while (ld_is_space(c));
    rd_unget(r, c);
    return c;
}

// " %c ": 1 with the character, or -1 if the input ends before one.
static int ld_read_item(Reader *r, char *item) {
    if (ld_skip_space(r) == EOF) return -1;
    *item = (char)rd_get(r);
    ld_skip_space(r);
    return 1;
}

// One scan of the element pattern, directive by directive.
struct Scan {
    Reader *r;
    int count;      // conversions made
    int stopped;    // a directive failed: nothing more is read
    int input_fail; // ... because the input ended (or a read failed)
    int overflow;   // a number beyond 32 bits
};

static void sc_input_end(Scan *s) { s->stopped = s->input_fail = 1; }

// A blank and then a literal character.
static void sc_literal(Scan *s, char lit) {
    if (s->stopped) return;
    int c = ld_skip_space(s->r);
    if (c == EOF) return sc_input_end(s);
    if (c == (unsigned char)lit)
        rd_get(s->r);
    else
        s->stopped = 1; // the character stays unread
}

// %c, after a blank: the next non-white character.
static void sc_char(Scan *s, char *out) {
    if (s->stopped) return;
    if (ld_skip_space(s->r) == EOF) return sc_input_end(s);
    *out = (char)rd_get(s->r);
    s->count++;
}

// %d: white space, an optional sign, at least one digit.
static void sc_int(Scan *s, int32_t *out) {
    if (s->stopped) return;
    if (ld_skip_space(s->r) == EOF) return sc_input_end(s);
    int c = rd_get(s->r);
    int negative = 0;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = rd_get(s->r);
    }
    if (!ld_is_digit(c)) { // the sign is lost; a mismatch, even at the end
        rd_unget(s->r, c);
        s->stopped = 1;
        return;
    }
    int64_t value = 0;
    while (ld_is_digit(c)) {
        if (value <= INT64_C(1) << 32) value = value * 10 + (c - '0'); // stays out of range
        c = rd_get(s->r);
    }
    rd_unget(s->r, c);
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) {
        s->overflow = s->stopped = 1;
        return;
    }
    *out = (int32_t)value;
    s->count++;
}

// The rest of an element: the number of conversions, or -1 if the input
// ended before the first one.
static int ld_read_element(Reader *r, int32_t *read_number, int32_t *write_number, int *overflow) {
    Scan s = {r, 0, 0, 0, 0};
    sc_int(&s, &current.state);
    sc_literal(&s, ',');
    sc_char(&s, &current.symbol);
    sc_int(&s, read_number);
    sc_literal(&s, ')');
    sc_literal(&s, '-');
    sc_literal(&s, '>');
    sc_literal(&s, '(');
    sc_int(&s, &current.next_state);
    sc_literal(&s, ',');
    sc_char(&s, &current.write_symbol);
    sc_int(&s, write_number);
    sc_literal(&s, ',');
    sc_char(&s, &current.move);
    sc_literal(&s, ')');
    *overflow = s.overflow;
    return s.input_fail && s.count == 0 ? -1 : s.count;
}

static int ld_valid_move(char move) { return move == 'L' || move == 'R' || move == 'N'; }

static void ld_element_line(int element) {
    if (options.opt_german)
        printf("Der Fehler trat beim %d. Element auf\n", element);
    else
        printf("The error occured at the %d. element\n", element);
}

static int ld_format_error(FILE *f, int element) {
    print_msg("\nFEHLER - Falsches Format oder Lesefehler in Zustandsuebergangsfunktions-Datei\n",
              "\nERROR - wrong format or read error in state-transition function file\n");
    ld_element_line(element);
    fclose(f);
    return 0;
}

static int ld_insert_error(FILE *f, int element) {
    print_msg("\nFEHLER - Kann neues Listenelement nicht einfuegen : Speicherproblem\n",
              "\nERROR - can not insert new list element : memory problem\n");
    ld_element_line(element);
    fclose(f);
    return 0;
}

int load_function(const char *path) {
    print_msg("Lade Zustandsuebergangsfunktion", "Loading state-transition function");
    FILE *f = fopen(path, "rt");
    if (!f) {
        print_msg("\nFEHLER - Kann Zustandsuebergangsfunktions-Datei nicht oeffnen\n",
                  "\nERROR - can not open state-transition function\n");
        return 0;
    }
    Reader r = {f, NO_CHAR};
    int element = 1;
    char item = '{'; // a file with nothing but white space reads as a comment
    while (!feof(f)) {
        // A read error never sets the end-of-file indicator (a directory
        // does this): end here instead of looping for ever.
        if (ferror(f)) return ld_format_error(f, element);
        if (ld_read_item(&r, &item) < 0 && item == '{') continue;
        if (item == '{') {
            char c;
            while (ld_read_item(&r, &c) > 0 && c != '}') {}
            continue;
        }
        int32_t read_number = 0, write_number = 0;
        int overflow = 0;
        int got = ld_read_element(&r, &read_number, &write_number, &overflow);
        if (got < 0) {
            if (ld_valid_move(current.move)) continue; // the last element was complete
            return ld_format_error(f, element);
        }
        if (overflow || got < 7 || !ld_valid_move(current.move)) return ld_format_error(f, element);
        if (current.symbol == '#') current.symbol = (char)((uint32_t)read_number & 0xFF);
        if (current.write_symbol == '#')
            current.write_symbol = (char)((uint32_t)write_number & 0xFF);
        if (!rule_insert(current)) return ld_insert_error(f, element);
        element++;
    }
    fclose(f);
    puts("...OK");
    return 1;
}
