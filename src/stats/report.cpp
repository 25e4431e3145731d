// dorvex-stats' report: how the run ended, its steps, the state, the symbol
// under the head and the tape, as text in the user's language or as one
// JSON object; numbers grouped in thousands as the language writes them.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/options.h"
#include "machine/machine.h"
#include "stats/stats.h"

const char *stats_visible(char *buf, size_t size, const char *name) {
    const unsigned char *p = (const unsigned char *)name;
    size_t o = 0;
    while (*p && o + 5 < size) {
        int n = 0; // the length of a UTF-8 character of no C1 control
        if (p[0] >= 0xC2 && p[0] <= 0xF4 && !(p[0] == 0xC2 && p[1] < 0xA0)) {
            n = p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
            for (int i = 1; i < n; i++)
                if ((p[i] & 0xC0) != 0x80) n = 0;
        }
        if (n) {
            memcpy(buf + o, p, (size_t)n);
            o += (size_t)n;
            p += n;
            continue;
        }
        if (*p >= ' ' && *p < 127)
            buf[o++] = (char)*p;
        else if (*p == '\t' || *p == '\r')
            o += (size_t)snprintf(buf + o, size - o, "%s", *p == '\t' ? "\\t" : "\\r");
        else
            o += (size_t)snprintf(buf + o, size - o, "\\x%02x", *p);
        p++;
    }
    buf[o] = '\0';
    return buf;
}

// v with thousands separated in the user's language, into buf.
const char *stats_grouped(char *buf, size_t size, int64_t v) {
    char digits[32];
    uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    int n = snprintf(digits, sizeof digits, "%llu", (unsigned long long)u);
    char sep = options.opt_german ? '.' : ',';
    size_t o = 0;
    if (v < 0 && o + 1 < size) buf[o++] = '-';
    for (int i = 0; i < n && o + 2 < size; i++) {
        if (i > 0 && (n - i) % 3 == 0) buf[o++] = sep;
        buf[o++] = digits[i];
    }
    buf[o] = '\0';
    return buf;
}

