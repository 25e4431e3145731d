// The entry of dorvex-watch.
#include "watch.h"

int main(int argc, char **argv) { return watch_main(argc, argv); }
