// The space-time diagram of dorvex-stats: a record of the first steps of a
// run, and the picture it gives (row 0 the tape at the start, each row below
// it the tape after some more steps), written with libpng into a new file
// that takes the old one's place only when it is complete. A picture has at
// most STATS_DIAGRAM_MAX_PIXELS pixels on each side: a wider tape shares
// columns (a column is blank only where all its cells are, else it shows the
// symbol most of them hold), a longer run shares rows (a row shows the last
// step of its group). --legend adds a strip below with the colour key and
// the scales, --head-state gives the head its state's colour.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include "machine/machine.h"
#include "rules/rules.h"
#include "stats/stats.h"
#include "platform/copyfile.h"
#include "rules/textform.h"
#include "tape/tape.h"

// What a step did: the symbol it wrote (under the head it started on) and
// where the head went from there (-1, 0 or 1).
struct StatsStep {
    char symbol;
    signed char move;
};

struct StatsDiagram {
    StatsStep *steps; // the recorded steps, the first one first
    uint64_t cap;     // the steps to record
    uint64_t room;    // the steps there is room for now
    uint64_t len;
    int no_memory;               // the record could not grow
    char *start;                 // the first cells of the tape before the first step
    int64_t start_len;           // cells kept in start
    int64_t head;                // the head after the last recorded step
    int64_t min_head, max_head;  // the cells the head stood on in the rows
    int64_t leftmost, rightmost; // the tape after the last recorded step
};

static StatsDiagram diagram;

int stats_picture_pause = 0;

// The palette: the blank, the symbol 1, the other symbols' colours (Kelly's
// colours of maximum contrast without their white and black, taken in order
// of first appearance, again from the first after the last), the head, then
// each of the first ones tinted with the head's colour.
enum { COLOUR_BLANK, COLOUR_ONE, COLOUR_FIRST_OTHER, COLOUR_OTHERS = 20 };
enum {
    COLOUR_HEAD = COLOUR_FIRST_OTHER + COLOUR_OTHERS,
    COLOUR_TINTS,
    PALETTE_SIZE = 2 * COLOUR_TINTS
};
// --head-state adds the states' colours after them: the picture without it
// keeps its palette.
enum { COLOUR_STATE = PALETTE_SIZE, PALETTE_WITH_STATES = COLOUR_STATE + STATS_STATE_COLOURS + 1 };

const unsigned stats_state_rgb[STATS_STATE_COLOURS + 1] = {
    0xe60000, 0x0050ff, 0x00a000, 0xff8c00, 0xa000c0, 0x00b4c8, 0x8c5a00, 0xff50b4, 0x606060};

// The palette index of a state's colour: the final state (and the other
// ends) the last one.
static unsigned char diagram_state_colour(int32_t state) {
    return (unsigned char)(COLOUR_STATE +
                           (state >= 0 ? state % STATS_STATE_COLOURS : STATS_STATE_COLOURS));
}

static const unsigned diagram_rgb[COLOUR_TINTS] = {
    0xffffff, 0x000000, 0xf3c300, 0x875692, 0xf38400, 0xa1caf1, 0xbe0032,      0xc2b280,
    0x848482, 0x008856, 0xe68fac, 0x0067a5, 0xf99379, 0x604e97, 0xf6a600,      0xb3446c,
    0xdcd300, 0x882d17, 0x8db600, 0x654522, 0xe25822, 0x2b3d26, STATS_HEAD_RGB};

static png_color diagram_colour_of(unsigned rgb) {
    return {(png_byte)(rgb >> 16), (png_byte)(rgb >> 8), (png_byte)rgb};
}

// Half the colour, half the head's: the head at scales 1 and 2.
static png_color diagram_tint(unsigned rgb) {
    png_color c = diagram_colour_of(rgb), h = diagram_colour_of(STATS_HEAD_RGB);
    return {(png_byte)((c.red + h.red) / 2), (png_byte)((c.green + h.green) / 2),
            (png_byte)((c.blue + h.blue) / 2)};
}

static void diagram_no_memory(void) {
    stats_error("kein Speicher fuer das Diagramm", "no memory for the diagram", nullptr, nullptr);
}

