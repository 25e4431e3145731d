// The space-time diagram of dorvex-stats: a record of the first steps of a
// run, and the picture it gives (row 0 the tape at the start, row i the tape
// after step i, one pixel per cell), written with libpng.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <unistd.h>

#include "machine/machine.h"
#include "rules/rules.h"
#include "stats/stats.h"
#include "tape/tape.h"

// What a step did: the symbol it wrote (under the head it started on) and
// where the head went from there (-1, 0 or 1).
struct StatsStep {
    char symbol;
    signed char move;
};

struct StatsDiagram {
    StatsStep *steps; // the recorded steps, the first one first
    uint64_t cap, len;
    char *start;                 // the first cells of the tape before the first step
    int64_t start_len;           // cells kept in start
    int64_t start_room;          // the size of start
    int64_t head;                // the head after the last recorded step
    int64_t min_head, max_head;  // the cells the head stood on in the rows
    int64_t leftmost, rightmost; // the tape after the last recorded step
};

static StatsDiagram diagram;

// Palette indices: the blank, the head, then the other symbols' colours.
enum { COLOUR_BLANK, COLOUR_HEAD, COLOUR_FIRST_SYMBOL };

static const png_color diagram_palette[] = {
    {255, 255, 255}, // the blank
    {230, 0, 0},     // the cell under the head
    {0, 0, 0},       {0, 80, 220},    {0, 150, 50},    {255, 150, 0}, {140, 60, 180}, {0, 180, 200},
    {140, 90, 40},   {140, 140, 140}, {240, 120, 200}, {150, 150, 0}, {0, 0, 120},    {0, 110, 110},
};
enum { PALETTE_SIZE = sizeof diagram_palette / sizeof diagram_palette[0] };

static void diagram_no_memory(void) {
    stats_error("kein Speicher fuer das Diagramm", "no memory for the diagram", nullptr, nullptr);
}

int stats_diagram_open(uint64_t steps) {
    // The head moves one cell a step at most: a picture cut down to the
    // cells it visits never needs a cell of the tape file beyond cell steps.
    int64_t room = (int64_t)steps + 1;
    if (room < STATS_DIAGRAM_MAX_WIDTH) room = STATS_DIAGRAM_MAX_WIDTH;
    diagram = StatsDiagram{};
    diagram.steps = (StatsStep *)malloc((steps + 1) * sizeof(StatsStep));
    diagram.start = (char *)malloc((size_t)room);
    if (!diagram.steps || !diagram.start) {
        stats_diagram_close();
        diagram_no_memory();
        return 0;
    }
    diagram.cap = steps;
    diagram.start_room = room;
    return 1;
}

void stats_diagram_start(const RunStats *st) {
    diagram.head = diagram.min_head = diagram.max_head = st->head;
    diagram.leftmost = st->leftmost;
    diagram.rightmost = st->rightmost;
    diagram.start_len = 0;
    for (const StackNode *n = tape_first_cell();
         n != tape_cells_end() && diagram.start_len < diagram.start_room; n = n->next)
        diagram.start[diagram.start_len++] = n->symbol;
}

void stats_diagram_step(const RunStats *st) {
    if (st->steps != diagram.len + 1 || diagram.len >= diagram.cap) return;
    StatsStep *s = &diagram.steps[diagram.len++];
    s->symbol = st->write_symbol;
    s->move = (signed char)(st->head - diagram.head);
    diagram.head = st->head;
    diagram.leftmost = st->leftmost;
    diagram.rightmost = st->rightmost;
    if (st->head < st->leftmost || st->head > st->rightmost) return; // off the tape
    if (st->head < diagram.min_head) diagram.min_head = st->head;
    if (st->head > diagram.max_head) diagram.max_head = st->head;
}

int stats_diagram_layout(StatsPicture *pic) {
    pic->rows = diagram.len + 1;
    pic->leftmost = diagram.leftmost;
    pic->rightmost = diagram.rightmost;
    if (pic->rightmost < pic->leftmost) return 0;
    pic->cut = pic->rightmost - pic->leftmost + 1 > STATS_DIAGRAM_MAX_WIDTH;
    pic->first = pic->cut ? diagram.min_head : pic->leftmost;
    pic->last = pic->cut ? diagram.max_head : pic->rightmost;
    return 1;
}

// The palette index of a symbol: the symbols take the colours in the order
// in which they first appear in the picture.
static unsigned char diagram_colour(signed char *colour, int *used, char symbol) {
    signed char *c = &colour[(unsigned char)symbol];
    if (*c < 0) {
        *c = (signed char)(COLOUR_FIRST_SYMBOL + *used % (PALETTE_SIZE - COLOUR_FIRST_SYMBOL));
        ++*used;
    }
    return (unsigned char)*c;
}

// The rows, top to bottom; cells holds the tape's symbols in the columns, pix
// one row of palette indices.
static void diagram_rows(png_structp png, png_infop info, const StatsPicture *pic, char *cells,
                         unsigned char *pix) {
    const int64_t first = pic->first, width = pic->last - pic->first + 1;
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)pic->rows, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, diagram_palette, PALETTE_SIZE);
    png_write_info(png, info);
    png_set_packing(png);

    signed char colour[256];
    memset(colour, -1, sizeof colour);
    colour[(unsigned char)BLANK_SYMBOL] = COLOUR_BLANK;
    int used = 0;
    for (int64_t i = 0; i < width; i++) {
        int64_t cell = first + i;
        cells[i] = cell >= 0 && cell < diagram.start_len ? diagram.start[cell] : BLANK_SYMBOL;
    }
    int64_t head = 0;
    for (uint64_t row = 0;; row++) {
        for (int64_t i = 0; i < width; i++) pix[i] = diagram_colour(colour, &used, cells[i]);
        int on_picture = head >= first && head - first < width;
        if (on_picture) pix[head - first] = COLOUR_HEAD;
        png_write_row(png, pix);
        if (row == diagram.len) break;
        if (on_picture) cells[head - first] = diagram.steps[row].symbol;
        head += diagram.steps[row].move;
    }
    png_write_end(png, info);
}

// libpng reports its errors through a jump back here; nothing in this frame
// changes after the setjmp.
static int diagram_png(FILE *f, const StatsPicture *pic, char *cells, unsigned char *pix) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, f);
    diagram_rows(png, info, pic, cells, pix);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int stats_diagram_write(const char *path, const StatsPicture *pic) {
    size_t width = (size_t)(pic->last - pic->first + 1);
    char *cells = (char *)malloc(width);
    unsigned char *pix = (unsigned char *)malloc(width);
    FILE *f = cells && pix ? fopen(path, "wb") : nullptr;
    int err = errno;
    int ok = f && diagram_png(f, pic, cells, pix);
    if (f && fclose(f) != 0 && ok) {
        err = errno;
        ok = 0;
    }
    free(cells);
    free(pix);
    if (ok) return 1;
    if (f) unlink(path); // a picture cut short is no picture
    if (!cells || !pix)
        diagram_no_memory();
    else
        stats_error("kann das Diagramm nicht schreiben", "can not write the diagram", path,
                    f ? nullptr : strerror(err));
    return 0;
}

void stats_diagram_close(void) {
    free(diagram.steps);
    free(diagram.start);
    diagram = StatsDiagram{};
}
