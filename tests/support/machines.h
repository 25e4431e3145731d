// Function files that several tests run.
#ifndef DORVEX_TEST_MACHINES_H
#define DORVEX_TEST_MACHINES_H

namespace test_machines {

// Runs for ever on the tape "a", a -> b -> c -> a in place: the cell (or the
// tape copy) tells how many steps ran, modulo 3.
inline const char *const CYCLE =
    "(0, a0) -> (0, b0, N)\n(0, b0) -> (0, c0, N)\n(0, c0) -> (0, a0, N)\n";

} // namespace test_machines

#endif
