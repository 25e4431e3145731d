// The program entry of dorvex.
#include "driver/flow.h"

int main(int argc, char **argv) { return dorvex_main(argc, argv); }
