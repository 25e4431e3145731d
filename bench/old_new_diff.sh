#!/usr/bin/env bash
# Differential of two builds: the programs of an old revision against those
# of this working tree, each built afresh (release, no tests) in a scratch
# folder, run on the same inputs and compared byte for byte: standard output,
# standard error, the exit status and every file a run leaves (tape copies,
# pictures). dorvex through pipes with several answers and keys, dorvex-check,
# dorvex-convert and dorvex-stats with sets of options (--json, --fast, -l,
# -g, limits, copies, pictures, --batch), on the examples, the fuzz corpus,
# examples/batch/champions.txt and random machines. Only the figures that
# are times (seconds, steps a second) are set aside before the comparison.
#
#   bench/old_new_diff.sh [REV]      (default 86d798c)
#
# Prints the number of cases and of differences, and the first differences
# in full; the status is 1 where any case differs. Environment: JOBS (build
# jobs, default 4), RANDOM_MACHINES (default 200), SEED (of the random
# machines, default 1), LIMIT (seconds a run may take, default 10), DIFF_DIR
# (scratch folder; default a fresh temporary one, removed at the end), SHOW
# (differences shown in full, default 10).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
REV=${1:-86d798c}
JOBS=${JOBS:-4}
RANDOM_MACHINES=${RANDOM_MACHINES:-200}
SEED=${SEED:-1}
LIMIT=${LIMIT:-10}
SHOW=${SHOW:-10}
. "$ROOT/bench/scratch.sh"
scratch SCR "${DIFF_DIR:-}" dorvex-diff

# build SRC DIR: the shipped programs of SRC in DIR.
build() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DDORVEX_TESTS=OFF >/dev/null
    cmake --build "$2" -j "$JOBS" >/dev/null
}
rm -rf "$SCR/old-src"
mkdir -p "$SCR/old-src"
git -C "$ROOT" archive "$REV" | tar -x -C "$SCR/old-src"
echo "building $REV and this tree in $SCR ..." >&2
build "$SCR/old-src" "$SCR/old"
build "$ROOT" "$SCR/new"

# The times in a report: the JSON keys and the text report's time line.
untimed() {
    sed -e 's/"seconds": [0-9.e+-]*/"seconds": _/g' \
        -e 's/"steps_per_second": [0-9.e+infa-]*/"steps_per_second": _/g' \
        -e 's/^\(Time\|Zeit\): .*/\1: _/'
}

cases=0
diffs=0
: >"$SCR/differences"
WORK=$SCR/work # the same path for both sides: messages may name it
# one NAME INPUT PROG ARG...: PROG of each build, in the folder $WORK (which
# the arguments may name), standard input from the file INPUT.
one() {
    local name=$1 input=$2 prog=$3 side
    shift 3
    for side in old new; do
        rm -rf "$WORK" "$SCR/$side.run"
        mkdir -p "$WORK"
        local status=0
        (cd "$WORK" && exec timeout "$LIMIT" "$SCR/$side/$prog" "$@" <"$input" >"$SCR/$side.out" \
            2>"$SCR/$side.err") || status=$?
        mkdir -p "$SCR/$side.run"
        {
            echo "status $status"
            echo "--- stdout"
            untimed <"$SCR/$side.out"
            echo "--- stderr"
            cat "$SCR/$side.err"
        } >"$SCR/$side.run/result"
        mv "$WORK" "$SCR/$side.run/files"
    done
    cases=$((cases + 1))
    if ! diff -r "$SCR/old.run" "$SCR/new.run" >"$SCR/this.diff" 2>&1; then
        diffs=$((diffs + 1))
        if [ "$diffs" -le "$SHOW" ]; then
            {
                echo "=== $name: $prog $*"
                head -c 3000 "$SCR/this.diff"
                echo
            } >>"$SCR/differences"
        else
            echo "=== $name: $prog $*" >>"$SCR/differences"
        fi
    fi
}

