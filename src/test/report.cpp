// The reports: a line for each case as its result comes (text or TAP), or
// a JSON line; after each machine its summary, after several machines the
// class at a glance; and at the end the JUnit XML file. Tapes are shown as
// the table writes them, so that a line can be copied into the table.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "companion/companion.h"
#include "test/grade.h"

// What the reports need between their calls.
struct GradeReport {
    const std::vector<GradeCase> *cases;
    std::vector<GradeResult> *results;
    std::vector<size_t> passed; // by machine
    int several;                // more than one machine: names on the lines, the class table
};

static GradeReport grade_rep;

// A tape shown longer than this is cut, its length told.
enum { GRADE_SHOWN_CELLS = 80 };

std::string grade_quoted(const std::string &bytes) {
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c == '\n')
            s += "\\n";
        else if (c == '\t')
            s += "\\t";
        else if (c == '\\' || c == '"')
            s += std::string("\\") + (char)c;
        else if (c >= ' ' && c < 127)
            s += (char)c;
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s + "\"";
}

// A final tape as a message shows it: quoted, cut after GRADE_SHOWN_CELLS.
static std::string grade_shown_tape(const std::string &tape) {
    if (tape.size() <= GRADE_SHOWN_CELLS) return grade_quoted(tape);
    std::string s = grade_quoted(tape.substr(0, GRADE_SHOWN_CELLS));
    s.insert(s.size() - 1, "...");
    char n[64];
    snprintf(n, sizeof n, comp_tr(" (%zu Zellen)", " (%zu cells)"), tape.size());
    return s + n;
}

static const char *grade_ending_word(int end) {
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
    return "?";
}

static std::string grade_num(uint64_t v) { return std::to_string(v); }

// The ending of a run with its state where one tells, and its steps.
static std::string grade_got(const GradeResult &r) {
    std::string s = grade_ending_word(r.end);
    if (r.end == END_EMPTY_SET || r.end == END_STEP_LIMIT)
        s += comp_tr(" im Zustand ", " in state ") + std::to_string(r.state);
    s += comp_tr(" nach ", " after ") + grade_num(r.steps);
    s += r.steps == 1 ? comp_tr(" Schritt", " step") : comp_tr(" Schritten", " steps");
    if (r.end == END_STEP_LIMIT) s += " (--max-steps " + grade_num(grade_options.max_steps) + ")";
    return s;
}

// The case's options and what it wants, as the table writes them.
static std::string grade_options_text(const GradeCase &c) {
    std::string s;
    if (c.linear) s += " -l";
    if (c.exact) s += " -x";
    return s;
}

static std::string grade_wanted_ending(const GradeCase &c) {
    std::string s = grade_ending_word(c.ending);
    if (c.state_set) s += ":" + std::to_string(c.state);
    return s;
}

static std::string grade_wanted(const GradeCase &c) {
    std::string s;
    if (c.ending != END_NONE) s += " " + grade_wanted_ending(c);
    if (c.tape_set) s += " tape=" + c.want_tape_name;
    if (c.steps_set) s += " steps=" + grade_num(c.steps);
    if (c.head_set) s += " head=" + std::to_string(c.head);
    return s;
}

static int grade_wants_nothing(const GradeCase &c) {
    return c.ending == END_NONE && !c.tape_set && !c.steps_set && !c.head_set;
}

// What differs from what the case wants, the parts joined by "; ".
static std::string grade_differences(const GradeCase &c, const GradeResult &r) {
    std::string s;
    const char *wanted = comp_tr("erwartet ", "wanted "), *got = comp_tr(", erhalten ", ", got ");
    auto part = [&s](const std::string &p) { s += (s.empty() ? "" : "; ") + p; };
    if (c.ending != END_NONE && (c.ending != r.end || (c.state_set && c.state != r.state)))
        part(wanted + grade_wanted_ending(c) + got + grade_got(r));
    if (c.tape_set && c.want_tape != r.tape)
        part(wanted + std::string("tape=") + grade_shown_tape(c.want_tape) + got +
             grade_shown_tape(r.tape));
    if (c.steps_set && c.steps != r.steps)
        part(wanted + std::string("steps=") + grade_num(c.steps) + got + grade_num(r.steps));
    if (c.head_set && c.head != r.head)
        part(wanted + std::string("head=") + std::to_string(c.head) + got + std::to_string(r.head));
    return s;
}

