// dorvex-stats --batch: every machine of a list, each on the blank tape (or
// the --tape file) to its end or to --max-steps, one JSON line each; a shard
// of the list with --shard I/N; on a terminal a progress line and a summary;
// Ctrl-C ends the batch once the running machine is done.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/options.h"
#include "machine/index.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "rules/textform.h"
#include "stats/stats.h"
#include "tape/tape.h"

// What the batch has done so far.
struct Batch {
    FILE *list;
    std::string tape; // the bytes every machine starts on
    std::string out;  // the JSON line being made
    uint64_t total;   // machine lines of the shard, if known
    int total_known;
    uint64_t done, errors, ended[STATS_END_RUNAWAY + 1];
    double start, next_draw;
    double slowest; // seconds of the slowest machine so far
    long slowest_line;
    int progress, width; // the progress line is drawn, and the terminal's width
    int line_shown;
};

static Batch batch;

// Room for a whole line in stdout's buffer, so that one write takes it.
enum { BATCH_BUFFER = 1 << 16 };
static char batch_buffer[BATCH_BUFFER];

// --- Ctrl-C ---

static volatile sig_atomic_t batch_interrupted = 0;

static void batch_clear_line(void) {
    if (!batch.line_shown) return;
    batch.line_shown = 0;
    if (write(2, "\r\033[K", 4) < 0) {}
}

// The first Ctrl-C ends the batch after the running machine; a second one
// ends the program at once, as the signal does.
static void batch_on_sigint(int sig) {
    if (!batch_interrupted) {
        batch_interrupted = 1;
        return;
    }
    if (batch.line_shown && write(2, "\r\033[K", 4) < 0) {}
    signal(sig, SIG_DFL);
    raise(sig); // blocked in the handler, delivered on return
}

static void batch_catch_sigint(void) {
    struct sigaction old;
    if (sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return; // nohup & co.
    struct sigaction sa = {};
    sa.sa_handler = batch_on_sigint;
    sa.sa_flags = SA_RESTART; // a write cut short could lose a part of a line
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
}

// --- the list ---

// The next line of the list without the white space around it, or null at
// its end; *number counts the lines from 1.
static char *batch_next_line(char **buf, size_t *cap, long *number) {
    ssize_t n = getline(buf, cap, batch.list);
    if (n < 0) return nullptr;
    ++*number;
    char *p = *buf, *end = p + n;
    while (end > p && (end[-1] == '\n' || end[-1] == '\r' || end[-1] == ' ' || end[-1] == '\t'))
        end--;
    *end = '\0';
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

static int batch_is_machine(const char *line) { return *line && *line != '#'; }

// The machine lines of the shard, counted once before the batch, where the
// list is a file that can be read twice.
static void batch_count(void) {
    struct stat st;
    if (batch.list == stdin || fstat(fileno(batch.list), &st) != 0 || !S_ISREG(st.st_mode)) return;
    char *buf = nullptr;
    size_t cap = 0;
    long number = 0;
    uint64_t k = 0;
    for (char *line; (line = batch_next_line(&buf, &cap, &number));)
        if (batch_is_machine(line))
            batch.total += k++ % stats_options.shards == stats_options.shard;
    free(buf);
    rewind(batch.list);
    batch.total_known = !ferror(batch.list);
}

// The --tape file's bytes, read once.
static int batch_read_tape(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        stats_error("kann das Band nicht oeffnen", "cannot open the tape", path, nullptr);
        return 0;
    }
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) batch.tape.append(buf, n);
    int failed = ferror(f);
    fclose(f);
    if (failed) stats_error("kann das Band nicht lesen", "cannot read the tape", path, nullptr);
    return !failed;
}

// --- one machine ---

