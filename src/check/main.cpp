// The entry of dorvex-check.
#include "check/check.h"

int main(int argc, char **argv) { return chk_main(argc, argv); }