int grade_passed(const GradeCase &c, const GradeResult &r) {
    return r.loaded && grade_differences(c, r).empty();
}

static const char *grade_not_loaded(void) {
    return comp_tr("der Automat laesst sich nicht laden", "the machine does not load");
}

// The description of a case's line: after "ok N - ", or the testcase's name.
static std::string grade_description(const GradeCase &c, const GradeResult &r, int passed) {
    std::string s = c.name + grade_options_text(c);
    if (!r.loaded) return s + ": " + grade_not_loaded();
    if (!passed) return s + ": " + grade_differences(c, r);
    if (grade_wants_nothing(c))
        return s + ": " + grade_got(r) + ", tape " + grade_shown_tape(r.tape);
    return s + grade_wanted(c);
}

static std::string grade_machine_name(size_t m) { return comp_visible(grade_options.machines[m]); }

// --- text and TAP ---

// A line as TAP reads it: a # would start a directive.
static std::string grade_tap_safe(const std::string &s) {
    std::string out;
    for (char c : s) out += c == '#' ? std::string("\\#") : std::string(1, c);
    return out;
}

// A comment line: on TAP's stream after "# ".
static void grade_say(const std::string &line) {
    if (grade_options.tap) fputs("# ", stdout);
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
}

// The loader's message, a line each, indented.
static void grade_say_error(size_t m, const std::string &error) {
    grade_say(grade_machine_name(m) + ": " + grade_not_loaded() + ":");
    size_t at = 0;
    while (at < error.size()) {
        size_t end = error.find('\n', at);
        if (end == std::string::npos) end = error.size();
        grade_say("  " + error.substr(at, end - at));
        at = end + 1;
    }
}

static std::string grade_count_line(size_t m) {
    size_t n = grade_rep.cases->size(), ok = grade_rep.passed[m];
    char buf[200];
    if (ok == n && n == 1)
        snprintf(buf, sizeof buf, "%s", comp_tr("1 Fall bestanden", "1 case passed"));
    else if (ok == n)
        snprintf(buf, sizeof buf, comp_tr("alle %zu Faelle bestanden", "all %zu cases passed"), n);
    else
        snprintf(buf, sizeof buf,
                 comp_tr("%zu von %zu Faellen bestanden, %zu nicht bestanden",
                         "%zu of %zu cases passed, %zu failed"),
                 ok, n, n - ok);
    return grade_machine_name(m) + ": " + buf;
}

static void grade_line(size_t index, int passed) {
    size_t n = grade_rep.cases->size(), m = index / n;
    const GradeCase &c = (*grade_rep.cases)[index % n];
    const GradeResult &r = (*grade_rep.results)[index];
    std::string word = passed ? "ok" : grade_options.tap ? "not ok" : comp_tr("nicht ok", "not ok");
    size_t number = grade_options.tap ? index + 1 : index % n + 1;
    std::string d = grade_description(c, r, passed);
    if (grade_rep.several && grade_options.tap) d = grade_machine_name(m) + ": " + d;
    std::string line = word + " " + std::to_string(number) + " - " + d;
    if (grade_options.tap) line = grade_tap_safe(line);
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
}

// --- JSON Lines ---

// A tape's cells as a JSON string's content: each cell one character, the
// byte's value its number, so that the bytes come back as they were.
static void grade_json_cells(std::string *out, const std::string &s) {
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += (char)c;
        } else if (c < 0x20 || c >= 0x7f) {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c);
            *out += u;
        } else {
            *out += (char)c;
        }
    }
}

static void grade_json_field(std::string *out, const char *key, const std::string &v, int cells) {
    *out += std::string(", \"") + key + "\": \"";
    if (cells)
        grade_json_cells(out, v);
    else
        comp_json_string(out, v.data(), v.size());
    *out += '"';
}

