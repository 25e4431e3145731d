// The screen of dorvex-watch, with ncurses: the rows of the earlier steps,
// the tape row, three status lines and the key line; the keys, the speed
// and the terminal's size.
#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "companion/companion.h"
#include "driver/options.h"
#include "rules/rules.h"
#include "rules/textform.h"
#include "tape/tape.h"
#include "watch.h"

// The lines at the bottom, from the tape row down.
enum { WATCH_BOTTOM_LINES = 5 };

// Colour pairs.
enum { WATCH_PAIR_HEAD = 1, WATCH_PAIR_END, WATCH_PAIR_ODD, WATCH_PAIR_NOTE };

struct WatchView {
    int running;
    uint64_t speed; // steps a second, 0 for full speed
    double t0;      // the schedule of a running stretch: steps0 at t0
    uint64_t steps0;
    double full_t0; // the measure at full speed
    uint64_t full_steps0;
    uint64_t rate;    // steps a second measured at full speed
    std::string note; // said on the message line until the next key
    int colours;
    std::string prompt; // being asked on the message line, or empty
    std::string answer;
};

static WatchView view;
static struct termios watch_tty_before; // the terminal as we found it
static int watch_tty_saved = 0;
static const char *watch_leave_seq = ""; // leaves the screen's own page, shows the cursor

static const uint64_t watch_speeds[] = {1,     2,      5,      10,     20,     50,    100,
                                        200,   500,    1000,   2000,   5000,   10000, 20000,
                                        50000, 100000, 200000, 500000, 1000000};
static const int watch_speed_count = sizeof watch_speeds / sizeof watch_speeds[0];

static const double WATCH_FRAME = 1.0 / 30; // seconds between drawings while running

// The settings as we found them; what was typed and not read is dropped,
// so that none of it reaches the shell.
static void watch_tty_restore(void) {
    if (!watch_tty_saved) return;
    tcflush(0, TCIFLUSH);
    tcsetattr(0, TCSANOW, &watch_tty_before);
}

// Async-signal-safe: write, tcflush and tcsetattr are.
void watch_screen_emergency(void) {
    if (!watch_tty_saved) return;
    if (write(1, watch_leave_seq, strlen(watch_leave_seq)) < 0) {}
    watch_tty_restore();
}

// --- text ---

static std::string watch_grouped(uint64_t v) { return comp_grouped_text(std::to_string(v)); }

// A machine in the text form: its states by letter and its symbols by
// digit as well.
static int watch_text_form(void) { return function_path && textform_is_argument(function_path); }

static std::string watch_state_text(int32_t state) {
    std::string s = state == STATE_FINAL ? "SF" : std::to_string(state);
    char letter = watch_text_form() ? textform_state_letter(function_path, state) : 0;
    return letter ? s + " (" + letter + ")" : s;
}

static int watch_printable(char c) { return c >= ' ' && c <= '~'; }

static std::string watch_symbol_text(char c) {
    char buf[16];
    if (watch_printable(c))
        snprintf(buf, sizeof buf, "'%c' #%03d", c, (unsigned char)c);
    else
        snprintf(buf, sizeof buf, "#%03d", (unsigned char)c);
    int digit = watch_text_form() ? textform_digit(c) : -1;
    return digit >= 0 ? std::string(buf) + watch_tr(" Ziffer ", " digit ") + std::to_string(digit)
                      : std::string(buf);
}

// Fields put on a line with two blanks between them; the first that does
// not fit, and all after it, are left out. A last field may be cut: it ends
// in "..." then.
static void watch_line(int y, const std::vector<std::string> &fields, int cut_last = 0) {
    move(y, 0);
    clrtoeol();
    std::string line;
    for (size_t i = 0; i < fields.size(); i++) {
        if (fields[i].empty()) continue;
        std::string add = (line.empty() ? "" : "  ") + fields[i];
        if (line.size() + add.size() <= (size_t)COLS) {
            line += add;
            continue;
        }
        if (cut_last && i + 1 == fields.size() && line.size() + 5 < (size_t)COLS)
            line += add.substr(0, (size_t)COLS - line.size() - 3) + "...";
        break;
    }
    for (char &c : line)
        if (!watch_printable(c)) c = '?';
    mvaddnstr(y, 0, line.c_str(), COLS);
}

