// The scanner of the state-transition function file: one item (comment or
// element) at a time, as the loader and dorvex-check both read it, with the
// byte offset where each piece stands and, for an element that does not fit
// the pattern, where and why it failed.
#ifndef DORVEX_SCAN_H
#define DORVEX_SCAN_H

#include <cstdint>
#include <cstdio>

#include "rules/rules.h"

// What one call of scan_next found.
enum ScanEvent {
    SCAN_END,     // the input is read to its end: the file loads
    SCAN_ELEMENT, // a well-formed element, converted into the target record
    SCAN_COMMENT, // a comment
    SCAN_LONE,    // a lone opening character at the end, ignored
    SCAN_ERROR,   // an element that does not fit (or a read error): the load fails
};

// The pieces of an element in the order they stand; the first eight are those
// whose offsets at[] records.
enum ScanPiece {
    SCAN_OPEN,          // the opening character
    SCAN_STATE,         // the state
    SCAN_SYMBOL,        // the read symbol's character
    SCAN_SYMBOL_NUMBER, // ... and its number
    SCAN_NEXT_STATE,    // the next state
    SCAN_WRITE,         // the written symbol's character
    SCAN_WRITE_NUMBER,  // ... and its number
    SCAN_MOVE,          // the move letter
    SCAN_AT_PIECES,
    // the literals
    SCAN_COMMA_STATE = SCAN_AT_PIECES, // ',' after the state
    SCAN_RPAREN,                       // ')' after the read symbol
    SCAN_DASH,                         // '-'
    SCAN_GT,                           // '>'
    SCAN_LPAREN,                       // '('
    SCAN_COMMA_NEXT,                   // ',' after the next state
    SCAN_COMMA_WRITE,                  // ',' after the written symbol
    SCAN_CLOSE,                        // the closing ')', whose absence is no error
};

// Why an element failed.
enum ScanFault {
    SCAN_MISMATCH,   // a character that does not fit the piece
    SCAN_NO_DIGIT,   // a sign without a digit after it
    SCAN_OVERFLOW,   // a number beyond 32 bits
    SCAN_BAD_MOVE,   // a move letter other than L, R and N
    SCAN_INPUT_END,  // the input ends inside the element
    SCAN_READ_ERROR, // the stream could not be read
};

enum { SCAN_CHUNK = 1 << 16 }; // the buffer a stream is read through

struct Scanner {
    // The input: the unread bytes are p..end of buf, whose first byte is at
    // offset base; f, if set, refills buf from its chunk; more, if set, is a
    // source of the program's own: it sets p, end, buf and base to the next
    // bytes and returns 1, or sets at_end or read_error and returns 0.
    const unsigned char *p, *end, *buf;
    int64_t base;
    FILE *f;
    int (*more)(Scanner *s);
    unsigned char *chunk;
    int at_end;     // a read met the end of the input (the end-of-file indicator)
    int read_error; // a read failed

    Transition *t;   // receives the conversions of each element
    char item;       // the item character, kept when a read meets the end
    int done;        // elements delivered so far
    int element;     // the number of the element of the last event
    int64_t item_at; // offset of the item character of the last event

    // SCAN_ELEMENT: the two symbol numbers, where the pieces begin, and
    // whether the closing ')' was there.
    int32_t read_number, write_number;
    int64_t at[SCAN_AT_PIECES];
    int closed;

    // SCAN_COMMENT: the first '{' inside it and its '}', or -1 for none.
    int64_t inner_at, close_at;

    // SCAN_ERROR: the piece at fault, why, the offset of the character at
    // fault (the end of the input for SCAN_INPUT_END) and that character.
    int fail_piece, fault;
    int64_t fail_at;
    int fail_char;
    int64_t number_end; // SCAN_OVERFLOW: the number is fail_at..number_end

    // Within one element: conversions made, and whether a directive stopped.
    int count, stopped;
};

// White space as the scanner skips it: isspace in the C locale.
static inline int scan_is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Read the stream f through chunk (SCAN_CHUNK bytes), or the size bytes of
// data from offset from on; the conversions go into t.
void scan_open_stream(Scanner *s, FILE *f, unsigned char *chunk, Transition *t);
void scan_open_memory(Scanner *s, const unsigned char *data, int64_t size, int64_t from,
                      Transition *t);
// Read what more gives, through chunk.
void scan_open_source(Scanner *s, int (*more)(Scanner *s), unsigned char *chunk, Transition *t);

// The next item. After SCAN_END or SCAN_ERROR nothing more is read.
int scan_next(Scanner *s);

#endif
