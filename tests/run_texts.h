// The console texts of a whole run, in the order the program prints them,
// for tests that compare its output byte for byte.
#ifndef DORVEX_TEST_RUN_TEXTS_H
#define DORVEX_TEST_RUN_TEXTS_H

#include <optional>
#include <string>

namespace run_texts {

enum Lang { EN, DE };

inline std::string tr(Lang l, const char *de, const char *en) { return l == DE ? de : en; }

struct Mode {
    bool linear;
    bool single;
};
const Mode PLAIN = {false, false};
const Mode STEP = {false, true};
const Mode LINEAR = {true, false};
const Mode LINEAR_STEP = {true, true};

// --- the texts, one helper per message ---

inline std::string banner() {
    return "DORVEX V1.13 - DETERMINISTIC TURING MACHINE SIMULATOR\nCOMPILED AT 27.07.13\n\n";
}

inline std::string init(Lang l, bool linear) {
    return linear ? tr(l, "Initialisiere linear beschraenkten Turing-Automat\n",
                       "Initializing linear limited Turing Machine\n")
                  : tr(l, "Initialisiere Turing Automat\n", "Initializing Turing Machine\n");
}

inline std::string loading_tape(Lang l) { return tr(l, "Lade Band-Datei", "Loading tape file"); }

inline std::string loading_function(Lang l) {
    return tr(l, "Lade Zustandsuebergangsfunktion", "Loading state-transition function");
}

inline std::string loaded(Lang l) {
    return loading_tape(l) + "...OK\n" + loading_function(l) + "...OK\n";
}

inline std::string prologue(Lang l, Mode m) { return banner() + init(l, m.linear) + loaded(l); }

inline std::string empty_tape(Lang l) {
    return tr(l, "Das Band ist leer !", "The tape is empty !");
}

// A question and its answer: no display (nullopt) or the cells shown.
using Shown = std::optional<std::string>;
const Shown NO;

inline std::string answered(const std::string &question, const Shown &shown) {
    return question + "\n" + (shown ? "\n" + *shown + "\n" : "");
}

inline std::string before(Lang l, const Shown &shown) {
    return answered(
        tr(l, "\nInhalt des Bandes vor Start des Automaten am Bildschirm anzeigen ? (j/n) :",
           "\nShow tape content before machine start ? (y/n)"),
        shown);
}

inline std::string after(Lang l, const Shown &shown) {
    return answered(tr(l, "\nInhalt des Bandes nach Terminierung am Bildschirm anzeigen ? (j/n) :",
                       "\nShow tape content after termination ? (y/n) :"),
                    shown);
}

inline std::string start(Lang l, bool single) {
    std::string s = tr(l, "\n*** Automat wird gestartet *** (Abbruch mit ESC)\n\n",
                       "\n*** Starting machine *** (Cancel with ESC)\n\n");
    if (single)
        s += tr(l,
                "Einzelschritt-Modus an -> bitte fuer jeden Schritt Taste druecken !\nAbbruch mit "
                "ESC\n\n",
                "Single step mode on -> press key for each step !\nCancel with ESC\n\n");
    return s;
}

inline std::string empty_set_line(Lang l) { return tr(l, "LEERE MENGE\n", "EMPTY SET\n"); }

enum End { FINAL, EMPTY_SET, TAPE_LIMIT, OUT_OF_MEMORY, STOPPED };

inline std::string ending(Lang l, End e) {
    switch (e) {
    case FINAL:
        return tr(l, "\nDer Automat hat terminiert.\nEr ist in einen Endezustand uebergangen !\n",
                  "\nThe machine has terminated.\nIt has reached a final state !\n");
    case EMPTY_SET:
        return tr(l,
                  "\nDer Automat hat terminiert.\nEr ist zur leeren Menge als Folgezustand "
                  "uebergegangen !\n",
                  "\nThe machine has terminated.\nIt has reached the empty set state !\n");
    case TAPE_LIMIT:
        return tr(l,
                  "\nDer Automat hat terminiert.\nEs wurden die Bandgrenzen ueber- bzw. "
                  "unterschritten !\n",
                  "\nThe machine has terminated.\nThe tape limit has been reached !\n");
    case OUT_OF_MEMORY:
        return tr(l, "\nDer Automat hat terminiert.\nEs ist nicht genuegend Speicher vorhanden !\n",
                  "\nThe machine has terminated.\nOut of memory !\n");
    case STOPPED:
        return tr(l, "\nDer Automat wurde manuell gestoppt !\n",
                  "\nThe machine was manually stopped !\n");
    }
    return "";
}

inline std::string saving(Lang l) {
    return tr(l, "\nSpeichere Bandinhalt nach Terminierung in seperate Datei",
              "\nSave tape content after termination into separate file");
}

inline std::string saved(Lang l) { return saving(l) + "...OK\n"; }

inline std::string closing(Lang l) {
    return tr(l, "\nALLES OK - Beende Programm !\n", "\nOK - terminating program !\n");
}

inline std::string flow_out_of_memory(Lang l) {
    return tr(l, "FEHLER - Es ist nicht genuegend Speicher vorhanden\n", "ERROR - Out of memory\n");
}

// Everything from the questions to the closing message of a run whose tape
// copy was saved.
inline std::string from_question(Lang l, Mode m, const Shown &q1, const std::string &trace, End e,
                                 const Shown &q2) {
    return before(l, q1) + start(l, m.single) + trace + ending(l, e) + after(l, q2) + saved(l) +
           closing(l);
}

// The whole output of such a run, from the banner on.
inline std::string whole(Lang l, Mode m, const Shown &q1, const std::string &trace, End e,
                         const Shown &q2) {
    return prologue(l, m) + from_question(l, m, q1, trace, e, q2);
}

const char ESC = '\x1b';
inline const std::string Esc(1, ESC);

} // namespace run_texts

#endif