IN=$SCR/in
rm -rf "$IN"
mkdir -p "$IN"
: >"$IN/none"
printf 'nn' >"$IN/nn"
printf 'yy' >"$IN/yy"
printf 'yn' >"$IN/yn"
printf 'ny' >"$IN/ny"
# single steps: 40 keys, then ESC, then the last question answered y
{ printf 'n'; printf 'x%.0s' $(seq 40); printf '\033y'; } >"$IN/steps"
# a run stopped by ESC at its first poll
printf 'n\033n' >"$IN/esc"

# dorvex: the answers, the options, with and without a tape copy.
dorvex_all() { # NAME TAPE FUNCTION
    local keys opts
    for keys in nn yy yn ny esc; do
        for opts in "" -l -g; do
            # shellcheck disable=SC2086
            one "$1" "$IN/$keys" dorvex "$2" "$3" "$WORK/copy" $opts
        done
    done
    one "$1" "$IN/steps" dorvex "$2" "$3" "$WORK/copy" -e
    one "$1" "$IN/steps" dorvex "$2" "$3" "$WORK/copy" -e -l -g
    one "$1" "$IN/nn" dorvex "$2" "$3"
}
check_all() { # NAME FUNCTION
    one "$1" "$IN/none" dorvex-check "$2"
    one "$1" "$IN/none" dorvex-check -g "$2"
    one "$1" "$IN/none" dorvex-check --dot "$2"
    one "$1" "$IN/none" dorvex-check --dot --from 0 --depth 2 "$2"
}
stats_all() { # NAME TAPE FUNCTION LIMIT
    local opts
    for opts in "--json" "" "--json --fast" "--fast" "-l --json" "-g" "-g --fast" \
        "--json --max-steps 10" "--json --fast --max-steps 1000" "--json --copy $WORK/c" \
        "--json --fast --copy $WORK/c" "--json --diagram $WORK/d.png --diagram-steps 200"; do
        # shellcheck disable=SC2086
        one "$1" "$IN/none" dorvex-stats "$2" "$3" --quiet --max-steps "$4" $opts
    done
}

