#!/bin/sh
# Prints every 2-state 2-symbol machine in the one-line text form, one a
# line: each of the 4 transitions is one of 12 (write 0 or 1, move L or R,
# next state A, B or the halt Z), so 20,736 lines in a fixed order.
#
#   examples/batch/machines_2x2.sh > machines_2x2.txt
set -eu
T="0LA 0LB 0LZ 0RA 0RB 0RZ 1LA 1LB 1LZ 1RA 1RB 1RZ"
for a in $T; do
    for b in $T; do
        for c in $T; do
            for d in $T; do
                echo "$a${b}_$c$d"
            done
        done
    done
done