// --- the tape rows ---

// The first cell in sight: the window moves by a third of its width, only
// when the head leaves its middle third, and is the same for the same head.
static int64_t watch_window(int64_t head) {
    int64_t third = COLS / 3 > 0 ? COLS / 3 : 1;
    int64_t q = head >= 0 ? head / third : -((-head + third - 1) / third);
    return q * third - third;
}

// One tape row: cells lo to hi of syms (the cell in column c is x0 + c),
// the ends marked, the head highlighted.
static void watch_tape_row(int y, int64_t x0, const std::vector<char> &syms, int64_t lo, int64_t hi,
                           int64_t head) {
    move(y, 0);
    for (int c = 0; c < COLS; c++) {
        int64_t x = x0 + c;
        chtype ch = ' ';
        if (x >= lo && x <= hi) {
            char s = syms[(size_t)c];
            if (watch_printable(s))
                ch = (unsigned char)s;
            else
                ch = '.' | (view.colours ? COLOR_PAIR(WATCH_PAIR_ODD) : A_DIM);
        } else if (x == lo - 1 && hi >= lo) {
            ch = (options.opt_linear ? '|' : '<') |
                 (view.colours ? COLOR_PAIR(WATCH_PAIR_END) : A_BOLD);
        } else if (x == hi + 1 && hi >= lo) {
            ch = (options.opt_linear ? '|' : '>') |
                 (view.colours ? COLOR_PAIR(WATCH_PAIR_END) : A_BOLD);
        }
        if (x == head)
            ch = (ch & ~A_COLOR) | (view.colours ? COLOR_PAIR(WATCH_PAIR_HEAD) : A_REVERSE);
        addch(ch);
    }
}

// The tape row of the step the machine stands on and above it, newest at
// the bottom, those of the earlier steps, made from the tape now by the
// undo records.
static void watch_draw_tape(int tape_y) {
    const RunStats &st = watch_run.st;
    int64_t x0 = watch_window(st.head);
    std::vector<char> syms((size_t)COLS, BLANK_SYMBOL);
    int64_t x = st.head;
    for (TapeWalk w = tape_walk(TAPE_RIGHT); tape_walk_more(&w) && x < x0 + COLS; x++) {
        char c = tape_walk_next(&w);
        if (x >= x0) syms[(size_t)(x - x0)] = c;
    }
    x = st.head - 1;
    for (TapeWalk w = tape_walk(TAPE_LEFT); tape_walk_more(&w) && x >= x0; x--) {
        char c = tape_walk_next(&w);
        if (x < x0 + COLS) syms[(size_t)(x - x0)] = c;
    }
    int64_t lo = st.leftmost, hi = st.rightmost, head = st.head;
    watch_tape_row(tape_y, x0, syms, lo, hi, head);
    watch_fill((uint64_t)tape_y);
    int y = tape_y - 1;
    for (uint64_t k = st.steps; y >= 0 && k > 0 && watch_undo_kept(k); k--, y--) {
        WatchUndo u = watch_undo_of(k);
        head += (u.how & WATCH_LEFT) ? 1 : (u.how & WATCH_RIGHT) ? -1 : 0;
        if (u.how & WATCH_ADD_LEFT) lo++;
        if (u.how & WATCH_ADD_RIGHT) hi--;
        if (head >= x0 && head < x0 + COLS) syms[(size_t)(head - x0)] = u.symbol;
        watch_tape_row(y, x0, syms, lo, hi, head);
    }
    for (; y >= 0; y--) {
        move(y, 0);
        clrtoeol();
    }
}

