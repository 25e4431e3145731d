// dorvex-check's command line and the flow of one file: read it, scan it,
// analyse its rules, print the report or the graph.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "check/check_internal.h"
#include "companion/companion.h"
#include "driver/options.h"
#include "generated/version.h"
#include "rules/textform.h"

ChkOptions chk_options;
ChkFile chk;

// A check that runs out of memory ends the program.
static void chk_out_of_memory(void) {
    fprintf(stderr, "%s",
            chk_tr("dorvex-check: nicht genug Speicher\n", "dorvex-check: out of memory\n"));
    exit(2);
}

// ---- one file ----

static void chk_release(void) {
    chk_in_close();
    chk = ChkFile();
}

// A machine in the text form as its function file, read from memory; 0
// after the message when the text does not read as the form.
static int chk_text(const char *text) {
    std::string file;
    TextformError err;
    options.opt_german = chk_options.german;
    if (!textform_file(text, chk_options.undefined, &file, &err)) {
        textform_print_error(chk_options.dot ? stderr : stdout, "dorvex-check", text, &err);
        return 0;
    }
    chk_in_open_text(file);
    return 1;
}

// The file, the index-th of the command line's files.
static int chk_check(const char *path, int index) {
    std::set_new_handler(chk_out_of_memory);
    chk = ChkFile();
    chk.path = path;
    chk.shown = comp_visible(path);
    if (textform_is_argument(path)) {
        chk.text_form = path; // the graph names its states and symbols as the text does
        if (!chk_text(path)) {
            chk_release();
            return 1;
        }
    } else if (!chk_in_open(path)) {
        chk_release();
        return 2;
    }
    chk_scan();
    if (chk.in.read_error) {
        fprintf(
            stderr,
            chk_tr("dorvex-check: kann %s nicht lesen: %s\n", "dorvex-check: cannot read %s: %s\n"),
            chk.shown.c_str(), strerror(chk.in.read_errno));
        chk_release();
        return 2;
    }
    if (!chk.errors) chk_analyse();
    chk_report(chk_options.dot ? stderr : stdout); // with --dot, stdout holds only the graph
    int result = chk.errors ? 1 : 0;
    if (chk_options.dot && !chk.errors && !chk_dot_file(index)) result = 2;
    chk_release();
    return result;
}

int chk_file(const char *path) { return chk_check(path, 1); }

// ---- the command line ----

static void chk_usage(FILE *out) {
    fputs(chk_tr("Aufruf: dorvex-check [-g] [--undefined halt|empty] [--dot [--from ZUSTAND]\n"
                 "                     [--depth N]] FUNKTION...\n"
                 "        dorvex-check --help | --version\n"
                 "Prueft Zustandsuebergangsfunktions-Dateien fuer dorvex: jeder Fehler mit Zeile,\n"
                 "Spalte und dem, was erwartet wurde. FUNKTION kann auch ein Automat in der\n"
                 "einzeiligen Textform sein, etwa 1RB1LB_1LA1RZ.\n"
                 "  -g              deutsche Meldungen\n"
                 "  --undefined     --- in der Textform: halt (anhaltender Schritt, Vorgabe) oder\n"
                 "                  empty (keine Regel)\n"
                 "  --dot           statt der Meldungen den Zustandsgraphen in DOT (fuer\n"
                 "                  dot -Tpng); die Meldungen dann auf der Standardfehlerausgabe\n"
                 "  --from ZUSTAND  mit --dot: nur die von ZUSTAND aus erreichbaren Zustaende\n"
                 "  --depth N       mit --dot: nur die Zustaende bis N Uebergaenge weit\n"
                 "  --help          dieser Text\n"
                 "  --version       die Version\n",
                 "usage: dorvex-check [-g] [--undefined halt|empty] [--dot [--from STATE]\n"
                 "                    [--depth N]] FUNCTION...\n"
                 "       dorvex-check --help | --version\n"
                 "Checks state-transition function files for dorvex: every mistake with its line,\n"
                 "its column and what was expected. FUNCTION may also be a machine in the\n"
                 "one-line text form, such as 1RB1LB_1LA1RZ.\n"
                 "  -g            German messages\n"
                 "  --undefined   --- in the text form: halt (a halting step, the default) or\n"
                 "                empty (no rule)\n"
                 "  --dot         instead of the diagnostics, the state graph in DOT (for\n"
                 "                dot -Tpng); the diagnostics go to standard error then\n"
                 "  --from STATE  with --dot: only the states reachable from STATE\n"
                 "  --depth N     with --dot: only the states at most N transitions away\n"
                 "  --help        this text\n"
                 "  --version     the version\n"),
          out);
}

