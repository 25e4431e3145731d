// The reading follows, directive by directive, what the C library's fscanf
// does with the patterns " %c " (an item character) and
// " %d , %c%d ) - > ( %d , %c%d , %c )" (the rest of an element), including
// when the stream's end-of-file indicator gets set; it only adds a range check
// on the numbers, which fscanf leaves undefined, and it is much faster.
// Positions are byte offsets, counted only where a piece begins.
#include "rules/scan.h"

#include <cerrno>
#include <unistd.h>

// The offset of the next unread byte.
static inline int64_t sc_pos(const Scanner *s) { return s->base + (s->p - s->buf); }

// The next chunk of the stream, or EOF. The end of the input, once met,
// stays; a read error does not, as with the C library's streams.
static int sc_refill(Scanner *s) {
    if (s->more && !s->at_end) return s->more(s) ? *s->p++ : EOF;
    if (!s->f || s->at_end) {
        s->at_end = 1;
        return EOF;
    }
    s->base += s->end - s->buf;
    // What has arrived, not a full chunk: from a FIFO or a terminal the
    // bytes are scanned as they come, and the first error ends the load at
    // once, whether the writer has finished or not.
    ssize_t n;
    do n = read(fileno(s->f), s->chunk, SCAN_CHUNK);
    while (n < 0 && errno == EINTR);
    s->p = s->buf = s->chunk;
    s->end = s->chunk + (n > 0 ? n : 0);
    if (n <= 0) {
        if (n < 0)
            s->read_error = 1;
        else
            s->at_end = 1;
        return EOF;
    }
    return *s->p++;
}

static inline int sc_get(Scanner *s) { return s->p < s->end ? *s->p++ : sc_refill(s); }

// fscanf pushes back the character that ends a directive; it is always the
// one just read, so stepping back is enough.
static inline void sc_unget(Scanner *s, int c) {
    if (c != EOF) s->p--;
}

static inline int sc_is_digit(int c) { return c >= '0' && c <= '9'; }

// Skip white space; the character after it stays unread. Returns it, or EOF.
static inline int sc_skip_space(Scanner *s) {
    int c;
    do c = sc_get(s);
    while (scan_is_space(c));
    sc_unget(s, c);
    return c;
}

// " %c ": 1 with the character and its offset, or -1 if the input ends
// before one.
static int sc_read_item(Scanner *s, char *item, int64_t *at) {
    if (sc_skip_space(s) == EOF) return -1;
    *at = sc_pos(s);
    *item = (char)sc_get(s);
    sc_skip_space(s);
    return 1;
}

// The first directive that does not match stops the element.
static void sc_stop(Scanner *s, int piece, int fault, int c) {
    s->stopped = 1;
    s->fail_piece = piece;
    s->fault = fault;
    s->fail_at = sc_pos(s);
    s->fail_char = c;
}

static void sc_input_end(Scanner *s, int piece) { sc_stop(s, piece, SCAN_INPUT_END, EOF); }

// A blank and then a literal character.
static inline void sc_literal(Scanner *s, int piece, char lit) {
    if (s->stopped) return;
    int c = sc_skip_space(s);
    if (c == EOF) return sc_input_end(s, piece);
    if (c == (unsigned char)lit)
        s->p++; // the character skip_space left unread
    else
        sc_stop(s, piece, SCAN_MISMATCH, c); // it stays unread
}

// %c, after a blank: the next non-white character.
static inline void sc_char(Scanner *s, int piece, char *out) {
    if (s->stopped) return;
    if (sc_skip_space(s) == EOF) return sc_input_end(s, piece);
    s->at[piece] = sc_pos(s);
    *out = (char)*s->p++;
    s->count++;
}

// %d: white space, an optional sign, at least one digit.
static inline void sc_int(Scanner *s, int piece, int32_t *out) {
    if (s->stopped) return;
    if (sc_skip_space(s) == EOF) return sc_input_end(s, piece);
    int64_t at = s->at[piece] = sc_pos(s);
    int c = sc_get(s);
    int negative = 0;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = sc_get(s);
    }
    if (!sc_is_digit(c)) { // the sign is lost; a mismatch, even at the end
        sc_unget(s, c);
        return sc_stop(s, piece, at == sc_pos(s) ? SCAN_MISMATCH : SCAN_NO_DIGIT, c);
    }
    int64_t value = 0;
    while (sc_is_digit(c)) {
        if (value <= INT64_C(1) << 32) value = value * 10 + (c - '0'); // stays out of range
        c = sc_get(s);
    }
    sc_unget(s, c);
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) {
        s->number_end = sc_pos(s);
        sc_stop(s, piece, SCAN_OVERFLOW, c);
        s->fail_at = at;
        return;
    }
    *out = (int32_t)value;
    s->count++;
}