// --- the status lines ---

static std::string watch_ending_text(int end) {
    switch (end) {
    case END_FINAL:
        return watch_tr("Der Automat hat terminiert. Er ist in einen Endezustand uebergangen !",
                        "The machine has terminated. It has reached a final state !");
    case END_EMPTY_SET:
        return watch_tr("Der Automat hat terminiert. Er ist zur leeren Menge als Folgezustand "
                        "uebergegangen !",
                        "The machine has terminated. It has reached the empty set state !");
    case END_TAPE_LIMIT:
        return watch_tr("Der Automat hat terminiert. Es wurden die Bandgrenzen ueber- bzw. "
                        "unterschritten !",
                        "The machine has terminated. The tape limit has been reached !");
    case END_OUT_OF_MEMORY:
        return watch_tr("Der Automat hat terminiert. Es ist nicht genuegend Speicher vorhanden !",
                        "The machine has terminated. Out of memory !");
    }
    return "";
}

static std::string watch_speed_text(void) {
    if (view.speed != 0) return watch_grouped(view.speed) + watch_tr(" Schritte/s", " steps/s");
    std::string s = watch_tr("volles Tempo", "full speed");
    if (view.rate) s += ", " + watch_grouped(view.rate) + watch_tr(" Schritte/s", " steps/s");
    return s;
}

static std::string watch_breaks_text(void) {
    std::string s;
    for (int32_t state : watch_break_states) s += (s.empty() ? "" : ", ") + watch_state_text(state);
    for (int32_t state : watch_break_in_states)
        s += (s.empty() ? "in " : ", in ") + watch_state_text(state);
    for (int c = 0; c < 256; c++)
        if (watch_break_symbols[c]) s += (s.empty() ? "" : ", ") + watch_symbol_text((char)c);
    return s.empty() ? s : watch_tr("Haltepunkte: ", "breakpoints: ") + s;
}

// The rule of the last step, as the file writes it; at the end by the empty
// set, the rule (or its absence) that ended it.
static std::string watch_rule_field(void) {
    const RunStats &st = watch_run.st;
    int32_t state;
    char symbol;
    if (watch_run.end == END_EMPTY_SET) {
        if (!watch_run.on_cell) return ""; // a bounded tape without cells: no step could look
        state = st.state;
        symbol = watch_run.symbol;
    } else if (st.steps > 0 && watch_undo_kept(st.steps)) {
        WatchUndo u = watch_undo_of(st.steps);
        state = u.state;
        symbol = u.symbol;
    } else {
        return "";
    }
    std::string text;
    long line;
    if (!watch_rule_text(state, symbol, &text, &line))
        return watch_tr("keine Regel fuer ", "no rule for ") + watch_state_text(state) + " " +
               watch_symbol_text(symbol);
    if (line == 0) return text; // a text form: no file, no line
    char head[64];
    snprintf(head, sizeof head, watch_tr("Zeile %ld: ", "line %ld: "), line);
    return head + text;
}