// A number for --from or --depth; 0 if arg is none.
static int chk_number(const char *arg, long lo, long *out) {
    char *end;
    errno = 0;
    long v = arg ? strtol(arg, &end, 10) : 0;
    if (!arg || !*arg || *end || errno || v < lo || v > INT32_MAX) return 0;
    *out = v;
    return 1;
}

// An argument that is an option: a machine in the text form may begin with
// ---, and is a file.
static int chk_is_option(const char *a) {
    return a[0] == '-' && a[1] && (!textform_looks_like(a) || !strcmp(a, "--"));
}

// What the command line asks beyond the files.
enum { CHK_RUN, CHK_HELP, CHK_VERSION, CHK_BAD };

static int chk_usage_error(const char *de, const char *en, const char *arg) {
    fprintf(stderr, chk_tr(de, en), comp_visible(arg).c_str());
    chk_usage(stderr);
    return CHK_BAD;
}

// The options; files counts the files. -g counts wherever it stands, so
// the command line is read for it first.
static int chk_options_of(int argc, char **argv, int *files) {
    chk_options = ChkOptions{};
    chk_options.undefined = TEXTFORM_HALT_RULE;
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], "-g")) chk_options.german = 1;
    options.opt_german = chk_options.german; // the companions' shared texts
    int ask = CHK_RUN;
    *files = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        long v;
        if (!strcmp(a, "-g")) continue;
        if (!strcmp(a, "--dot")) {
            chk_options.dot = 1;
        } else if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            ask = CHK_HELP;
        } else if (!strcmp(a, "--version")) {
            if (ask != CHK_HELP) ask = CHK_VERSION;
        } else if (!strcmp(a, "--from") || !strcmp(a, "--depth")) {
            int depth = a[2] == 'd';
            if (!chk_number(i + 1 < argc ? argv[i + 1] : nullptr, depth ? 0 : INT32_MIN, &v))
                return chk_usage_error("dorvex-check: '%s' braucht eine Zahl\n",
                                       "dorvex-check: '%s' needs a number\n", a);
            i++;
            if (depth) {
                chk_options.depth_set = 1;
                chk_options.depth = (int)v;
            } else {
                chk_options.from_set = 1;
                chk_options.from = (int32_t)v;
            }
        } else if (!strcmp(a, "--undefined")) {
            const char *mode = i + 1 < argc ? argv[i + 1] : "";
            if (strcmp(mode, "halt") && strcmp(mode, "empty"))
                return chk_usage_error("dorvex-check: '%s' braucht halt oder empty\n",
                                       "dorvex-check: '%s' needs halt or empty\n", a);
            chk_options.undefined =
                !strcmp(argv[++i], "empty") ? TEXTFORM_EMPTY : TEXTFORM_HALT_RULE;
        } else if (chk_is_option(a)) {
            return chk_usage_error("dorvex-check: unbekannte Option '%s'\n",
                                   "dorvex-check: unknown option '%s'\n", a);
        } else {
            (*files)++;
        }
    }
    if (ask != CHK_RUN) return ask;
    if ((chk_options.from_set || chk_options.depth_set) && !chk_options.dot)
        return chk_usage_error("dorvex-check: '%s' gilt nur mit --dot\n",
                               "dorvex-check: '%s' goes with --dot only\n",
                               chk_options.from_set ? "--from" : "--depth");
    if (!*files) {
        chk_usage(stderr);
        return CHK_BAD;
    }
    return CHK_RUN;
}

int chk_main(int argc, char **argv) {
    comp_program = "dorvex-check";
    int files;
    int ask = chk_options_of(argc, argv, &files);
    if (ask == CHK_BAD) return 2;
    if (ask == CHK_HELP) chk_usage(stdout);
    if (ask == CHK_VERSION) printf("dorvex-check %s\n", VERSION_TEXT);
    if (ask != CHK_RUN) return comp_close_stdout() ? 0 : 2;
    int status = 0, index = 0;
    if (chk_options.dot) chk_dot_begin(files);
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "--from") || !strcmp(a, "--depth") || !strcmp(a, "--undefined")) i++;
        if (chk_is_option(a)) continue;
        int result = chk_check(a, ++index);
        if (result > status) status = result;
    }
    if (chk_options.dot) chk_dot_end();
    return comp_close_stdout() ? status : 2;
}
