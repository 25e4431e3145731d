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

static int ld_is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int ld_is_digit(int c) { return c >= '0' && c <= '9'; }

// Skip white space; the character after it stays unread. Returns it, or EOF.
static int ld_skip_space(FILE *f) {
    int c;
    do c = getc_unlocked(f);
    while (ld_is_space(c));
    if (c != EOF) ungetc(c, f);
    return c;
}

// " %c ": 1 with the character, or -1 if the input ends before one.
static int ld_read_item(FILE *f, char *item) {
    if (ld_skip_space(f) == EOF) return -1;
    *item = (char)getc_unlocked(f);
    ld_skip_space(f);
    return 1;
}

// One scan of the element pattern, directive by directive.
struct Scan {
    FILE *f;
    int count;      // conversions made
    int stopped;    // a directive failed: nothing more is read
    int input_fail; // ... because the input ended (or a read failed)
    int overflow;   // a number beyond 32 bits
};

static void sc_input_end(Scan *s) { s->stopped = s->input_fail = 1; }

// A blank and then a literal character.
static void sc_literal(Scan *s, char lit) {
    if (s->stopped) return;
    if (ld_skip_space(s->f) == EOF) return sc_input_end(s);
    int c = getc_unlocked(s->f);
    if (c != (unsigned char)lit) {
        ungetc(c, s->f);
        s->stopped = 1;
    }
}

// %c, after a blank: the next non-white character.
static void sc_char(Scan *s, char *out) {
    if (s->stopped) return;
    if (ld_skip_space(s->f) == EOF) return sc_input_end(s);
    *out = (char)getc_unlocked(s->f);
    s->count++;
}

// %d: white space, an optional sign, at least one digit.
static void sc_int(Scan *s, int32_t *out) {
    if (s->stopped) return;
    if (ld_skip_space(s->f) == EOF) return sc_input_end(s);
    int c = getc_unlocked(s->f);
    int negative = 0;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = getc_unlocked(s->f);
    }
    if (!ld_is_digit(c)) { // a sign alone is a mismatch, even at the end
        if (c != EOF) ungetc(c, s->f);
        s->stopped = 1;
        return;
    }
    int64_t value = 0;
    while (ld_is_digit(c)) {
        if (value <= INT64_C(1) << 32) value = value * 10 + (c - '0');
        c = getc_unlocked(s->f);
    }
    if (c != EOF) ungetc(c, s->f);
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
static int ld_read_element(FILE *f, int32_t *read_number, int32_t *write_number, int *overflow) {
    Scan s = {f, 0, 0, 0, 0};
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
    int element = 1;
    char item = '{'; // a file with nothing but white space reads as a comment
    while (!feof(f)) {
        // A read error never sets the end-of-file indicator (a directory
        // does this): end here instead of looping for ever.
        if (ferror(f)) return ld_format_error(f, element);
        if (ld_read_item(f, &item) < 0 && item == '{') continue;
        if (item == '{') {
            char c;
            while (ld_read_item(f, &c) > 0 && c != '}') {}
            continue;
        }
        int32_t read_number = 0, write_number = 0;
        int overflow = 0;
        int got = ld_read_element(f, &read_number, &write_number, &overflow);
        if (got < 0) {
            if (ld_valid_move(current.move)) continue; // the last element was complete
            return ld_format_error(f, element);
        }
        if (overflow || got < 7 || !ld_valid_move(current.move))
            return ld_format_error(f, element);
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
