// Without the accelerated engine the halting run is the plain simulator's.
#include "decide/decide.h"

const int dec_has_engine = 0;

int dec_engine_run(const DecMachine *, DecVerdict *) { return 0; }
