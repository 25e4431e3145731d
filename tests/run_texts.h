// Every console text of the program, in the order a run prints them, for
// the tests that compare its output byte for byte: the one place where the
// tests spell a message out.
#ifndef DORVEX_TEST_RUN_TEXTS_H
#define DORVEX_TEST_RUN_TEXTS_H

#include <cstdlib>
#include <optional>
#include <string>

namespace run_texts {

// Builds the program's expected output from small pieces, in English or German. Helpers for single
// messages pick their language through tr(); prologue(), start() and from_question() join them in
// printing order, and whole() joins the result into a complete run. Nothing here holds changing
// state: a helper's result depends on its arguments alone, so a test of a run that stops early can
// join just the pieces it needs. Newlines belong to the pieces, so joining them in another order
// changes the line breaks too.
enum Lang { EN, DE };

// German comes first in the arguments although Lang lists EN first. Both texts have the same type,
// so swapped arguments would still compile. A value other than DE gives English.
inline std::string tr(Lang l, const char *de, const char *en) { return l == DE ? de : en; }

// The two switches are independent and act at different places: linear changes the initialisation
// message, single adds a notice after the start message.
struct Mode {
    bool linear;
    bool single;
};
// The initialisers go by position, linear before single, so {false, true} is single step without
// the tape limit. Reordering the fields would silently change these four constants.
const Mode PLAIN = {false, false};
const Mode STEP = {false, true};
const Mode LINEAR = {true, false};
const Mode LINEAR_STEP = {true, true};

// --- the texts, one helper per message ---

const char *const OK = "...OK\n"; // the same in both languages

// Too few arguments: always English, then the usage screen.
inline std::string usage_error() { return "ERROR - too few, or wrong command line parameters\n\n"; }

// Takes no language because the one screen holds both, English first and then German. The padding
// before each colon is part of the compared text.
inline std::string usage_screen() {
    return "DORVEX V1.13 - 27.07.13\n"
           "\n"
           "SYNTAX:\n"
           "\n"
           "DORVEX <TAPE> <STATE-TRANSITION FUNCTION> (<TAPE COPY> <-e> <-l>)\n"
           "\n"
           "PARAMETER:\n"
           "TAPE                       : Path to input tape\n"
           "STATE-TRANSITION FUNCTION  : Path to state-transition function\n"
           "TAPE COPY                  : Path to tape copy, after machine termination\n"
           "                             the tape content will be saved into a new file\n"
           "-e                         : single step mode on\n"
           "-l                         : linear limited machine on.\n"
           "                             The tape lenth is limited to the input tape length\n"
           "                             Must be set for binary input tapes !\n"
           "-g                         : German language messages on\n"
           "\n"
           "SYNTAX:\n"
           "\n"
           "DORVEX <BAND> <ZUSTANDSUEBERGANGSFUNKTION> (<BAND COPY> <-e> <-l>)\n"
           "\n"
           "PARAMETER:\n"
           "BAND                       : Pfadangabe des Eingabebandes\n"
           "ZUSTANDSUEBERGANGSFUNKTION : Pfadangabe der Zustandsuebergangsfunktion\n"
           "BAND COPY                  : Pfadangabe der Band copy, d.h. nach Terminierung\n"
           "                             des Automaten, wird Bandinhalt in seperate Datei\n"
           "                             gespeichert\n"
           "-e                         : Einzelschritt-Modus an, d.h. jeder Arbeitsschritt\n"
           "                             des Automaten wird angezeigt\n"
           "-l                         : linear beschraenkter Automat an, d.h. das\n"
           "                             Band ist auf die Laenge der Eingabe beschraenkt\n"
           "                             Dieser Schalter muss bei binaeren Eingabebaendern\n"
           "                             gesetzt werden !!\n"
           "-g                         : Deutsche Sprache an\n";
}

inline std::string banner() {
    return "DORVEX V1.13 - DETERMINISTIC TURING MACHINE SIMULATOR\nCOMPILED AT 27.07.13\n\n";
}

// Two choices give four texts. The German ones differ in more than the added words:
// "Turing-Automat" has a hyphen when linear, "Turing Automat" has none.
inline std::string init(Lang l, bool linear) {
    return linear ? tr(l, "Initialisiere linear beschraenkten Turing-Automat\n",
                       "Initializing linear limited Turing Machine\n")
                  : tr(l, "Initialisiere Turing Automat\n", "Initializing Turing Machine\n");
}

// Has no newline at its end, because the line stays open for its outcome: OK completes it with
// "...OK\n", while a loader error starts with its own newline.
inline std::string loading_tape(Lang l) { return tr(l, "Lade Band-Datei", "Loading tape file"); }

inline std::string loading_function(Lang l) {
    return tr(l, "Lade Zustandsuebergangsfunktion", "Loading state-transition function");
}

// For EN this gives "Loading tape file...OK\nLoading state-transition function...OK\n".
inline std::string loaded(Lang l) { return loading_tape(l) + OK + loading_function(l) + OK; }

// The banner and the initialisation message.
inline std::string head(Lang l, bool linear) { return banner() + init(l, linear); }

// Uses only m.linear, so PLAIN and STEP share one prologue; the single step notice comes later,
// from start().
inline std::string prologue(Lang l, Mode m) { return head(l, m.linear) + loaded(l); }

// --- the loaders' errors ---

inline std::string tape_open_error(Lang l) {
    // The leading newline ends the line that loading_tape() left open.
    return tr(l, "\nFEHLER - Kann Band-Datei nicht oeffnen\n",
              "\nERROR - can not open tape file\n");
}

inline std::string tape_read_error(Lang l) {
    return tr(l, "\nFEHLER - Lesefehler in Band-Datei\n", "\nERROR - read error in tape file\n");
}

inline std::string tape_memory_error(Lang l) {
    return tr(l, "\nFEHLER - Kann Daten nicht auf/in stack schieben : Speicherproblem\n",
              "\nERROR - can not move data to stack : memory problem\n");
}

inline std::string function_open_error(Lang l) {
    return tr(l, "\nFEHLER - Kann Zustandsuebergangsfunktions-Datei nicht oeffnen\n",
              "\nERROR - can not open state-transition function\n");
}

// A wrong format and a read error share this one text, so a comparison can't tell the two causes
// apart.
inline std::string format_error(Lang l) {
    return tr(l,
              "\nFEHLER - Falsches Format oder Lesefehler in Zustandsuebergangsfunktions-Datei\n",
              "\nERROR - wrong format or read error in state-transition function file\n");
}

inline std::string insert_error(Lang l) {
    return tr(l, "\nFEHLER - Kann neues Listenelement nicht einfuegen : Speicherproblem\n",
              "\nERROR - can not insert new list element : memory problem\n");
}

// The line after a function file error: the number of the element read.
inline std::string element_line(Lang l, int element) {
    // The number stands inside the sentence, so these texts are joined as strings here and can't
    // go through tr(), which picks between fixed texts.
    std::string n = std::to_string(element);
    return l == DE ? "Der Fehler trat beim " + n + ". Element auf\n"
                   : "The error occured at the " + n + ". element\n";
}

// What the function file's loader prints when it fails at an element.
inline std::string function_error(Lang l, const std::string &error, int element) {
    // The error must bring its own leading newline and its final one, as the function file errors
    // above do, or the three parts run together on a line.
    return loading_function(l) + error + element_line(l, element);
}

// The element n if text ends with function_error(l, error, n) for an n of 1
// or more, else 0.
inline int function_error_at_end(Lang l, const std::string &text, const std::string &error) {
    // Searches from the back, so that an earlier failure in the same text is passed over and the
    // last one counts.
    size_t at = text.rfind(loading_function(l) + error);
    if (at == std::string::npos) return 0;
    // Starts behind the error message; the element line has no digit before its number, so the
    // first digit found begins that number.
    size_t digits =
        text.find_first_of("0123456789", at + loading_function(l).size() + error.size());
    int n = digits == std::string::npos ? 0 : atoi(text.c_str() + digits);
    // Rebuilds the message with n and compares it with everything from at to the end. A text
    // ending in "at the 12. element\n" gives 12; one more character after it, or a number written
    // as 012, gives 0.
    return n >= 1 && text.compare(at, std::string::npos, function_error(l, error, n)) == 0 ? n : 0;
}

inline std::string empty_tape(Lang l) {
    return tr(l, "Das Band ist leer !", "The tape is empty !");
}

// A question and its answer: no display (nullopt) or the cells shown.
using Shown = std::optional<std::string>;
// Empty optional, which is not the same as an optional holding an empty string: answered() adds
// nothing for the first but two newlines for the second.
const Shown NO;

// With "Q" as the question, NO gives "Q\n" and the cells "ab" give "Q\n\nab\n".
inline std::string answered(const std::string &question, const Shown &shown) {
    return question + "\n" + (shown ? "\n" + *shown + "\n" : "");
}

// The two questions as they wait for their key.
inline std::string question_before(Lang l) {
    // The English text ends at "(y/n)" without the " :" that question_after() has, so the two
    // endings can't be shared.
    return tr(l, "\nInhalt des Bandes vor Start des Automaten am Bildschirm anzeigen ? (j/n) :",
              "\nShow tape content before machine start ? (y/n)");
}

inline std::string question_after(Lang l) {
    return tr(l, "\nInhalt des Bandes nach Terminierung am Bildschirm anzeigen ? (j/n) :",
              "\nShow tape content after termination ? (y/n) :");
}

inline std::string before(Lang l, const Shown &shown) {
    return answered(question_before(l), shown);
}

inline std::string after(Lang l, const Shown &shown) { return answered(question_after(l), shown); }

// The cells a yes shows: the tape, or the notice for an empty one.
inline std::string shown(Lang l, const std::string &tape) {
    // Gives text without a final newline in both cases; answered() adds the line breaks around it.
    return tape.empty() ? empty_tape(l) : tape;
}

inline std::string start_message(Lang l) {
    return tr(l, "\n*** Automat wird gestartet *** (Abbruch mit ESC)\n\n",
              "\n*** Starting machine *** (Cancel with ESC)\n\n");
}

inline std::string single_step_notice(Lang l) {
    return tr(l,
              "Einzelschritt-Modus an -> bitte fuer jeden Schritt Taste druecken !\nAbbruch mit "
              "ESC\n\n",
              "Single step mode on -> press key for each step !\nCancel with ESC\n\n");
}

// The start message is printed in both modes; single only appends to it.
inline std::string start(Lang l, bool single) {
    return start_message(l) + (single ? single_step_notice(l) : "");
}

// Not part of ending() or whole(): where a run prints this line, the caller has to pass it within
// the trace.
inline std::string empty_set_line(Lang l) { return tr(l, "LEERE MENGE\n", "EMPTY SET\n"); }

enum End { FINAL, EMPTY_SET, TAPE_LIMIT, OUT_OF_MEMORY, STOPPED };

// Each text starts with a newline, which sets it off from the trace before it. STOPPED alone lacks
// the sentence that the machine has terminated.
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
    // Not reached for the five enumerators, which all return above. A new one without a case would
    // end here and add no text.
    return "";
}