// The rest of an element: the number of conversions, or -1 if the input
// ended before the first one.
static int sc_element(Scanner *s) {
    Transition *t = s->t;
    s->count = s->stopped = 0;
    sc_int(s, SCAN_STATE, &t->state);
    sc_literal(s, SCAN_COMMA_STATE, ',');
    sc_char(s, SCAN_SYMBOL, &t->symbol);
    sc_int(s, SCAN_SYMBOL_NUMBER, &s->read_number);
    sc_literal(s, SCAN_RPAREN, ')');
    sc_literal(s, SCAN_DASH, '-');
    sc_literal(s, SCAN_GT, '>');
    sc_literal(s, SCAN_LPAREN, '(');
    sc_int(s, SCAN_NEXT_STATE, &t->next_state);
    sc_literal(s, SCAN_COMMA_NEXT, ',');
    sc_char(s, SCAN_WRITE, &t->write_symbol);
    sc_int(s, SCAN_WRITE_NUMBER, &s->write_number);
    sc_literal(s, SCAN_COMMA_WRITE, ',');
    sc_char(s, SCAN_MOVE, &t->move);
    sc_literal(s, SCAN_CLOSE, ')');
    s->closed = !s->stopped; // meaningful only with all seven conversions
    return s->fault == SCAN_INPUT_END && s->stopped && s->count == 0 ? -1 : s->count;
}

static int sc_valid_move(char move) { return move == 'L' || move == 'R' || move == 'N'; }

static void sc_init(Scanner *s, Transition *t) {
    s->base = 0;
    s->f = nullptr;
    s->more = nullptr;
    s->chunk = nullptr;
    s->at_end = s->read_error = 0;
    s->t = t;
    s->item = '{'; // a file with nothing but white space reads as a comment
    s->done = 0;
    s->element = 1;
    s->item_at = -1;
    s->fault = -1;
}

void scan_open_stream(Scanner *s, FILE *f, unsigned char *chunk, Transition *t) {
    sc_init(s, t);
    s->f = f;
    s->chunk = chunk;
    s->p = s->end = s->buf = chunk;
}

void scan_open_source(Scanner *s, int (*more)(Scanner *s), unsigned char *chunk, Transition *t) {
    sc_init(s, t);
    s->more = more;
    s->chunk = chunk;
    s->p = s->end = s->buf = chunk;
}

void scan_open_memory(Scanner *s, const unsigned char *data, int64_t size, int64_t from,
                      Transition *t) {
    sc_init(s, t);
    s->buf = data;
    s->p = data + from;
    s->end = data + size;
}

static int sc_fail(Scanner *s, int fault) {
    if (fault >= 0) s->fault = fault;
    s->element = s->done + 1;
    s->at_end = 1; // nothing more is read
    return SCAN_ERROR;
}

// A comment, its '{' read: everything up to the first '}' or the end.
static int sc_comment(Scanner *s) {
    char c;
    int64_t at;
    s->inner_at = s->close_at = -1;
    while (sc_read_item(s, &c, &at) > 0) {
        if (c == '}') {
            s->close_at = at;
            break;
        }
        if (c == '{' && s->inner_at < 0) s->inner_at = at;
    }
    return SCAN_COMMENT;
}

int scan_next(Scanner *s) {
    for (;;) {
        if (s->at_end) return SCAN_END;
        // A read error never sets the end-of-file indicator (a directory
        // does this): end here instead of looping for ever.
        if (s->read_error) return sc_fail(s, SCAN_READ_ERROR);
        int64_t at = -1;
        int got_item = sc_read_item(s, &s->item, &at);
        if (got_item < 0 && s->item == '{') continue;
        if (s->item == '{') {
            s->item_at = at;
            return sc_comment(s);
        }
        s->element = s->done + 1;
        s->item_at = s->at[SCAN_OPEN] = at;
        int got = sc_element(s);
        if (got < 0) {
            if (!sc_valid_move(s->t->move)) return sc_fail(s, -1);
            if (got_item < 0) continue; // the last element was complete
            return SCAN_LONE;
        }
        if (got < 7) return sc_fail(s, -1);
        if (!sc_valid_move(s->t->move)) {
            s->fail_piece = SCAN_MOVE;
            s->fail_at = s->at[SCAN_MOVE];
            s->fail_char = (unsigned char)s->t->move;
            return sc_fail(s, SCAN_BAD_MOVE);
        }
        if (s->t->symbol == '#') s->t->symbol = (char)((uint32_t)s->read_number & 0xFF);
        if (s->t->write_symbol == '#')
            s->t->write_symbol = (char)((uint32_t)s->write_number & 0xFF);
        s->done++;
        return SCAN_ELEMENT;
    }
}