static void watch_draw_status(int y) {
    const RunStats &st = watch_run.st;
    std::string run = watch_run.end != END_NONE ? ""
                      : view.running            ? watch_tr("laeuft", "running")
                                                : watch_tr("Pause", "paused");
    watch_line(y, {watch_tr("Schritt ", "step ") + watch_grouped(st.steps),
                   watch_tr("Zustand ", "state ") + watch_state_text(st.state),
                   watch_run.on_cell
                       ? watch_tr("Symbol ", "symbol ") + watch_symbol_text(watch_run.symbol)
                       : watch_tr("keine Zelle", "no cell"),
                   run, watch_speed_text()});
    watch_line(y + 1, {watch_breaks_text(), watch_rule_field()}, 1);
    if (!view.prompt.empty()) {
        watch_line(y + 2, {view.prompt + view.answer}, 1);
    } else {
        std::string note = view.note;
        if (note.empty()) note = watch_ending_text(watch_run.end);
        if (view.colours && !note.empty()) attron(COLOR_PAIR(WATCH_PAIR_NOTE));
        watch_line(y + 2, {note}, 1);
        if (view.colours) attroff(COLOR_PAIR(WATCH_PAIR_NOTE));
    }
    // Quit and the help come first: a narrow line leaves out the last keys.
    watch_line(y + 3, {watch_tr("q Ende", "q quit"), watch_tr("? Hilfe", "? help"),
                       watch_tr("Leertaste Lauf/Pause", "space run/pause"),
                       watch_tr("s/Rechts Schritt", "s/Right step"),
                       watch_tr("b/Links zurueck", "b/Left back"),
                       watch_tr("+/- Tempo", "+/- speed"), watch_tr("g gehe zu", "g go to"),
                       watch_tr("p Haltepunkt", "p break"), watch_tr("c loeschen", "c clear")});
}

static void watch_draw(void) {
    int tape_y = LINES - WATCH_BOTTOM_LINES;
    if (tape_y < 0) tape_y = 0;
    watch_draw_tape(tape_y);
    watch_draw_status(tape_y + 1);
    if (!view.prompt.empty()) move(tape_y + 3, (int)(view.prompt.size() + view.answer.size()));
    refresh();
}

// --- running ---

static uint64_t watch_rows(void) {
    int rows = LINES - WATCH_BOTTOM_LINES;
    return rows > 0 ? (uint64_t)rows : 0;
}

static void watch_schedule(void) {
    view.t0 = view.full_t0 = comp_clock();
    view.steps0 = view.full_steps0 = watch_run.st.steps;
}

static void watch_paused_by(int why) {
    if (why == WATCH_BREAK) {
        const RunStats &st = watch_run.st;
        int32_t was =
            st.steps > 0 && watch_undo_kept(st.steps) ? watch_undo_of(st.steps).state : st.state;
        int entered = false, in = false;
        for (int32_t s : watch_break_states) entered |= s == st.state && was != st.state;
        for (int32_t s : watch_break_in_states) in |= s == st.state;
        if (entered)
            view.note = watch_tr("Haltepunkt: Zustand ", "breakpoint: state ") +
                        watch_state_text(st.state) + watch_tr(" erreicht", " entered");
        else if (in)
            view.note =
                watch_tr("Haltepunkt: ein Schritt in Zustand ", "breakpoint: a step in state ") +
                watch_state_text(st.state);
        else
            view.note = watch_tr("Haltepunkt: Symbol ", "breakpoint: symbol ") +
                        watch_symbol_text(watch_run.symbol) +
                        watch_tr(" wird gelesen", " is read next");
    }
    if (why == WATCH_BREAK || why == WATCH_ENDED) view.running = 0;
}

// The steps that are due now.
static void watch_advance(void) {
    double now = comp_clock();
    int why;
    if (view.speed == 0) {
        why = watch_breaks_set() ? watch_forward(UINT64_MAX, 1, now + WATCH_FRAME)
                                 : watch_forward_fast(UINT64_MAX, now + WATCH_FRAME, watch_rows());
        double t = comp_clock() - view.full_t0;
        if (t > 0) view.rate = (uint64_t)((double)(watch_run.st.steps - view.full_steps0) / t);
        watch_fill(watch_rows()); // the steps that ended the run, when they did
    } else {
        uint64_t due = view.steps0 + (uint64_t)((now - view.t0) * (double)view.speed);
        if (due <= watch_run.st.steps) return;
        why = watch_forward(due - watch_run.st.steps, 1, now + WATCH_FRAME);
        if (why == WATCH_TIME_UP) watch_schedule(); // behind: start the schedule afresh
    }
    watch_paused_by(why);
}