inline std::string saving(Lang l) {
    return tr(l, "\nSpeichere Bandinhalt nach Terminierung in seperate Datei",
              "\nSave tape content after termination into separate file");
}

inline std::string saved(Lang l) { return saving(l) + OK; }

// In English this equals tape_open_error(), so only the German text, or the output before it,
// shows which of the two files failed.
inline std::string copy_open_error(Lang l) {
    return tr(l, "\nFEHLER - Kann seperate Band-Datei nicht oeffnen\n",
              "\nERROR - can not open tape file\n");
}

inline std::string copy_write_error(Lang l) {
    return tr(l, "\nFEHLER - Kann Daten nicht in seperate Band-Datei speichern\n",
              "\nERROR - can not store data into separate tape file\n");
}

inline std::string closing(Lang l) {
    return tr(l, "\nALLES OK - Beende Programm !\n", "\nOK - terminating program !\n");
}

// Unlike the loaders' errors it has no leading newline, so it doesn't end a line left open before
// it.
inline std::string flow_out_of_memory(Lang l) {
    return tr(l, "FEHLER - Es ist nicht genuegend Speicher vorhanden\n", "ERROR - Out of memory\n");
}

// Everything from the questions to the closing message of a run whose tape
// copy was saved.
inline std::string from_question(Lang l, Mode m, const Shown &q1, const std::string &trace, End e,
                                 const Shown &q2) {
    // The trace goes in unchanged, so it must carry its own newlines. The second question comes
    // after the ending and before the copy is saved.
    return before(l, q1) + start(l, m.single) + trace + ending(l, e) + after(l, q2) + saved(l) +
           closing(l);
}

// The whole output of such a run, from the banner on.
inline std::string whole(Lang l, Mode m, const Shown &q1, const std::string &trace, End e,
                         const Shown &q2) {
    // The mode is used twice: prologue() reads linear, from_question() reads single.
    return prologue(l, m) + from_question(l, m, q1, trace, e, q2);
}

const char ESC = '\x1b';
// The same key as a string, for joining with other keys; the count comes first in this
// constructor, then the character.
inline const std::string Esc(1, ESC);

} // namespace run_texts

#endif
