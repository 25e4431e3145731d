// The program flow: from the loads to the exit status.
#include "driver/flow.h"

#include <cstdio>

#include "driver/console.h"
#include "driver/keys.h"
#include "driver/options.h"
#include "machine/index.h"
#include "machine/machine.h"
#include "platform/keyboard.h"
#include "platform/membudget.h"
#include "platform/process.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "tape/tape.h"

static void print_out_of_memory(void) {
    print_msg("FEHLER - Es ist nicht genuegend Speicher vorhanden\n", "ERROR - Out of memory\n");
}

static int is_yes(char key) { return key == 'j' || key == 'J' || key == 'y' || key == 'Y'; }

int ask_show_tape(const char *german, const char *english) {
    char answer = 0;
    kbd_start(); // raw before the question shows: a key typed then is not echoed
    print_msg(german, english);
    wait_key(&answer);
    putchar('\n');
    if (is_yes(answer)) {
        putchar('\n');
        if (!show_tape()) {
            print_out_of_memory();
            return 0;
        }
        putchar('\n');
    }
    return 1;
}

int run_program(void) {
    if (!stack_init(&tape_left)) {
        print_out_of_memory();
        return 1;
    }
    if (!stack_init(&tape_right)) {
        stack_destroy(&tape_left);
        print_out_of_memory();
        return 1;
    }
    rule_list_init();
    if (!load_tape(tape_path) || !load_function(function_path)) {
        release_all();
        return 1;
    }
    if (!ask_show_tape(
            "\nInhalt des Bandes vor Start des Automaten am Bildschirm anzeigen ? (j/n) :",
            "\nShow tape content before machine start ? (y/n)")) {
        release_all();
        return 1;
    }
    print_msg("\n*** Automat wird gestartet *** (Abbruch mit ESC)\n\n",
              "\n*** Starting machine *** (Cancel with ESC)\n\n");
    if (options.opt_single_step)
        print_msg(
            "Einzelschritt-Modus an -> bitte fuer jeden Schritt Taste druecken !\nAbbruch mit "
            "ESC\n\n",
            "Single step mode on -> press key for each step !\nCancel with ESC\n\n");
    fflush(stdout); // a run can take long: what led up to it is shown, or logged, first
    run_machine();
    index_free(); // the run's, built by machine_start
    if (!ask_show_tape("\nInhalt des Bandes nach Terminierung am Bildschirm anzeigen ? (j/n) :",
                       "\nShow tape content after termination ? (y/n) :")) {
        release_all();
        return 1;
    }
    save_keep_path = function_path; // a typo, never meant: the rules overwritten by the tape
    if (options.opt_tape_copy) save_tape(options.tape_copy_path);
    save_keep_path = nullptr;
    release_all();
    print_msg("\nALLES OK - Beende Programm !\n", "\nOK - terminating program !\n");
    return 0;
}

int dorvex_main(int argc, char **argv) {
    proc_fix_std_fds();
    proc_ignore_sigpipe();
    if (!options_read(argc, argv)) {
        printf("ERROR - too few, or wrong command line parameters\n\n");
        print_usage();
        return 1;
    }
    mem_budget_init();
    printf("DORVEX V%s - DETERMINISTIC TURING MACHINE SIMULATOR\nCOMPILED AT %s\n\n",
           BANNER_VERSION_TEXT, BUILD_DATE_TEXT);
    if (options.opt_linear)
        print_msg("Initialisiere linear beschraenkten Turing-Automat\n",
                  "Initializing linear limited Turing Machine\n");
    else
        print_msg("Initialisiere Turing Automat\n", "Initializing Turing Machine\n");
    kbd_open();
    console_escape_hook = kbd_output_escape;
    // Keys typed while the files load wait unechoed for the first question;
    // a file that is the terminal is read as lines first.
    if (!kbd_names_terminal(tape_path) && !kbd_names_terminal(function_path))
        kbd_start_in_foreground();
    int status = run_program();
    fflush(stdout);
    kbd_close();
    return status;
}
