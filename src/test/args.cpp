// dorvex-test's command line: the table, the machines and the options, in
// any order; every fault told on standard error with the usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <unistd.h>

#include "companion/companion.h"
#include "driver/options.h"
#include "generated/version.h"
#include "platform/membudget.h"
#include "rules/textform.h"
#include "test/grade.h"

GradeOptions grade_options = {0,       0, nullptr, 0, GRADE_MAX_STEPS, 0, TEXTFORM_HALT_RULE,
                              nullptr, {}};

static const char *const grade_usage_en =
    "usage: dorvex-test TABLE MACHINE... [-g] [-j N] [--max-steps N] [--exact]\n"
    "                   [--tap | --json] [--junit FILE] [--undefined halt|empty]\n"
    "       dorvex-test --help | --version\n"
    "\n"
    "Runs each MACHINE (a function file, or a machine in the one-line text form)\n"
    "on every case of TABLE and says which cases give what the table wants.\n"
    "Exit status: 0 every case passed, 1 a case failed, 2 a usage or table error.\n"
    "\n"
    "  -g                  German texts\n"
    "  -j N                N cases at once (default: one for each core)\n"
    "  --max-steps N       a case ends after N steps (default 1000000)\n"
    "  --exact             final tapes compared with their blanks at both ends\n"
    "  --tap               the results in TAP (version 13)\n"
    "  --json              the results as JSON Lines, one per machine and case\n"
    "  --junit FILE        the results also as JUnit XML into FILE\n"
    "  --undefined MODE    --- in the text form: halt (the default) or empty\n"
    "  --help, --version   this text, or the version\n";

static const char *const grade_usage_de =
    "Aufruf: dorvex-test TABELLE AUTOMAT... [-g] [-j N] [--max-steps N] [--exact]\n"
    "                    [--tap | --json] [--junit DATEI] [--undefined halt|empty]\n"
    "        dorvex-test --help | --version\n"
    "\n"
    "Laesst jeden AUTOMATEN (eine Funktionsdatei oder ein Automat in der\n"
    "einzeiligen Textform) auf jedem Fall der TABELLE laufen und sagt, welche\n"
    "Faelle ergeben, was die Tabelle erwartet.\n"
    "Rueckgabewert: 0 alle Faelle bestanden, 1 ein Fall nicht bestanden,\n"
    "2 ein Fehler im Aufruf oder in der Tabelle.\n"
    "\n"
    "  -g                  deutsche Texte\n"
    "  -j N                N Faelle zugleich (Vorgabe: einer je Kern)\n"
    "  --max-steps N       ein Fall endet nach N Schritten (Vorgabe 1000000)\n"
    "  --exact             Endbaender samt ihren Leerzeichen an beiden Enden vergleichen\n"
    "  --tap               die Ergebnisse in TAP (Version 13)\n"
    "  --json              die Ergebnisse als JSON Lines, eine je Automat und Fall\n"
    "  --junit DATEI       die Ergebnisse auch als JUnit-XML in DATEI\n"
    "  --undefined MODUS   --- in der Textform: halt (Vorgabe) oder empty\n"
    "  --help, --version   dieser Text, oder die Version\n";

static int grade_usage_error(const char *german, const char *english, const char *arg) {
    comp_error(german, english, arg, nullptr);
    fputs(comp_tr(grade_usage_de, grade_usage_en), stderr);
    return -1;
}

// The cores this process may run on.
static int grade_cores(void) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

// A decimal number from 1 to max, digits only.
static int grade_number(const char *s, uint64_t max, uint64_t *v) {
    if (!*s) return 0;
    uint64_t n = 0;
    for (const char *p = s; *p; p++) {
        if (*p < '0' || *p > '9') return 0;
        unsigned d = (unsigned)(*p - '0');
        if (n > (max - d) / 10) return 0;
        n = n * 10 + d;
    }
    *v = n;
    return n >= 1;
}