static void grade_json_line(size_t index, int passed) {
    size_t n = grade_rep.cases->size(), m = index / n;
    const GradeCase &c = (*grade_rep.cases)[index % n];
    const GradeResult &r = (*grade_rep.results)[index];
    std::string s = "{\"machine\": \"";
    comp_json_string(&s, grade_options.machines[m], strlen(grade_options.machines[m]));
    s += "\", \"case\": " + grade_num(index % n + 1) + ", \"line\": " + std::to_string(c.line);
    grade_json_field(&s, "name", c.name, 0);
    s += std::string(", \"passed\": ") + (passed ? "true" : "false");
    s += std::string(", \"loaded\": ") + (r.loaded ? "true" : "false");
    if (r.loaded) {
        s += std::string(", \"ending\": \"") + grade_ending_word(r.end) + "\"";
        s += ", \"state\": " + std::to_string(r.state) + ", \"steps\": " + grade_num(r.steps) +
             ", \"head\": " + std::to_string(r.head);
        grade_json_field(&s, "tape", r.tape, 1);
    } else {
        grade_json_field(&s, "error", r.error, 0);
    }
    s += ", \"wanted\": {";
    std::string w;
    if (c.ending != END_NONE)
        w += std::string(", \"ending\": \"") + grade_ending_word(c.ending) + "\"";
    if (c.state_set) w += ", \"state\": " + std::to_string(c.state);
    if (c.tape_set) grade_json_field(&w, "tape", c.want_tape, 1);
    if (c.steps_set) w += ", \"steps\": " + grade_num(c.steps);
    if (c.head_set) w += ", \"head\": " + std::to_string(c.head);
    if (c.linear) w += ", \"linear\": true";
    if (c.exact || grade_options.exact) w += ", \"exact\": true";
    s += w.empty() ? "" : w.substr(2);
    s += "}";
    if (!passed)
        grade_json_field(&s, "message", r.loaded ? grade_differences(c, r) : grade_not_loaded(), 0);
    s += "}\n";
    fputs(s.c_str(), stdout);
}

// --- the flow of the reports ---

void grade_report_begin(const std::vector<GradeCase> &cases, std::vector<GradeResult> *results) {
    grade_rep.cases = &cases;
    grade_rep.results = results;
    grade_rep.passed.assign(grade_options.machines.size(), 0);
    grade_rep.several = grade_options.machines.size() > 1;
    if (grade_options.tap)
        printf("TAP version 13\n1..%zu\n", cases.size() * grade_options.machines.size());
}

void grade_report_one(size_t index) {
    size_t n = grade_rep.cases->size(), m = index / n;
    const GradeResult &r = (*grade_rep.results)[index];
    int passed = grade_passed((*grade_rep.cases)[index % n], r);
    grade_rep.passed[m] += passed;
    if (grade_options.json) {
        grade_json_line(index, passed);
        return;
    }
    if (index % n == 0) {
        if (grade_rep.several) grade_say(grade_machine_name(m) + ":");
        if (!r.loaded) grade_say_error(m, r.error);
    }
    grade_line(index, passed);
    if (index % n == n - 1) grade_say(grade_count_line(m));
}

// The width of a name on the screen: its characters, not its bytes.
static size_t grade_width(const std::string &s) {
    size_t w = 0;
    for (unsigned char c : s) w += (c & 0xC0) != 0x80;
    return w;
}