// The tape and the rules of a machine, or 0 with the reason in error.
static int batch_load(const char *machine, std::string *error) {
    current = Transition{}; // as at the start of a program: the loader relies on it
    if (!stack_init(&tape_left)) {
        *error = stats_tr("kein Speicher fuer das Band", "no memory for the tape");
        return 0;
    }
    if (!stack_init(&tape_right)) {
        stack_destroy(&tape_left);
        *error = stats_tr("kein Speicher fuer das Band", "no memory for the tape");
        return 0;
    }
    rule_list_init();
    for (char c : batch.tape)
        if (!stack_append(&tape_right, c)) {
            *error = stats_tr("kein Speicher fuer das Band", "no memory for the tape");
            return 0;
        }
    if (textform_is_argument(machine)) {
        TextformShape shape;
        TextformError err;
        if (textform_read(machine, stats_options.undefined, &shape, &err)) return 1;
        *error = err.text;
        return 0;
    }
    TextformError missed;
    if (textform_missed(machine, &missed)) {
        *error = missed.text;
        return 0;
    }
    int fault, element;
    if (load_function_quietly(machine, &fault, &element)) return 1;
    if (fault == LOAD_OPEN) {
        *error = stats_tr("Kann Zustandsuebergangsfunktions-Datei nicht oeffnen",
                          "can not open state-transition function");
        return 0;
    }
    char text[160];
    snprintf(text, sizeof text,
             fault == LOAD_FORMAT
                 ? stats_tr("Falsches Format oder Lesefehler in Zustandsuebergangsfunktions-"
                            "Datei, Element %d",
                            "wrong format or read error in state-transition function file, "
                            "element %d")
                 : stats_tr("Kann neues Listenelement nicht einfuegen : Speicherproblem, "
                            "Element %d",
                            "can not insert new list element : memory problem, element %d"),
             element);
    *error = text;
    return 0;
}

// One machine's run, from its loaded rules and tape to its figures: the one
// call that an engine of another kind takes over for the whole batch.
static void batch_run(StatsResult *r) {
    if (stats_options.fast)
        stats_run_fast(r);
    else
        r->end = stats_run(&r->st);
    index_free(); // the run's, built by machine_start
    if (!r->big.on) stats_measure(r);
}

// s as a JSON string's content.
static void batch_json_string(std::string *out, const char *s) {
    for (; *s; s++) {
        unsigned char c = (unsigned char)*s;
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += (char)c;
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\t') {
            *out += "\\t";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c < 0x20) {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c);
            *out += u;
        } else {
            *out += (char)c;
        }
    }
}

// The line made in batch.out onto stdout, whole and at once: a batch killed
// at any moment, even in a machine that never ends, leaves every line of the
// machines done behind, and no part of one.
static void batch_emit(void) {
    fwrite(batch.out.data(), 1, batch.out.size(), stdout);
    fflush(stdout);
}

// A line is the machine, its first field, and what follows it, such as the
// figures published for it, which the JSON keeps as the line's tag; a line
// that names a file as a whole is that file.
static void batch_machine(long line, char *machine) {
    struct stat st;
    char *tag = machine + (stat(machine, &st) == 0 ? strlen(machine) : strcspn(machine, " \t"));
    if (*tag) *tag++ = '\0';
    tag += strspn(tag, " \t");
    char head[48];
    snprintf(head, sizeof head, "{\"line\": %ld, \"machine\": \"", line);
    batch.out.clear();
    batch.out += head;
    batch_json_string(&batch.out, machine);
    batch.out += "\", ";
    if (*tag) {
        batch.out += "\"tag\": \"";
        batch_json_string(&batch.out, tag);
        batch.out += "\", ";
    }
    std::string error;
    double t0 = stats_clock();
    if (!batch_load(machine, &error)) {
        release_all();
        batch.out += "\"error\": \"";
        batch_json_string(&batch.out, error.c_str());
        batch.out += "\"}\n";
        batch.errors++;
    } else {
        StatsResult r = {};
        batch_run(&r);
        release_all();
        batch.ended[r.end]++;
        std::string figures(STATS_JSON_FIGURES + 12 * r.big.steps.size() + 12 * r.big.cells.size(),
                            '\0');
        stats_json_figures(&figures[0], figures.size(), &r);
        figures.resize(strlen(figures.c_str()));
        batch.out += figures;
        batch.out += "}\n";
        stats_fast_release();
    }
    double seconds = stats_clock() - t0;
    if (seconds > batch.slowest || batch.done == 0) {
        batch.slowest = seconds;
        batch.slowest_line = line;
    }
    batch.done++;
    batch_emit();
}

// --- the progress line and the summary ---

// Seconds with three decimals, the decimal sign of the user's language.
static const char *batch_seconds(char *buf, size_t size, double seconds) {
    snprintf(buf, size, "%.3f", seconds);
    if (options.opt_german) *strchr(buf, '.') = ',';
    return buf;
}

// "3 of 4 machines", or "3 machines" when the list's length is not known;
// the German words after their numbers.
static std::string batch_how_many(void) {
    char done[32], total[32];
    stats_grouped(done, sizeof done, (int64_t)batch.done);
    std::string s = done;
    if (batch.total_known)
        s += stats_tr(" von ", " of ") +
             std::string(stats_grouped(total, sizeof total, (int64_t)batch.total));
    return s;
}