// Milliseconds to wait for a key before the next steps are due.
static int watch_wait_ms(void) {
    if (!view.running) return 100;
    if (view.speed == 0) return 0;
    double next = view.t0 + (double)(watch_run.st.steps - view.steps0 + 1) / (double)view.speed;
    double ms = (next - comp_clock()) * 1000;
    if (ms < 0) return 0;
    return ms > WATCH_FRAME * 1000 ? (int)(WATCH_FRAME * 1000) : (int)ms;
}

static void watch_faster(int up) {
    uint64_t s = view.speed;
    if (up) {
        if (s == 0) return;
        uint64_t next = 0;
        for (int i = 0; i < watch_speed_count && !next; i++)
            if (watch_speeds[i] > s) next = watch_speeds[i];
        view.speed = next;
    } else {
        uint64_t next = watch_speeds[0];
        for (int i = 0; i < watch_speed_count; i++)
            if (s == 0 || watch_speeds[i] < s) next = watch_speeds[i];
        view.speed = next;
    }
    view.rate = 0;
    watch_schedule();
}

// --- the questions on the message line ---

// Ask on the message line; 1 with the answer, 0 when given up (ESC) or a
// signal came.
static int watch_ask(const std::string &prompt, std::string *answer) {
    view.prompt = prompt;
    view.answer.clear();
    curs_set(1);
    int ok = 0;
    for (;;) {
        watch_draw();
        timeout(100);
        int ch = getch();
        if (watch_signalled) break;
        if (ch == ERR) continue;
        if (ch == '\n' || ch == '\r' || ch == KEY_ENTER) {
            ok = 1;
            break;
        }
        if (ch == 27) break;
        if (ch == KEY_BACKSPACE || ch == 127 || ch == 8) {
            if (!view.answer.empty()) view.answer.pop_back();
        } else if (ch >= ' ' && ch <= '~' && view.answer.size() < 40) {
            view.answer += (char)ch;
        } else if (ch == KEY_RESIZE) {
            clear();
        }
    }
    curs_set(0);
    *answer = view.answer;
    view.prompt.clear();
    view.answer.clear();
    return ok;
}

static int watch_number(const std::string &s, int64_t lo, int64_t hi, int64_t *v) {
    if (s.empty()) return 0;
    char *end;
    errno = 0;
    long long n = strtoll(s.c_str(), &end, 10);
    if (*end || errno || n < lo || n > hi ||
        !(isdigit((unsigned char)s[0]) || s[0] == '-' || s[0] == '+'))
        return 0;
    *v = n;
    return 1;
}