int stats_diagram_open(uint64_t steps) {
    diagram = StatsDiagram{};
    diagram.room = steps < (1u << 20) ? steps : (1u << 20); // grows as the run goes on
    diagram.steps = (StatsStep *)malloc((diagram.room + 1) * sizeof(StatsStep));
    if (!diagram.steps) {
        diagram_no_memory();
        return 0;
    }
    diagram.cap = steps;
    return 1;
}

void stats_diagram_start(const RunStats *st) {
    diagram.head = diagram.min_head = diagram.max_head = st->head;
    diagram.leftmost = st->leftmost;
    diagram.rightmost = st->rightmost;
    // The head moves one cell a step at most: a picture cut down to the
    // cells it visits never needs a cell of the tape file beyond cell cap.
    int64_t room = (int64_t)diagram.cap + 1;
    if (room < STATS_DIAGRAM_MAX_WIDTH) room = STATS_DIAGRAM_MAX_WIDTH;
    if (room > tape_cell_count()) room = tape_cell_count();
    diagram.start = (char *)malloc(room > 0 ? (size_t)room : 1);
    if (!diagram.start) {
        diagram.no_memory = 1;
        return;
    }
    diagram.start_len = 0;
    for (const StackNode *n = tape_first_cell(); n != tape_cells_end() && diagram.start_len < room;
         n = n->next)
        diagram.start[diagram.start_len++] = n->symbol;
}

// Twice the room, up to the steps asked for; the record stops where memory ends.
static int diagram_grow(void) {
    uint64_t room = diagram.room * 2 > diagram.cap ? diagram.cap : diagram.room * 2;
    StatsStep *s = (StatsStep *)realloc(diagram.steps, (room + 1) * sizeof(StatsStep));
    if (!s) {
        diagram.no_memory = 1;
        return 0;
    }
    diagram.steps = s;
    diagram.room = room;
    return 1;
}