static void batch_draw(double t) {
    char rate[32], secs[32], line[320];
    long whole = (long)t;
    std::string done = batch_how_many();
    int n = snprintf(line, sizeof line, "\r%s %s | %s %s | %s %ld, %s s | %ld:%02ld:%02ld",
                     stats_tr("Automaten", "machines"), done.c_str(),
                     stats_grouped(rate, sizeof rate, (int64_t)stats_rate(batch.done, t)),
                     stats_tr("Automaten/s", "machines/s"),
                     stats_tr("langsamster: Zeile", "slowest: line"), batch.slowest_line,
                     batch_seconds(secs, sizeof secs, batch.slowest), whole / 3600, whole / 60 % 60,
                     whole % 60);
    if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
    if (n > batch.width) n = batch.width; // a wrapped line is not redrawn
    fwrite(line, 1, (size_t)n, stderr);
    fputs("\033[K", stderr);
    batch.line_shown = 1;
}

// After each machine: the progress line, as often as stats_draw_every lets it.
static void batch_tick(void) {
    if (!batch.progress) return;
    double t = stats_clock() - batch.start;
    if (t < batch.next_draw) return;
    if (stats_in_front()) batch_draw(t);
    batch.next_draw = t + stats_draw_every;
}

// How many of each ending, the lines that did not load, and the time.
static void batch_summary(void) {
    static const int ends[] = {END_FINAL,         END_EMPTY_SET,  END_TAPE_LIMIT,
                               END_OUT_OF_MEMORY, END_STEP_LIMIT, STATS_END_RUNAWAY};
    char secs[32], n[32];
    std::string s = "dorvex-stats: ";
    if (batch_interrupted) s += stats_tr("abgebrochen nach ", "interrupted after ");
    s += batch_how_many() + stats_tr(" Automaten in ", " machines in ") +
         batch_seconds(secs, sizeof secs, stats_clock() - batch.start) + " s";
    const char *sep = ": ";
    for (int end : ends)
        if (batch.ended[end]) {
            s += sep + std::string(stats_grouped(n, sizeof n, (int64_t)batch.ended[end])) + " " +
                 stats_ending_text(end);
            sep = ", ";
        }
    if (batch.errors)
        s += sep + std::string(stats_grouped(n, sizeof n, (int64_t)batch.errors)) +
             stats_tr(" nicht geladen", " not loaded");
    s += "\n";
    fputs(s.c_str(), stderr);
}

// --- the batch ---

static int batch_open(void) {
    const char *path = stats_options.batch;
    batch.list = strcmp(path, "-") ? fopen(path, "r") : stdin;
    if (!batch.list) {
        stats_error("kann die Liste nicht oeffnen", "cannot open the list", path, nullptr);
        return 0;
    }
    if (stats_options.tape && !batch_read_tape(stats_options.tape)) {
        if (batch.list != stdin) fclose(batch.list);
        return 0;
    }
    return 1;
}

int stats_batch(void) {
    if (!batch_open()) return 1;
    int terminal = isatty(2);
    if (terminal) batch_count();
    batch.progress = terminal && !stats_options.quiet;
    struct winsize ws;
    batch.width = ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    batch.next_draw = stats_draw_every;
    setvbuf(stdout, batch_buffer, _IOFBF, sizeof batch_buffer);
    batch_catch_sigint();
    batch.start = stats_clock();
    char *buf = nullptr;
    size_t cap = 0;
    long number = 0;
    uint64_t k = 0;
    for (char *line; !batch_interrupted && (line = batch_next_line(&buf, &cap, &number));) {
        if (!batch_is_machine(line) || k++ % stats_options.shards != stats_options.shard) continue;
        batch_machine(number, line);
        batch_tick();
        if (ferror(stdout)) break; // nobody reads any more
    }
    free(buf);
    int read_failed = ferror(batch.list);
    if (batch.list != stdin) fclose(batch.list);
    fflush(stdout);
    batch_clear_line();
    if (terminal) batch_summary();
    if (read_failed)
        stats_error("kann die Liste nicht lesen", "cannot read the list", stats_options.batch,
                    nullptr);
    if (batch_interrupted) return 130;
    return batch.errors || read_failed || ferror(stdout) ? 1 : 0;
}