static std::string watch_trim(const std::string &s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A breakpoint as typed: a state number, or a symbol as 'c', a lone
// character that is not a digit, or #N.
static int watch_input_gone(void);

// "in N": a breakpoint at every step in state N, self-loops included.
static void watch_ask_break_in(void) {
    std::string a;
    if (!watch_ask(
            watch_tr("Halt bei jedem Schritt in Zustand N: ", "break at every step in state N: "),
            &a))
        return;
    a = watch_trim(a);
    int64_t n;
    if (watch_number(a, INT32_MIN, INT32_MAX, &n))
        watch_break_in_states.push_back((int32_t)n);
    else if (!a.empty())
        view.note = watch_tr("kein Zustand: ", "not a state: ") + a;
    watch_breaks_changed();
}

// Every key, on a screen of its own until a key is pressed.
static void watch_help(void) {
    static const char *const en[] = {
        "dorvex-watch: the keys",
        "",
        "  space        run, or pause",
        "  s, Right     one step",
        "  b, Left      one step back",
        "  + and -      faster and slower, up to full speed",
        "  g            go to a step, forward or back (any step: the run is",
        "               taken again from the start where the record ends)",
        "  p            breakpoint: a state, where the run changes into it, or a",
        "               symbol ('c' or #N), where the head comes onto it",
        "  P            breakpoint at every step in a state, self-loops included",
        "  c            clear the breakpoints",
        "  Ctrl-L       draw the screen again",
        "  ?            this help",
        "  q, ESC, ^D   quit",
        "",
        "Any key goes back.",
    };
    static const char *const de[] = {
        "dorvex-watch: die Tasten",
        "",
        "  Leertaste    Lauf oder Pause",
        "  s, Rechts    ein Schritt",
        "  b, Links     ein Schritt zurueck",
        "  + und -      schneller und langsamer, bis zum vollen Tempo",
        "  g            gehe zu einem Schritt, vor oder zurueck (jeder Schritt: der",
        "               Lauf wird von vorn wiederholt, wo die Aufzeichnung endet)",
        "  p            Haltepunkt: ein Zustand, wo der Lauf in ihn wechselt, oder",
        "               ein Symbol ('c' oder #N), wo der Kopf darauf kommt",
        "  P            Haltepunkt bei jedem Schritt in einem Zustand, auch Schleifen",
        "  c            Haltepunkte loeschen",
        "  Strg-L       Bildschirm neu zeichnen",
        "  ?            diese Hilfe",
        "  q, ESC, ^D   Ende",
        "",
        "Jede Taste fuehrt zurueck.",
    };
    const char *const *lines = options.opt_german ? de : en;
    int ch;
    do {
        clear();
        for (int i = 0; i < (int)(sizeof en / sizeof en[0]) && i < LINES; i++)
            mvaddnstr(i, 0, lines[i], COLS);
        refresh();
        timeout(100);
        while ((ch = getch()) == ERR && !watch_signalled && !watch_input_gone()) {}
    } while (ch == KEY_RESIZE);
    clear();
}

static void watch_ask_break(void) {
    std::string a;
    if (!watch_ask(watch_tr("Halt bei Zustand N oder Symbol 'c' bzw. #N: ",
                            "break at state N, or symbol 'c' or #N: "),
                   &a))
        return;
    a = watch_trim(a);
    int64_t n;
    if (a.size() == 3 && a[0] == '\'' && a[2] == '\'')
        watch_break_symbols[(unsigned char)a[1]] = true;
    else if (a.size() > 1 && a[0] == '#' && watch_number(a.substr(1), 0, 255, &n))
        watch_break_symbols[n] = true;
    else if (watch_number(a, INT32_MIN, INT32_MAX, &n))
        watch_break_states.push_back((int32_t)n);
    else if (a.size() == 1)
        watch_break_symbols[(unsigned char)a[0]] = true;
    else if (!a.empty())
        view.note = watch_tr("kein Zustand und kein Symbol: ", "not a state nor a symbol: ") + a;
    watch_breaks_changed();
}

// A key pressed while going somewhere: 1 to go on, 0 to stop there, -1 to quit.
static int watch_going_on(void) {
    timeout(0);
    int ch = getch();
    if (ch == ERR) return 1;
    if (ch == 'q' || ch == 27 || ch == 4) return -1;
    if (ch == KEY_RESIZE) clear();
    return ch == KEY_RESIZE ? 1 : 0;
}

static int watch_go_step(uint64_t target);

static int watch_go_to(void) {
    std::string a;
    if (!watch_ask(watch_tr("gehe zu Schritt: ", "go to step: "), &a)) return 1;
    int64_t n;
    if (!watch_number(watch_trim(a), 0, INT64_MAX, &n)) {
        view.note = watch_tr("keine Schrittnummer: ", "not a step number: ") + a;
        return 1;
    }
    return watch_go_step((uint64_t)n);
}

// To step target: back through the record, else again from the latest copy
// of the tape before it (at worst from step 0), then forward at full speed,
// the screen drawn as it goes; a key stops it there.
static int watch_go_step(uint64_t target) {
    view.running = 0;
    while (watch_run.st.steps > target && watch_back()) {}
    if (watch_run.st.steps > target) {
        uint64_t from = watch_rewind(target);
        view.note =
            watch_tr("wiederholt ab Schritt ", "taken again from step ") + watch_grouped(from);
    }
    while (watch_run.st.steps < target && watch_run.end == END_NONE && !watch_signalled) {
        double deadline = comp_clock() + WATCH_FRAME;
        watch_forward_fast(target - watch_run.st.steps, deadline, watch_rows());
        watch_fill(watch_rows());
        watch_draw();
        int go = watch_going_on();
        if (go < 0) return 0;
        if (go == 0) break;
    }
    return 1;
}

// One key; 0 to quit.
static int watch_key(int ch) {
    view.note.clear();
    switch (ch) {
    case 'q':
    case 27:
    case 4: // Ctrl-D, the end of input as typed
        return 0;
    case ' ':
        if (watch_run.end != END_NONE) break;
        view.running = !view.running;
        watch_schedule();
        break;
    case 's':
    case KEY_RIGHT:
        view.running = 0;
        watch_forward(1, 0, 0);
        break;
    case 'b':
    case KEY_LEFT:
        view.running = 0;
        if (watch_back()) break;
        if (watch_run.st.steps == 0) {
            view.note = watch_tr("Schritt 0: kein Schritt davor", "step 0: no step before it");
            break;
        }
        return watch_go_step(watch_run.st.steps - 1); // beyond the record
    case '+':
    case '=':
        watch_faster(1);
        break;
    case '-':
        watch_faster(0);
        break;
    case 'g': {
        int go_on = watch_go_to();
        watch_schedule(); // the time asking took is not owed as steps
        return go_on;
    }
    case 'p':
        watch_ask_break();
        watch_schedule();
        break;
    case 'P':
        watch_ask_break_in();
        watch_schedule();
        break;
    case 'c':
        watch_breaks_clear();
        break;
    case '?':
        watch_help();
        watch_schedule();
        break;
    case KEY_RESIZE:
    case 12: // Ctrl-L
        clear();
        break;
    }
    return 1;
}

// The input has ended for good (the terminal hung up).
static int watch_input_gone(void) {
    struct pollfd p = {0, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

static void watch_colours(void) {
    view.colours = has_colors();
    if (!view.colours) return;
    start_color();
    use_default_colors();
    init_pair(WATCH_PAIR_HEAD, COLOR_BLACK, COLOR_YELLOW);
    init_pair(WATCH_PAIR_END, COLOR_CYAN, -1);
    init_pair(WATCH_PAIR_ODD, COLOR_MAGENTA, -1);
    init_pair(WATCH_PAIR_NOTE, COLOR_GREEN, -1);
}

void watch_screen(void) {
    if (tcgetattr(0, &watch_tty_before) == 0) watch_tty_saved = 1;
    SCREEN *scr = newterm(nullptr, stdout, stdin);
    if (!scr) {
        fprintf(stderr, "dorvex-watch: %s\n",
                watch_tr("das Terminal (TERM) ist unbekannt", "the terminal (TERM) is unknown"));
        watch_tty_saved = 0;
        return;
    }
    static std::string leave;
    const char *rmcup = tigetstr((char *)"rmcup"), *cnorm = tigetstr((char *)"cnorm");
    if (rmcup && rmcup != (char *)-1) leave += rmcup;
    if (cnorm && cnorm != (char *)-1) leave += cnorm;
    watch_leave_seq = leave.c_str();
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    watch_colours();
    view.speed = watch_options.speed;
    for (;;) {
        if (watch_signalled) break;
        watch_draw();
        timeout(watch_wait_ms());
        int ch = getch();
        if (watch_signalled) break;
        if (ch != ERR) {
            if (!watch_key(ch)) break;
        } else if (watch_input_gone()) {
            break;
        }
        if (view.running && watch_run.end == END_NONE) watch_advance();
    }
    flushinp();
    endwin();
    delscreen(scr);
    watch_tty_restore();
    watch_tty_saved = 0;
}