void stats_diagram_step(const RunStats *st) {
    if (st->steps != diagram.len + 1 || diagram.len >= diagram.cap || diagram.no_memory) return;
    if (diagram.len >= diagram.room && !diagram_grow()) return;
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

static uint64_t diagram_div_up(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// --size WxH: as many cells to a column and steps to a row as keep the
// picture within the box, then the largest whole scale across and down
// that still fits, each on its own.
static void diagram_fit_box(StatsPicture *pic, uint64_t cells, uint64_t len, uint64_t every) {
    uint64_t w = stats_options.size_w, h = stats_options.size_h;
    pic->cells_per_pixel = (int64_t)diagram_div_up(cells, w);
    pic->columns = diagram_div_up(cells, (uint64_t)pic->cells_per_pixel);
    if (1 + diagram_div_up(len, every) > h) every = diagram_div_up(len, h - 1);
    pic->steps_per_row = every;
    pic->rows = 1 + diagram_div_up(len, every);
    uint64_t sx = w / pic->columns, sy = h / pic->rows;
    pic->scale = sx > (uint64_t)STATS_MAX_SCALE ? STATS_MAX_SCALE : sx ? (int)sx : 1;
    pic->scale_y = sy > (uint64_t)STATS_MAX_SCALE ? STATS_MAX_SCALE : sy ? (int)sy : 1;
    pic->width = pic->columns * (uint64_t)pic->scale;
    pic->height = pic->rows * (uint64_t)pic->scale_y;
}

// The scale, the cells a column and the steps a row, from the options.
static void diagram_fit(StatsPicture *pic) {
    const uint64_t most = STATS_DIAGRAM_MAX_PIXELS;
    uint64_t cells = (uint64_t)(pic->last - pic->first + 1), len = pic->last_step;
    uint64_t every = stats_options.diagram_every ? stats_options.diagram_every : 1;
    uint64_t rows = 1 + diagram_div_up(len, every);
    int scale = stats_options.scale;
    if (!scale) { // as large as keeps the longer side within about 1,000 pixels
        uint64_t longer = cells > rows ? cells : rows;
        scale = longer >= 1000 ? 1 : (int)(1000 / longer);
    }
    if (stats_options.size_w) return diagram_fit_box(pic, cells, len, every);
    uint64_t side = most / (uint64_t)scale; // cells or rows on a side at this scale
    pic->scale = pic->scale_y = scale;
    pic->cells_per_pixel = (int64_t)diagram_div_up(cells, side);
    pic->columns = diagram_div_up(cells, (uint64_t)pic->cells_per_pixel);
    if (rows > side) every = diagram_div_up(len, side - 1);
    pic->steps_per_row = every;
    pic->rows = 1 + diagram_div_up(len, every);
    pic->width = pic->columns * (uint64_t)scale;
    pic->height = pic->rows * (uint64_t)scale;
}

// --- the legend ---

// The legend's measures in pixels: a glyph and the space after it, a line,
// the margin, a colour's square and the gap after its name.
enum { LEGEND_ADVANCE = STATS_FONT_W + 1, LEGEND_LINE = STATS_FONT_H + 4, LEGEND_MARGIN = 4 };
enum { LEGEND_SWATCH = 7, LEGEND_GAP = 8, LEGEND_MIN_WIDTH = 120 };

static int64_t legend_text_width(const char *text) {
    return (int64_t)strlen(text) * LEGEND_ADVANCE - 1;
}

// The two lines of the scales: steps to a row (and the last row's step
// where rows share steps), cells to a column and the cells shown.
static void legend_scale_lines(const StatsPicture *pic, char *steps, char *cells, size_t size) {
    int n = snprintf(steps, size, stats_tr("SCHRITTE JE ZEILE: %llu", "STEPS PER ROW: %llu"),
                     (unsigned long long)pic->steps_per_row);
    if (pic->steps_per_row > 1 && n > 0 && (size_t)n < size)
        snprintf(steps + n, size - (size_t)n,
                 stats_tr("  LETZTE ZEILE: SCHRITT %llu", "  LAST ROW: STEP %llu"),
                 (unsigned long long)pic->last_step);
    snprintf(cells, size,
             stats_tr("ZELLEN JE SPALTE: %lld  ZELLE %lld BIS %lld",
                      "CELLS PER COLUMN: %lld  CELL %lld TO %lld"),
             (long long)pic->cells_per_pixel, (long long)pic->first, (long long)pic->last);
}

// The strip is as wide as the rows, or as its longest line where that is
// wider; the rows then end in blank pixels.
static void diagram_legend_width(StatsPicture *pic) {
    char steps[160], cells[160];
    legend_scale_lines(pic, steps, cells, sizeof steps);
    int64_t w = LEGEND_MIN_WIDTH, s = legend_text_width(steps), c = legend_text_width(cells);
    if (s + 2 * LEGEND_MARGIN > w) w = s + 2 * LEGEND_MARGIN;
    if (c + 2 * LEGEND_MARGIN > w) w = c + 2 * LEGEND_MARGIN;
    if ((uint64_t)w > pic->width) pic->width = (uint64_t)w;
}

int stats_diagram_layout(StatsPicture *pic) {
    pic->last_step = diagram.len;
    pic->leftmost = diagram.leftmost;
    pic->rightmost = diagram.rightmost;
    pic->colours = 0;
    if (pic->rightmost < pic->leftmost) return 0;
    pic->cut = pic->rightmost - pic->leftmost + 1 > STATS_DIAGRAM_MAX_WIDTH;
    pic->first = pic->cut ? diagram.min_head : pic->leftmost;
    pic->last = pic->cut ? diagram.max_head : pic->rightmost;
    diagram_fit(pic);
    pic->area_width = pic->width;
    pic->legend_height = 0;
    if (stats_options.legend) diagram_legend_width(pic);
    return 1;
}

// --- drawing ---

// The picture as it is drawn: the cells of the columns, the colour of each
// column of the picture, and the colours the symbols took so far.
enum { CANVAS_STATES = 32 };

struct StatsCanvas {
    StatsPicture *pic;
    int64_t width;         // cells
    char *cells;           // the tape over the columns
    unsigned char *column; // a palette index for each column of the picture
    unsigned char *line;   // one row of pixels
    signed char colour[256];
    int others;          // symbols that took one of the others' colours
    uint32_t count[256]; // the symbols of a group of cells, zero between groups
    int32_t state;       // --head-state: the state after the steps applied so far
    int states;          // the states the rows' heads showed, in seen_state
    int more_states;     // ... and others beyond its room
    int32_t seen_state[CANVAS_STATES];
    unsigned char *legend; // the strip's pixels, legend_height rows of width
};

// The palette index of a symbol: the blank and 1 have their own, the others
// take the next colour when they first appear, and go into the key.
static unsigned char canvas_colour(StatsCanvas *cv, unsigned char symbol) {
    signed char *c = &cv->colour[symbol];
    if (*c < 0) {
        *c = (signed char)(symbol == '1' ? (int)COLOUR_ONE
                                         : COLOUR_FIRST_OTHER + cv->others++ % COLOUR_OTHERS);
        StatsPicture *pic = cv->pic;
        pic->colour_symbol[pic->colours] = symbol;
        pic->colour_rgb[pic->colours++] = diagram_rgb[(int)*c];
    }
    return (unsigned char)*c;
}

// The colour of the picture's column k: its one cell's symbol, or of a group
// the symbol most of its non-blank cells hold (the leftmost of those that
// tie), the blank only when all are blank.
static unsigned char canvas_column(StatsCanvas *cv, int64_t k) {
    int64_t per = cv->pic->cells_per_pixel, from = k * per, to = from + per;
    if (to > cv->width) to = cv->width;
    if (per == 1) return canvas_colour(cv, (unsigned char)cv->cells[from]);
    uint32_t *count = cv->count;
    int best = -1;
    for (int64_t i = from; i < to; i++) {
        unsigned char s = (unsigned char)cv->cells[i];
        if (s == (unsigned char)BLANK_SYMBOL) continue;
        if (++count[s] > (best < 0 ? 0 : count[best])) best = s;
    }
    for (int64_t i = from; i < to; i++) count[(unsigned char)cv->cells[i]] = 0;
    return canvas_colour(cv, best < 0 ? (unsigned char)BLANK_SYMBOL : (unsigned char)best);
}

// One row of the tape into the picture: scale rows of pixels, the head's
// cell framed in its colour from scale 3 on, tinted below.
static void canvas_row(png_structp png, StatsCanvas *cv, int64_t head) {
    const int s = cv->pic->scale, sy = cv->pic->scale_y, frame = s >= 3 && sy >= 3;
    const int64_t columns = (int64_t)cv->pic->columns;
    if (s == 1)
        memcpy(cv->line, cv->column, (size_t)columns);
    else
        for (int64_t k = 0; k < columns; k++) memset(cv->line + k * s, cv->column[k], (size_t)s);
    uint64_t area = cv->pic->area_width; // a legend wider than the rows
    if (cv->pic->width > area) memset(cv->line + area, COLOUR_BLANK, cv->pic->width - area);
    int64_t at = head >= 0 && head < cv->width ? head / cv->pic->cells_per_pixel : -1;
    unsigned char *block = at >= 0 ? cv->line + at * s : nullptr;
    unsigned char own = at >= 0 ? cv->column[at] : 0;
    unsigned char by_state = diagram_state_colour(cv->state), mark = COLOUR_HEAD;
    if (stats_options.head_state) mark = by_state;
    for (int y = 0; y < sy; y++) {
        if (block && !frame) { // the state's colour is seen whole, not halved
            memset(block, stats_options.head_state ? by_state : COLOUR_TINTS + own, (size_t)s);
        } else if (block) {
            int edge = y == 0 || y == sy - 1;
            memset(block, edge ? mark : own, (size_t)s);
            block[0] = block[s - 1] = mark;
        }
        png_write_row(png, cv->line);
    }
}

// The state of a row's head into the legend's list, which keeps the states
// in order, the final state and the other ends after the others.
static void canvas_seen(StatsCanvas *cv) {
    int64_t key = cv->state >= 0 ? cv->state : (int64_t)INT32_MAX - cv->state;
    int i = 0;
    while (i < cv->states && cv->seen_state[i] != cv->state) {
        int32_t o = cv->seen_state[i];
        if ((o >= 0 ? o : (int64_t)INT32_MAX - o) > key) break;
        i++;
    }
    if (i < cv->states && cv->seen_state[i] == cv->state) return;
    if (cv->states == CANVAS_STATES) {
        cv->more_states = 1;
        return;
    }
    memmove(cv->seen_state + i + 1, cv->seen_state + i, (size_t)(cv->states - i) * sizeof(int32_t));
    cv->seen_state[i] = cv->state;
    cv->states++;
}

// The state after a step, from the rule for the state and the symbol the
// head reads: the record keeps only what the steps wrote and where they went.
static void canvas_next_state(StatsCanvas *cv, int64_t head) {
    if (!stats_options.head_state || head < 0 || head >= cv->width) return;
    const Transition *r = rule_find(cv->state, cv->cells[head]);
    if (r) cv->state = r->next_state;
}

// Is a signal waiting that would end the program? The picture then stops,
// so that the new file is removed before the signal is taken.
static int diagram_signal_waits(void) {
    sigset_t set;
    if (sigpending(&set) != 0) return 0;
    return sigismember(&set, SIGINT) || sigismember(&set, SIGTERM) || sigismember(&set, SIGHUP) ||
           sigismember(&set, SIGQUIT);
}

static int diagram_go_on(uint64_t row, uint64_t rows) {
    return !diagram_signal_waits() && stats_picture_tick(row, rows);
}

// The seam's pause: the first row is drawn, then the picture waits until a
// signal comes (a minute at most).
static void diagram_pause(uint64_t rows) {
    fputs("[picture paused]", stderr);
    for (int i = 0; i < 600000 && diagram_go_on(1, rows); i++) {
        struct timespec ts = {0, 100000};
        nanosleep(&ts, nullptr);
    }
}

static void canvas_header(png_structp png, png_infop info, const StatsPicture *pic) {
    png_color palette[PALETTE_WITH_STATES];
    for (int i = 0; i < COLOUR_TINTS; i++) {
        palette[i] = diagram_colour_of(diagram_rgb[i]);
        palette[COLOUR_TINTS + i] = diagram_tint(diagram_rgb[i]);
    }
    for (int i = 0; i <= STATS_STATE_COLOURS; i++)
        palette[COLOUR_STATE + i] = diagram_colour_of(stats_state_rgb[i]);
    png_set_IHDR(png, info, (png_uint_32)pic->width, (png_uint_32)pic->height, 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette,
                 stats_options.head_state ? PALETTE_WITH_STATES : (int)PALETTE_SIZE);
    // A large picture is mostly runs of one colour: the fastest level
    // packs it nearly as well.
    if (pic->width * pic->height > (1u << 22)) png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
}

// The colours the symbols took, given back before the picture is drawn
// again: the blank's is the one it always has.
static void canvas_reset(StatsCanvas *cv) {
    StatsPicture *pic = cv->pic;
    memset(cv->colour, -1, sizeof cv->colour);
    cv->colour[(unsigned char)BLANK_SYMBOL] = COLOUR_BLANK;
    cv->others = 0;
    cv->state = INITIAL_STATE;
    pic->colours = 1;
    pic->colour_symbol[0] = (unsigned char)BLANK_SYMBOL;
    pic->colour_rgb[0] = diagram_rgb[COLOUR_BLANK];
}

// The rows, top to bottom: the steps of each group applied to the cells, the
// columns they touched coloured again. Without png nothing is written: the
// legend learns the colours and the states. 0 when a signal stopped it.
static int canvas_rows(png_structp png, StatsCanvas *cv) {
    StatsPicture *pic = cv->pic;
    const int64_t first = pic->first, per = pic->cells_per_pixel;
    for (int64_t i = 0; i < cv->width; i++) {
        int64_t cell = first + i;
        cv->cells[i] = cell >= 0 && cell < diagram.start_len ? diagram.start[cell] : BLANK_SYMBOL;
    }
    for (uint64_t k = 0; k < pic->columns; k++) cv->column[k] = canvas_column(cv, (int64_t)k);
    int64_t head = -first; // the head starts on cell 0
    uint64_t step = 0;
    for (uint64_t row = 0; row < pic->rows; row++) {
        if (row > 0) {
            uint64_t end = step + pic->steps_per_row < pic->last_step ? step + pic->steps_per_row
                                                                      : pic->last_step;
            int64_t lo = INT64_MAX, hi = -1;
            for (; step < end; step++) {
                canvas_next_state(cv, head);
                if (head >= 0 && head < cv->width) {
                    cv->cells[head] = diagram.steps[step].symbol;
                    if (head < lo) lo = head;
                    if (head > hi) hi = head;
                }
                head += diagram.steps[step].move;
            }
            if (hi >= 0)
                for (int64_t k = lo / per; k <= hi / per; k++) cv->column[k] = canvas_column(cv, k);
        }
        if (png) canvas_row(png, cv, head);
        if (stats_options.head_state) canvas_seen(cv);
        if (png && stats_picture_pause && row == 0) diagram_pause(pic->rows);
        if ((row % 64 == 63 || row + 1 == pic->rows) && !diagram_go_on(row + 1, pic->rows))
            return 0;
    }
    return 1;
}

// The legend's pen: where the next item goes, and the strip it draws into
// (null while it only measures).
struct LegendPen {
    unsigned char *px;
    int64_t width;
    int64_t x, y;
};

static void legend_text(LegendPen *p, const char *text) {
    for (; *text; text++, p->x += LEGEND_ADVANCE) {
        const unsigned char *g = stats_font_glyph((unsigned char)*text);
        if (!p->px || !g || p->x + STATS_FONT_W > p->width) continue;
        for (int r = 0; r < STATS_FONT_H; r++)
            for (int c = 0; c < STATS_FONT_W; c++)
                if (g[r] >> (STATS_FONT_W - 1 - c) & 1)
                    p->px[(p->y + r) * p->width + p->x + c] = COLOUR_ONE;
    }
}

static void legend_new_line(LegendPen *p) {
    p->x = LEGEND_MARGIN;
    p->y += LEGEND_LINE;
}

// A colour's square, framed in black so that the blank's shows, and its
// name; on the next line where the line has no room left.
static void legend_item(LegendPen *p, unsigned char colour, const char *name) {
    int64_t w = LEGEND_SWATCH + 3 + (*name ? legend_text_width(name) : 0);
    if (p->x > LEGEND_MARGIN * 2 && p->x + w > p->width - LEGEND_MARGIN) legend_new_line(p);
    for (int r = 0; p->px && r < LEGEND_SWATCH; r++)
        for (int c = 0; c < LEGEND_SWATCH; c++) {
            int edge = r == 0 || c == 0 || r == LEGEND_SWATCH - 1 || c == LEGEND_SWATCH - 1;
            p->px[(p->y + r) * p->width + p->x + c] = edge ? (unsigned char)COLOUR_ONE : colour;
        }
    p->x += LEGEND_SWATCH + 3;
    legend_text(p, name);
    p->x += LEGEND_GAP - 1;
}

// A symbol's name in the key: the text form's digit, else the byte as the
// report shows it where the font has it, else its code.
static void legend_symbol_name(unsigned char c, char *name, size_t size) {
    int digit = stats_text_form ? textform_digit((char)c) : -1;
    if (digit >= 0)
        snprintf(name, size, "%d", digit);
    else if (c != ' ' && c != '#' && stats_font_glyph(c))
        snprintf(name, size, "%c", c);
    else
        snprintf(name, size, "#%d", c);
}

static void legend_state_name(int32_t state, char *name, size_t size) {
    char letter = stats_text_form ? textform_state_letter(stats_text_form, state) : 0;
    if (letter)
        snprintf(name, size, "%c", letter);
    else
        snprintf(name, size, "%d", (int)state);
}

// The strip: a black line under the rows, the symbols' colours, the head's
// (or its states'), and the scales. Returns its height.
static int64_t legend_lay(StatsCanvas *cv, unsigned char *px) {
    StatsPicture *pic = cv->pic;
    LegendPen pen = {px, (int64_t)pic->width, LEGEND_MARGIN, LEGEND_MARGIN};
    if (px) memset(px, COLOUR_ONE, pic->width);
    char name[16], steps[160], cells[160];
    for (int i = 0; i < pic->colours; i++) {
        legend_symbol_name(pic->colour_symbol[i], name, sizeof name);
        legend_item(&pen, canvas_colour(cv, pic->colour_symbol[i]), name);
    }
    legend_new_line(&pen);
    legend_text(&pen, stats_tr("KOPF", "HEAD"));
    pen.x += LEGEND_GAP - 1;
    if (!stats_options.head_state) legend_item(&pen, COLOUR_HEAD, "");
    for (int i = 0; i < cv->states; i++) {
        legend_state_name(cv->seen_state[i], name, sizeof name);
        legend_item(&pen, diagram_state_colour(cv->seen_state[i]), name);
    }
    if (cv->more_states) legend_text(&pen, "+");
    legend_new_line(&pen);
    legend_scale_lines(pic, steps, cells, sizeof steps);
    legend_text(&pen, steps);
    legend_new_line(&pen);
    legend_text(&pen, cells);
    legend_new_line(&pen);
    return pen.y;
}

// The legend's strip measured and drawn, after a pass over the rows that
// finds the colours and the states it names. 0 when a signal stopped it.
static int canvas_legend(StatsCanvas *cv) {
    StatsPicture *pic = cv->pic;
    if (!canvas_rows(nullptr, cv)) return 0;
    int64_t h = legend_lay(cv, nullptr);
    cv->legend = (unsigned char *)malloc((size_t)h * pic->width);
    if (!cv->legend) return 0;
    memset(cv->legend, COLOUR_BLANK, (size_t)h * pic->width);
    legend_lay(cv, cv->legend);
    pic->legend_height = (uint64_t)h;
    pic->height = pic->rows * (uint64_t)pic->scale_y + pic->legend_height;
    canvas_reset(cv);
    cv->states = cv->more_states = 0;
    return 1;
}

static int canvas_draw(png_structp png, png_infop info, StatsCanvas *cv) {
    StatsPicture *pic = cv->pic;
    if (stats_options.legend && !canvas_legend(cv)) return 0;
    canvas_header(png, info, pic);
    if (!canvas_rows(png, cv)) return 0;
    for (uint64_t y = 0; y < pic->legend_height; y++)
        png_write_row(png, cv->legend + y * pic->width);
    png_write_end(png, info);
    return 1;
}

// libpng's errors are told by the message of the layer that knows the path.
static void diagram_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void diagram_png_warning(png_structp, png_const_charp) {}

// libpng reports its errors through a jump back here; nothing in this frame
// changes after the setjmp.
static int diagram_png(FILE *f, void *arg) {
    StatsCanvas *cv = (StatsCanvas *)arg;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, diagram_png_error,
                                              diagram_png_warning);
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
    int ok = canvas_draw(png, info, cv);
    png_destroy_write_struct(&png, &info);
    return ok && fflush(f) == 0;
}

// A FIFO is opened for writing only, as a plain open does: the open waits
// for the reader, and no byte goes into a pipe that nobody will read.
static int diagram_fifo(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

static int diagram_into_fifo(const char *path, StatsCanvas *cv, int *failed) {
    FILE *f = fopen(path, "wb");
    if (!f) {
        *failed = COPY_OPEN_FAILED;
        return 0;
    }
    int ok = diagram_png(f, cv);
    ok = fclose(f) == 0 && ok;
    *failed = ok ? 0 : COPY_WRITE_FAILED;
    return ok;
}

int stats_diagram_write(const char *path, StatsPicture *pic) {
    StatsCanvas cv = {};
    cv.pic = pic;
    cv.width = pic->last - pic->first + 1;
    canvas_reset(&cv);
    cv.cells = (char *)malloc((size_t)cv.width);
    cv.column = (unsigned char *)malloc(pic->columns);
    cv.line = (unsigned char *)malloc(pic->width);
    int ok = 0, failed = 0, err = 0;
    if (cv.cells && cv.column && cv.line && !diagram.no_memory) {
        ok = diagram_fifo(path) ? diagram_into_fifo(path, &cv, &failed)
                                : copy_write(path, diagram_png, &cv, &failed);
        err = errno;
    }
    free(cv.cells);
    free(cv.column);
    free(cv.line);
    free(cv.legend);
    if (ok) return 1;
    stats_progress_clear();
    if (!failed)
        diagram_no_memory();
    else if (stats_stop_asked())
        stats_error("abgebrochen, kein Diagramm:", "interrupted, no diagram:", path, nullptr);
    else
        stats_error("kann das Diagramm nicht schreiben", "can not write the diagram", path,
                    failed == COPY_OPEN_FAILED ? strerror(err) : nullptr);
    return 0;
}

void stats_diagram_close(void) {
    free(diagram.steps);
    free(diagram.start);
    diagram = StatsDiagram{};
}
