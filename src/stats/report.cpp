// dorvex-stats' report: how the run ended, its steps, the state, the symbol
// under the head and the tape, as text in the user's language or as one
// JSON object; numbers grouped in thousands as the language writes them.
#include <cstdio>
#include <cstring>

#include "driver/options.h"
#include "machine/machine.h"
#include "stats/stats.h"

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

uint64_t stats_rate(uint64_t steps, double seconds) {
    return seconds > 0 ? (uint64_t)((double)steps / seconds + 0.5) : 0;
}

// The state the report gives: the code of a termination, else the state the
// loop left (after END_EMPTY_SET the state that found no rule).
static int32_t stats_state(const StatsResult *r) {
    if (machine_end_is_code(r->end) && r->end != END_EMPTY_SET) return machine_end_code(r->end);
    return r->st.state;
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
    }
    return stats_tr("abgebrochen", "interrupted");
}

void stats_json_figures(char *buf, size_t size, const StatsResult *r) {
    const RunStats *st = &r->st;
    snprintf(buf, size,
             "\"ending\": \"%s\", \"steps\": %llu, \"state\": %d, \"symbol\": %d, \"head\": %lld, "
             "\"leftmost\": %lld, \"rightmost\": %lld, \"cells\": %lld, \"non_blank\": %llu",
             stats_ending_key(r->end), (unsigned long long)st->steps, (int)stats_state(r),
             (int)r->symbol, (long long)st->head, (long long)st->leftmost, (long long)st->rightmost,
             (long long)(st->rightmost - st->leftmost + 1), (unsigned long long)r->non_blank);
}

void stats_report_json(const StatsResult *r) {
    char figures[STATS_JSON_FIGURES];
    stats_json_figures(figures, sizeof figures, r);
    printf("{%s, \"seconds\": %.6f, \"steps_per_second\": %llu}\n", figures, r->seconds,
           (unsigned long long)stats_rate(r->st.steps, r->seconds));
}

// The diagram's line, in the report or, beside a JSON report, on standard error.
void stats_report_picture(FILE *out, const StatsPicture *pic) {
    char rows[32], cols[32], all[32], first[32], last[32];
    stats_grouped(rows, sizeof rows, (int64_t)pic->rows);
    stats_grouped(cols, sizeof cols, pic->last - pic->first + 1);
    fprintf(out, "%s%s, %s %s, ", stats_tr("Diagramm:  ", "Diagram:   "), stats_options.diagram,
            rows, stats_tr("Zeilen", "rows"));
    if (!pic->cut) {
        fprintf(out, "%s %s\n", cols, stats_tr("Spalten", "columns"));
        return;
    }
    fprintf(out,
            stats_tr("%s von %s Spalten: die vom Kopf besuchten Zellen, %s bis %s\n",
                     "%s of %s columns: the cells the head visited, %s to %s\n"),
            cols, stats_grouped(all, sizeof all, pic->rightmost - pic->leftmost + 1),
            stats_grouped(first, sizeof first, pic->first),
            stats_grouped(last, sizeof last, pic->last));
}

void stats_report_text(const StatsResult *r) {
    const RunStats *st = &r->st;
    char a[32], b[32], c[32], d[32];
    printf("%s%s\n", stats_tr("Ende:      ", "Ending:    "), stats_ending_text(r->end));
    printf("%s%s\n", stats_tr("Schritte:  ", "Steps:     "),
           stats_grouped(a, sizeof a, (int64_t)st->steps));
    printf("%s%d\n", stats_tr("Zustand:   ", "State:     "), (int)stats_state(r));
    if (r->symbol > ' ' && r->symbol < 127)
        printf("Symbol:    '%c' (%d)", r->symbol, r->symbol);
    else
        printf("Symbol:    #%d", r->symbol);
    puts(r->on_cell ? "" : stats_tr(", keine Zelle unter dem Kopf", ", no cell under the head"));
    printf("%s%s%s\n", stats_tr("Kopf:      Zelle ", "Head:      cell "),
           stats_grouped(a, sizeof a, st->head),
           st->head > st->rightmost && st->rightmost >= st->leftmost
               ? stats_tr(", hinter dem rechten Ende", ", past the right end")
               : "");
    if (st->rightmost < st->leftmost)
        puts(stats_tr("Band:      keine Zellen", "Tape:      no cells"));
    else
        printf(stats_tr("Band:      Zellen %s bis %s, %s Zellen, %s nicht leer\n",
                        "Tape:      cells %s to %s, %s cells, %s not blank\n"),
               stats_grouped(a, sizeof a, st->leftmost), stats_grouped(b, sizeof b, st->rightmost),
               stats_grouped(c, sizeof c, st->rightmost - st->leftmost + 1),
               stats_grouped(d, sizeof d, (int64_t)r->non_blank));
    if (r->pictured) stats_report_picture(stdout, &r->pic);
    char secs[32];
    snprintf(secs, sizeof secs, "%.3f", r->seconds);
    if (options.opt_german) *strchr(secs, '.') = ',';
    printf("%s%s s, %s %s\n", stats_tr("Zeit:      ", "Time:      "), secs,
           stats_grouped(a, sizeof a, (int64_t)stats_rate(st->steps, r->seconds)),
           stats_tr("Schritte/s", "steps/s"));
}