// Several machines: each with its passed and failed cases, then how many
// passed every case.
static void grade_class_table(void) {
    std::string head = comp_tr("Automat", "machine");
    size_t width = grade_width(head);
    for (size_t m = 0; m < grade_options.machines.size(); m++)
        if (grade_width(grade_machine_name(m)) > width) width = grade_width(grade_machine_name(m));
    const char *passed = comp_tr("bestanden", "passed"),
               *failed = comp_tr("nicht bestanden", "failed");
    std::string pad(width - grade_width(head), ' ');
    char buf[200];
    snprintf(buf, sizeof buf, "  %s  %s", passed, failed);
    if (!grade_options.tap) fputc('\n', stdout);
    grade_say(head + pad + buf);
    size_t n = grade_rep.cases->size(), all = 0;
    int wp = (int)strlen(passed), wf = (int)strlen(failed);
    for (size_t m = 0; m < grade_options.machines.size(); m++) {
        std::string name = grade_machine_name(m);
        snprintf(buf, sizeof buf, "  %*zu  %*zu", wp, grade_rep.passed[m], wf,
                 n - grade_rep.passed[m]);
        std::string line = name + std::string(width - grade_width(name), ' ') + buf;
        if (!(*grade_rep.results)[m * n].loaded)
            line += std::string("  ") + comp_tr("laedt nicht", "does not load");
        grade_say(line);
        all += grade_rep.passed[m] == n;
    }
    snprintf(buf, sizeof buf,
             comp_tr("%zu von %zu Automaten bestehen alle Faelle",
                     "%zu of %zu machines pass every case"),
             all, grade_options.machines.size());
    grade_say(buf);
}

// XML text: the five characters escaped, control bytes in the table's form.
static std::string grade_xml(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else if (c < 0x20 && c != '\n' && c != '\t') {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += (char)c;
    }
    return out;
}

// One testsuite per machine, one testcase per case.
static int grade_junit(const char *path) {
    FILE *f = fopen(path, "w");
    if (!f) {
        comp_error("kann die JUnit-Datei nicht schreiben", "can not write the JUnit file", path,
                   strerror(errno));
        return 0;
    }
    size_t n = grade_rep.cases->size(), machines = grade_options.machines.size(), passed = 0;
    for (size_t p : grade_rep.passed) passed += p;
    fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    fprintf(f, "<testsuites name=\"dorvex-test\" tests=\"%zu\" failures=\"%zu\" errors=\"0\">\n",
            n * machines, n * machines - passed);
    for (size_t m = 0; m < machines; m++) {
        std::string name = grade_xml(grade_machine_name(m));
        fprintf(f,
                "  <testsuite name=\"%s\" tests=\"%zu\" failures=\"%zu\" errors=\"0\" "
                "skipped=\"0\">\n",
                name.c_str(), n, n - grade_rep.passed[m]);
        for (size_t i = 0; i < n; i++) {
            const GradeCase &c = (*grade_rep.cases)[i];
            const GradeResult &r = (*grade_rep.results)[m * n + i];
            int ok = grade_passed(c, r);
            std::string title =
                grade_xml(std::to_string(i + 1) + ": " + c.name + grade_options_text(c) +
                          (grade_wants_nothing(c) ? "" : grade_wanted(c)));
            fprintf(f, "    <testcase classname=\"%s\" name=\"%s\"", name.c_str(), title.c_str());
            if (ok && grade_wants_nothing(c)) {
                fprintf(f, ">\n      <system-out>%s</system-out>\n    </testcase>\n",
                        grade_xml(grade_got(r) + ", tape " + grade_shown_tape(r.tape)).c_str());
            } else if (ok) {
                fprintf(f, "/>\n");
            } else {
                std::string message = r.loaded ? grade_differences(c, r) : grade_not_loaded();
                std::string body = comp_visible(grade_options.table) + ":" +
                                   std::to_string(c.line) + ": " + message;
                if (!r.loaded) body += "\n" + r.error.substr(0, r.error.find_last_not_of('\n') + 1);
                fprintf(f, ">\n      <failure message=\"%s\">%s</failure>\n    </testcase>\n",
                        grade_xml(message).c_str(), grade_xml(body).c_str());
            }
        }
        fprintf(f, "  </testsuite>\n");
    }
    fprintf(f, "</testsuites>\n");
    int ok = fflush(f) == 0 && !ferror(f);
    ok = fclose(f) == 0 && ok;
    if (!ok)
        comp_error("kann die JUnit-Datei nicht schreiben", "can not write the JUnit file", path,
                   nullptr);
    return ok;
}

int grade_report_end(void) {
    if (grade_rep.several && !grade_options.json) grade_class_table();
    int ok = 1;
    if (grade_options.junit) ok = grade_junit(grade_options.junit);
    return comp_close_stdout() && ok;
}