std::string stats_grouped_text(const std::string &dec) {
    size_t neg = !dec.empty() && dec[0] == '-';
    std::string digits = dec.substr(neg), out = neg ? "-" : "";
    size_t n = digits.size();
    if (n > STATS_LONGEST) { // d.dddde+N, with the count of digits
        char buf[64];
        snprintf(buf, sizeof buf, "%c%c%se+%zu (%zu %s)", digits[0], options.opt_german ? ',' : '.',
                 digits.substr(1, 4).c_str(), n - 1, n, stats_tr("Ziffern", "digits"));
        return out + buf;
    }
    char sep = options.opt_german ? '.' : ',';
    for (size_t i = 0; i < n; i++) {
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

// a < b for decimal numbers with an optional sign.
static int stats_less(const std::string &a, const std::string &b) {
    int na = !a.empty() && a[0] == '-', nb = !b.empty() && b[0] == '-';
    if (na != nb) return na;
    std::string x = a.substr(na), y = b.substr(nb);
    int less = x.size() != y.size() ? x.size() < y.size() : x < y;
    int same = x == y;
    return same ? 0 : na ? !less : less;
}

uint64_t stats_rate(uint64_t steps, double seconds) {
    return seconds > 0 ? (uint64_t)((double)steps / seconds + 0.5) : 0;
}

// The state the report gives: the code of a termination, else the state the
// loop left (after END_EMPTY_SET the state that found no rule).
static int32_t stats_state(const StatsResult *r) {
    if (r->big.on) return r->big.state;
    if (machine_end_is_code(r->end) && r->end != END_EMPTY_SET) return machine_end_code(r->end);
    return r->st.state;
}

// The figures as decimal text, from the engine or from the loop.
struct StatsFigures {
    std::string steps, head, leftmost, rightmost, cells, non_blank;
};

static StatsFigures stats_figures(const StatsResult *r) {
    if (r->big.on)
        return StatsFigures{r->big.steps,     r->big.head,  r->big.leftmost,
                            r->big.rightmost, r->big.cells, r->big.non_blank};
    const RunStats *st = &r->st;
    return StatsFigures{std::to_string(st->steps),
                        std::to_string(st->head),
                        std::to_string(st->leftmost),
                        std::to_string(st->rightmost),
                        std::to_string(st->rightmost - st->leftmost + 1),
                        std::to_string(r->non_blank)};
}

// Steps a second as decimal text.
static std::string stats_rate_text(const StatsResult *r) {
    if (!r->big.on) return std::to_string(stats_rate(r->st.steps, r->seconds));
    long double steps = strtold(r->big.steps.c_str(), nullptr);
    char buf[400];
    snprintf(buf, sizeof buf, "%.0Lf", r->seconds > 0 ? steps / (long double)r->seconds : 0.0L);
    return buf;
}

static const char *stats_ending_key(int end) {
    switch (end) {
    case END_FINAL:
        return "final";
    case END_EMPTY_SET:
        return "empty_set";
    case END_TAPE_LIMIT:
        return "tape_limit";
    case END_OUT_OF_MEMORY:
        return "out_of_memory";
    case END_STEP_LIMIT:
        return "step_limit";
    case STATS_END_RUNAWAY:
        return "runaway";
    }
    return "interrupted";
}

const char *stats_ending_text(int end) {
    switch (end) {
    case END_FINAL:
        return stats_tr("Endezustand", "final state");
    case END_EMPTY_SET:
        return stats_tr("leere Menge", "empty set");
    case END_TAPE_LIMIT:
        return stats_tr("Bandgrenze", "tape limit");
    case END_OUT_OF_MEMORY:
        return stats_tr("nicht genuegend Speicher", "out of memory");
    case END_STEP_LIMIT:
        return stats_tr("Schrittgrenze", "step limit");
    case STATS_END_RUNAWAY:
        return stats_tr("davongelaufen", "runaway");
    }
    return stats_tr("abgebrochen", "interrupted");
}

// A symbol of the colour key: itself where it is printable, else #n as the
// function file writes it; in JSON with its escapes.
static void stats_key_symbol(FILE *out, unsigned char c, int json) {
    if (c > ' ' && c < 127 && c != '#' && !(json && (c == '"' || c == '\\')))
        fputc(c, out);
    else if (json && (c == '"' || c == '\\'))
        fprintf(out, "\\%c", c);
    else
        fprintf(out, "#%d", c);
}

// The picture's part of the JSON report: its size and how it shares pixels,
// and the colour of each symbol.
static void stats_json_picture(const StatsPicture *pic) {
    printf(
        ", \"diagram\": {\"rows\": %llu, \"columns\": %llu, \"scale\": %d, \"width\": %llu, "
        "\"height\": %llu, \"first_cell\": %lld, \"last_cell\": %lld, \"cells_per_pixel\": %lld, "
        "\"steps_per_row\": %llu, \"last_step\": %llu}, \"colours\": {",
        (unsigned long long)pic->rows, (unsigned long long)pic->columns, pic->scale,
        (unsigned long long)pic->width, (unsigned long long)pic->height, (long long)pic->first,
        (long long)pic->last, (long long)pic->cells_per_pixel,
        (unsigned long long)pic->steps_per_row, (unsigned long long)pic->last_step);
    for (int i = 0; i < pic->colours; i++) {
        printf("%s\"", i ? ", " : "");
        stats_key_symbol(stdout, pic->colour_symbol[i], 1);
        printf("\": \"#%06x\"", pic->colour_rgb[i]);
    }
    printf("}, \"head_colour\": \"#%06x\"", (unsigned)STATS_HEAD_RGB);
}

void stats_json_figures(char *buf, size_t size, const StatsResult *r) {
    StatsFigures f = stats_figures(r);
    snprintf(buf, size,
             "\"ending\": \"%s\", \"steps\": %s, \"state\": %d, \"symbol\": %d, \"head\": %s, "
             "\"leftmost\": %s, \"rightmost\": %s, \"cells\": %s, \"non_blank\": %s",
             stats_ending_key(r->end), f.steps.c_str(), (int)stats_state(r), (int)r->symbol,
             f.head.c_str(), f.leftmost.c_str(), f.rightmost.c_str(), f.cells.c_str(),
             f.non_blank.c_str());
}

void stats_report_json(const StatsResult *r) {
    StatsFigures f = stats_figures(r);
    std::string figures(STATS_JSON_FIGURES + 6 * f.steps.size() + 6 * f.cells.size() + 64, '\0');
    stats_json_figures(&figures[0], figures.size(), r);
    printf("{%s, \"seconds\": %.6f, \"steps_per_second\": %s", figures.c_str(), r->seconds,
           stats_rate_text(r).c_str());
    if (r->pictured) stats_json_picture(&r->pic);
    const StatsBig &b = r->big;
    if (r->end == STATS_END_RUNAWAY)
        printf(", \"runaway\": {\"state\": %d, \"move\": \"%c\", \"step\": %s}", b.runaway_state,
               b.runaway_move, b.runaway_step.c_str());
    if (b.on || stats_options.fast)
        printf(", \"fast\": {\"block\": %d, \"macro_steps\": %s, \"chain_steps\": %s, "
               "\"rules_proved\": %s, \"rule_applications\": %s}",
               b.block, b.on ? b.macro_steps.c_str() : "0", b.on ? b.chain_steps.c_str() : "0",
               b.on ? b.rules_proved.c_str() : "0", b.on ? b.rule_applications.c_str() : "0");
    puts("}");
}

// The diagram's lines, in the report or, beside a JSON report, on standard
// error: the picture's size and scale, how cells and steps share its
// pixels, and the colours.
void stats_report_picture(FILE *out, const StatsPicture *pic) {
    char rows[32], cols[32], all[32], first[32], last[32], name[3 * PATH_MAX];
    stats_grouped(rows, sizeof rows, (int64_t)pic->rows);
    stats_grouped(cols, sizeof cols, pic->last - pic->first + 1); // cells
    fprintf(out, "%s%s, %s %s, ", stats_tr("Diagramm:  ", "Diagram:   "),
            stats_visible(name, sizeof name, stats_options.diagram), rows,
            stats_tr("Zeilen", "rows"));
    if (!pic->cut)
        fprintf(out, "%s %s", cols, stats_tr("Spalten", "columns"));
    else
        fprintf(out,
                stats_tr("%s von %s Spalten: die vom Kopf besuchten Zellen, %s bis %s",
                         "%s of %s columns: the cells the head visited, %s to %s"),
                cols, stats_grouped(all, sizeof all, pic->rightmost - pic->leftmost + 1),
                stats_grouped(first, sizeof first, pic->first),
                stats_grouped(last, sizeof last, pic->last));
    fprintf(out, stats_tr(", Massstab %d\n", ", scale %d\n"), pic->scale);
    if (pic->cells_per_pixel > 1)
        fprintf(out,
                stats_tr("           %s Zellen je Spalte, leer nur wo alle leer sind\n",
                         "           %s cells to a column, blank only where all are\n"),
                stats_grouped(all, sizeof all, pic->cells_per_pixel));
    if (pic->steps_per_row > 1)
        fprintf(out,
                stats_tr("           Zeile n: nach Schritt n x %s, die letzte nach Schritt %s\n",
                         "           row n: after step n x %s, the last after step %s\n"),
                stats_grouped(all, sizeof all, (int64_t)pic->steps_per_row),
                stats_grouped(last, sizeof last, (int64_t)pic->last_step));
    fputs(stats_tr("Farben:    ", "Colours:   "), out);
    for (int i = 0; i < pic->colours; i++) {
        fputs(i ? ", " : "", out);
        stats_key_symbol(out, pic->colour_symbol[i], 0);
        fprintf(out, " #%06x", pic->colour_rgb[i]);
    }
    fprintf(out, stats_tr("; Kopf #%06x\n", "; head #%06x\n"), (unsigned)STATS_HEAD_RGB);
}

void stats_report_text(const StatsResult *r) {
    StatsFigures f = stats_figures(r);
    const StatsBig &b = r->big;
    printf("%s%s", stats_tr("Ende:      ", "Ending:    "), stats_ending_text(r->end));
    if (r->end == STATS_END_RUNAWAY)
        printf(
            stats_tr(" (Zustand %d, nach %c ab Schritt %s)", " (state %d, moving %c from step %s)"),
            b.runaway_state, b.runaway_move, stats_grouped_text(b.runaway_step).c_str());
    printf("\n%s%s\n", stats_tr("Schritte:  ", "Steps:     "), stats_grouped_text(f.steps).c_str());
    printf("%s%d\n", stats_tr("Zustand:   ", "State:     "), (int)stats_state(r));
    if (r->symbol > ' ' && r->symbol < 127)
        printf("Symbol:    '%c' (%d)", r->symbol, r->symbol);
    else
        printf("Symbol:    #%d", r->symbol);
    puts(r->on_cell ? "" : stats_tr(", keine Zelle unter dem Kopf", ", no cell under the head"));
    int no_cells = f.cells == "0" || f.cells[0] == '-';
    printf("%s%s%s\n", stats_tr("Kopf:      Zelle ", "Head:      cell "),
           stats_grouped_text(f.head).c_str(),
           stats_less(f.rightmost, f.head) && !no_cells
               ? stats_tr(", hinter dem rechten Ende", ", past the right end")
               : "");
    if (no_cells)
        puts(stats_tr("Band:      keine Zellen", "Tape:      no cells"));
    else
        printf(stats_tr("Band:      Zellen %s bis %s, %s Zellen, %s nicht leer\n",
                        "Tape:      cells %s to %s, %s cells, %s not blank\n"),
               stats_grouped_text(f.leftmost).c_str(), stats_grouped_text(f.rightmost).c_str(),
               stats_grouped_text(f.cells).c_str(), stats_grouped_text(f.non_blank).c_str());
    if (r->pictured) stats_report_picture(stdout, &r->pic);
    if (b.on && b.block == 0)
        puts(stats_tr("Schnell:   die einfache Schleife lief den ganzen Lauf",
                      "Fast:      the plain loop ran the whole run"));
    else if (b.on)
        printf(stats_tr("Schnell:   Bloecke aus %d Zellen, %s Makroschritte, %s Kettenschritte, "
                        "%s Regeln bewiesen, %s mal angewandt\n",
                        "Fast:      blocks of %d cells, %s macro steps, %s chain steps, %s rules "
                        "proved, applied %s times\n"),
               b.block, stats_grouped_text(b.macro_steps).c_str(),
               stats_grouped_text(b.chain_steps).c_str(),
               stats_grouped_text(b.rules_proved).c_str(),
               stats_grouped_text(b.rule_applications).c_str());
    char secs[32];
    snprintf(secs, sizeof secs, "%.3f", r->seconds);
    if (options.opt_german) *strchr(secs, '.') = ',';
    printf("%s%s s, %s %s\n", stats_tr("Zeit:      ", "Time:      "), secs,
           stats_grouped_text(stats_rate_text(r)).c_str(), stats_tr("Schritte/s", "steps/s"));
}
