// Machines given by the user: the text form through the core's reader, a
// function file through the core's loader, both into rule_list and from
// there into the decider's tables.
#include <cstring>

#include "companion/companion.h"
#include "decide/decide.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "rules/textform.h"

// The tape symbol as a digit of the text form: the blank is 0.
static int input_symbol(char c) {
    if (c == BLANK_SYMBOL) return 0;
    return c >= '1' && c <= '9' ? c - '0' : -1;
}

// rule_list into m: states 0.., symbols the blank and digits, moves L and R.
static int input_tables(DecMachine *m, int states, int symbols, std::string *error) {
    for (const Transition *t = rule_list; t; t = t->next) {
        int s = input_symbol(t->symbol), w = input_symbol(t->write_symbol);
        if (t->state < 0 || t->state >= DEC_MAX_STATES - 1 || s < 0 || w < 0 ||
            (t->move != 'L' && t->move != 'R') ||
            (t->next_state < 0 && t->next_state != STATE_FINAL &&
             t->next_state != STATE_EMPTY_SET) ||
            t->next_state >= DEC_MAX_STATES - 1) {
            *error = comp_tr("kein Automat der Textform (Zustaende 0..24, Zeichen * und 1..9, "
                             "Bewegungen L und R)",
                             "not a machine of the text form (states 0..24, symbols * and 1..9, "
                             "moves L and R)");
            return 0;
        }
        if (t->state >= states) states = t->state + 1;
        if (t->next_state >= states) states = t->next_state + 1;
        if (s >= symbols) symbols = s + 1;
        if (w >= symbols) symbols = w + 1;
    }
    m->states = states;
    m->symbols = symbols;
    for (int q = 0; q < states; q++)
        for (int c = 0; c < symbols; c++) {
            int i = q * symbols + c;
            const Transition *t = rule_find(q, c ? (char)('0' + c) : BLANK_SYMBOL);
            m->next[i] = DEC_UNDEF;
            if (!t || t->next_state == STATE_EMPTY_SET) continue;
            m->write[i] = (int8_t)input_symbol(t->write_symbol);
            m->move[i] = t->move == 'R' ? DEC_RIGHT : DEC_LEFT;
            m->next[i] = (int8_t)(t->next_state == STATE_FINAL ? (int)DEC_HALT : t->next_state);
        }
    return 1;
}

int dec_load(const char *arg, DecMachine *m, std::string *error) {
    *m = DecMachine{};
    current = Transition{};
    rule_list_init();
    int ok, states = 1, symbols = 2;
    if (textform_is_argument(arg)) {
        TextformShape shape = {1, 2};
        TextformError err;
        ok = textform_read(arg, TEXTFORM_EMPTY, &shape, &err);
        if (!ok) *error = err.text;
        states = shape.states;
        symbols = shape.symbols;
    } else {
        int fault, element;
        ok = load_function_quietly(arg, &fault, &element);
        if (!ok)
            *error = fault == LOAD_OPEN ? comp_tr("die Funktionsdatei laesst sich nicht oeffnen",
                                                  "cannot open the function file")
                                        : comp_tr("falsches Format in der Funktionsdatei, Element ",
                                                  "wrong format in the function file, element ") +
                                              std::to_string(element);
    }
    if (ok) ok = input_tables(m, states, symbols, error);
    rule_list_free();
    return ok;
}