int grade_args(int argc, char **argv) {
    GradeOptions *o = &grade_options;
    for (int i = 1; i < argc; i++) // the language first: every message is in it
        if (strcmp(argv[i], "-g") == 0) options.opt_german = 1;
    int plain = 0; // after --, everything is a path
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (plain || a[0] != '-' || a[1] == '\0') {
            if (!o->table)
                o->table = a;
            else
                o->machines.push_back(a);
        } else if (strcmp(a, "--") == 0) {
            plain = 1;
        } else if (strcmp(a, "--help") == 0) {
            fputs(comp_tr(grade_usage_de, grade_usage_en), stdout);
            return 0;
        } else if (strcmp(a, "--version") == 0) {
            printf("dorvex-test %s\n", VERSION_TEXT);
            return 0;
        } else if (strcmp(a, "-g") == 0) {
        } else if (strcmp(a, "--tap") == 0) {
            o->tap = 1;
        } else if (strcmp(a, "--json") == 0) {
            o->json = 1;
        } else if (strcmp(a, "--exact") == 0) {
            o->exact = 1;
        } else if (a[1] == 'j' && a[2]) { // -jN, as make takes it
            uint64_t n;
            if (!grade_number(a + 2, 4096, &n))
                return grade_usage_error("-j will eine Zahl von 1 bis 4096, nicht",
                                         "-j takes a number from 1 to 4096, not", a + 2);
            o->jobs = (int)n;
        } else if (strcmp(a, "-j") == 0 || strcmp(a, "--max-steps") == 0 ||
                   strcmp(a, "--junit") == 0 || strcmp(a, "--undefined") == 0) {
            if (i + 1 >= argc)
                return grade_usage_error("es fehlt der Wert nach", "a value is missing after", a);
            const char *v = argv[++i];
            uint64_t n;
            if (strcmp(a, "--junit") == 0) {
                o->junit = v;
            } else if (strcmp(a, "--undefined") == 0) {
                if (strcmp(v, "halt") && strcmp(v, "empty"))
                    return grade_usage_error("--undefined will halt oder empty, nicht",
                                             "--undefined takes halt or empty, not", v);
                o->undefined = strcmp(v, "halt") ? TEXTFORM_EMPTY : TEXTFORM_HALT_RULE;
            } else if (a[1] == 'j') {
                if (!grade_number(v, 4096, &n))
                    return grade_usage_error("-j will eine Zahl von 1 bis 4096, nicht",
                                             "-j takes a number from 1 to 4096, not", v);
                o->jobs = (int)n;
            } else {
                if (!grade_number(v, UINT64_MAX - 1, &n))
                    return grade_usage_error("--max-steps will eine Zahl ab 1, nicht",
                                             "--max-steps takes a number from 1 on, not", v);
                o->max_steps = n;
            }
        } else {
            return grade_usage_error("unbekannte Option", "unknown option", a);
        }
    }
    if (o->tap && o->json)
        return grade_usage_error("--tap und --json schliessen einander aus",
                                 "--tap and --json exclude each other", nullptr);
    if (!o->table || o->machines.empty())
        return grade_usage_error("es fehlen die Tabelle und ein Automat",
                                 "a table and at least one machine are needed", nullptr);
    if (!o->jobs) o->jobs = grade_cores();
    return 1;
}

int grade_main(int argc, char **argv) {
    comp_start("dorvex-test");
    int args = grade_args(argc, argv);
    if (args <= 0) return comp_args_status(args);
    std::vector<GradeCase> cases;
    if (!grade_table_read(grade_options.table, &cases)) return 2;
    mem_budget_init();
    std::vector<GradeResult> results;
    grade_report_begin(cases, &results);
    grade_run_all(cases, &results, grade_report_one);
    int all = 1;
    for (size_t i = 0; i < results.size(); i++)
        all &= grade_passed(cases[i % cases.size()], results[i]);
    if (!grade_report_end()) return 2;
    return all ? 0 : 1;
}