echo "the examples ..." >&2
for tm in "$ROOT"/examples/*.tm; do
    name=$(basename "$tm" .tm)
    dorvex_all "$name" "$ROOT/examples/$name.tape" "$tm"
    check_all "$name" "$tm"
    one "$name" "$IN/none" dorvex-convert "$tm"
    stats_all "$name" "$ROOT/examples/$name.tape" "$tm" 100000000
done
for uses in "$ROOT"/examples/*.uses; do
    name=$(basename "$uses" .uses)
    dorvex_all "$name" "$ROOT/examples/$name.tape" "$ROOT/examples/$(cat "$uses").tm"
done

echo "the fuzz corpus ..." >&2
printf 'aab' >"$IN/aab.tape"
for f in "$ROOT"/tests/fuzz/corpus/loader/*; do
    name=loader/$(basename "$f")
    one "$name" "$IN/nn" dorvex "$IN/aab.tape" "$f" "$WORK/copy"
    check_all "$name" "$f"
    one "$name" "$IN/none" dorvex-convert "$f"
    one "$name" "$IN/none" dorvex-stats "$IN/aab.tape" "$f" --json --quiet --max-steps 100000
    one "$name" "$IN/none" dorvex-stats "$IN/aab.tape" "$f" --json --quiet --fast --max-steps 100000
done
# A run input (tests/support/run_input.h): flags, idle polls, the failing
# cell and rule, the lengths, then the tape, the function file and the keys.
# The shipped programs have no seams: an input that fails an allocation is
# left out (without the seam its run ends where the memory budget does,
# which differs from build to build).
for f in "$ROOT"/tests/fuzz/corpus/run/*; do
    name=run/$(basename "$f")
    read -r flags _ _ c1 c2 r t1 t2 f1 f2 <<<"$(od -An -tu1 -N10 -v "$f")"
    [ $((c1 + c2 + r)) -eq 0 ] || continue
    tlen=$((t1 * 256 + t2))
    flen=$((f1 * 256 + f2))
    { tail -c +11 "$f" | head -c "$tlen" || :; } >"$IN/run.tape"
    { tail -c +$((11 + tlen)) "$f" | head -c "$flen" || :; } >"$IN/run.tm"
    tail -c +$((11 + tlen + flen)) "$f" >"$IN/run.keys" || :
    opts=()
    [ $((flags & 1)) -eq 0 ] || opts+=(-e)
    [ $((flags & 2)) -eq 0 ] || opts+=(-l)
    [ $((flags & 4)) -eq 0 ] || opts+=(-g)
    [ $((flags & 16)) -ne 0 ] || opts+=("$WORK/copy")
    one "$name" "$IN/run.keys" dorvex "$IN/run.tape" "$IN/run.tm" "${opts[@]}"
done

echo "the champions ..." >&2
CHAMPIONS=$ROOT/examples/batch/champions.txt
one champions "$IN/none" dorvex-stats --batch "$CHAMPIONS" --quiet
one champions "$IN/none" dorvex-stats --batch "$CHAMPIONS" --quiet --max-steps 1000
one champions "$IN/none" dorvex-stats --batch "$CHAMPIONS" --quiet -g --shard 1/2
grep -v '^#' "$CHAMPIONS" | while read -r m _tag; do
    [ -n "$m" ] && echo "$m"
done >"$IN/champions"
while read -r m; do
    one "$m" "$IN/none" dorvex-convert "$m"
    one "$m" "$IN/none" dorvex-convert --undefined empty "$m"
    one "$m" "$IN/none" dorvex-check "$m"
    "$SCR/new/dorvex-convert" "$m" >"$IN/m.tm"
    one "$m" "$IN/none" dorvex-convert "$IN/m.tm"
    one "$m" "$IN/nn" dorvex /dev/null "$IN/m.tm" "$WORK/copy"
    stats_all "$m" /dev/null "$m" 100000000
done <"$IN/champions"

echo "$RANDOM_MACHINES random machines ..." >&2
# Text forms of 2 to 4 states and 2 to 3 symbols, now and then a --- or a
# halting letter.
awk -v seed="$SEED" -v n="$RANDOM_MACHINES" 'BEGIN {
    srand(seed)
    for (m = 0; m < n; m++) {
        states = 2 + int(rand() * 3); symbols = 2 + int(rand() * 2); t = ""
        for (s = 0; s < states; s++) {
            if (s) t = t "_"
            for (j = 0; j < symbols; j++) {
                if (rand() < 0.05) { t = t "---"; continue }
                t = t int(rand() * symbols) substr("LR", int(rand() * 2) + 1, 1) \
                    substr("ABCDZ", int(rand() * (states + 1)) + 1, 1)
            }
        }
        print t
    }
}' | sed 's/E/Z/g' >"$IN/random"
one random "$IN/none" dorvex-stats --batch "$IN/random" --quiet --max-steps 100000
one random "$IN/none" dorvex-stats --batch "$IN/random" --quiet --max-steps 100000 -l --tape "$IN/aab.tape"
i=0
while read -r m; do
    i=$((i + 1))
    one "random $i" "$IN/none" dorvex-convert "$m"
    one "random $i" "$IN/none" dorvex-check "$m"
    one "random $i" "$IN/none" dorvex-stats /dev/null "$m" --json --quiet --max-steps 1000000
    one "random $i" "$IN/none" dorvex-stats /dev/null "$m" --json --quiet --fast --max-steps 1000000
    one "random $i" "$IN/none" dorvex-stats "$IN/aab.tape" "$m" --quiet -l --max-steps 100000 \
        --copy "$WORK/c"
    "$SCR/new/dorvex-convert" "$m" >"$IN/m.tm" 2>/dev/null || continue
    one "random $i" "$IN/steps" dorvex /dev/null "$IN/m.tm" "$WORK/copy" -e
done <"$IN/random"

echo "old $REV against this tree: $cases cases, $diffs differences"
if [ "$diffs" -gt 0 ]; then
    cat "$SCR/differences"
    exit 1
fi
