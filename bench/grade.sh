#!/usr/bin/env bash
# The row of dorvex-test, called by bench/run.sh: a class of 30 machines
# (the palindrome checker and 29 edits of it, a rule left out or a move
# turned round, some of which never halt) against a table of 50 cases, at
# --max-steps 100000, on one core (-j 1) and on every core, against the
# baseline of the same 1,500 runs as plain runs of dorvex-stats, one
# process each, in the same round. Each pair's ending and steps must be
# those of dorvex-stats. Target: one core under 1 s, and at most a
# twentieth of the baseline (the baseline pays a process start for each).
#
#   bench/grade.sh <path to dorvex> <bench_tool> <work folder>
#
# Environment: RUNS (default 5), BENCH_ONLY (the row runs where it is unset
# or names grade).
set -euo pipefail

DORVEX=$1
TOOL=$2
WORK=$3
RUNS=${RUNS:-5}
BIN=$(dirname "$DORVEX")
GRADE=$BIN/dorvex-test
STATS=$BIN/dorvex-stats
HERE=$(cd "$(dirname "$0")" && pwd)
if [ -n "${BENCH_ONLY:-}" ] && [[ " $BENCH_ONLY " != *" grade "* ]]; then exit 0; fi
[ -x "$GRADE" ] && [ -x "$STATS" ] || exit 0

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

DIR=$WORK/grade
mkdir -p "$DIR/tapes"
# The class: the checker, then each rule left out in turn, then the first
# rules with their move turned round.
src=$HERE/../examples/palindrome.tm
cp "$src" "$DIR/m00.tm"
mapfile -t rules < <(grep -n '^(' "$src" | cut -d: -f1)
n=1
for r in "${rules[@]}"; do
    sed "${r}d" "$src" >"$DIR/m$(printf %02d $n).tm"
    n=$((n + 1))
done
for r in "${rules[@]}"; do
    [ $n -lt 30 ] || break
    sed "${r}s/, R)/, X)/; ${r}s/, L)/, R)/; ${r}s/, X)/, L)/" "$src" >"$DIR/m$(printf %02d $n).tm"
    n=$((n + 1))
done
machines=("$DIR"/m*.tm)

# The table: 50 words over a and b of up to 20 letters, half of them
# palindromes; each word also as a tape file for the baseline.
awk 'BEGIN {
    srand(33)
    for (i = 0; i < 50; i++) {
        len = int(rand() * 21)
        w = ""
        for (j = 0; j < len; j++) w = w substr("ab", int(rand() * 2) + 1, 1)
        if (i % 2) {
            half = substr(w, 1, int(len / 2))
            r = ""
            for (j = length(half); j > 0; j--) r = r substr(half, j, 1)
            w = half (len % 2 ? substr(w, len, 1) : "") r
        }
        printf "\"%s\"\n", w
    }
}' >"$DIR/words"
: >"$DIR/table.cases"
i=0
while read -r q; do
    w=${q//\"/}
    rev=$(printf '%s' "$w" | rev)
    [ "$w" = "$rev" ] && want=accept || want=reject
    printf '%s %s\n' "$q" "$want" >>"$DIR/table.cases"
    printf '%s' "$w" >"$DIR/tapes/$i.tape"
    i=$((i + 1))
done <"$DIR/words"

# The baseline: every pair as a plain run of dorvex-stats.
cat >"$DIR/plain.sh" <<SCRIPT
for m in ${machines[*]}; do
    for i in \$(seq 0 49); do
        "$STATS" "$DIR/tapes/\$i.tape" "\$m" --quiet --json --max-steps 100000
    done
done
SCRIPT
# dorvex-test's status is 1 where a case failed: that is no failure here.
grade_run() { # OUT JOBS
    "$TOOL" time "$1" "$(command -v bash)" -c '"$0" "$@"; [ $? -le 1 ]' "$GRADE" \
        "$DIR/table.cases" "${machines[@]}" --max-steps 100000 --json -j "$2"
}
cores=$(nproc)
: >"$DIR/p.times"
: >"$DIR/g1.times"
: >"$DIR/gj.times"
for ((k = 0; k < RUNS; k++)); do
    "$TOOL" time "$DIR/p.out" "$(command -v bash)" "$DIR/plain.sh" >>"$DIR/p.times"
    grade_run "$DIR/g1.out" 1 >>"$DIR/g1.times"
    grade_run "$DIR/gj.out" "$cores" >>"$DIR/gj.times"
done
check=same
figures() { sed 's/.*"ending": "\([a-z_]*\)".*"steps": \([0-9]*\).*/\1 \2/'; }
figures <"$DIR/p.out" >"$DIR/p.fig"
figures <"$DIR/g1.out" >"$DIR/g.fig"
cmp -s "$DIR/p.fig" "$DIR/g.fig" || check=DIFFERENT
cmp -s "$DIR/g1.out" "$DIR/gj.out" || check="$check,JOBS-DIFFER"
[ "$(wc -l <"$DIR/g1.out")" -eq 1500 ] || check="$check,not-1500-lines"
limited=$(grep -c '"ending": "step_limit"' "$DIR/g1.out" || true)
passed=$(grep -c '"passed": true' "$DIR/g1.out" || true)
echo
echo "dorvex-test: 30 machines x 50 cases, --max-steps 100000 ($passed passed, $limited at the limit)"
printf '%-9s %6s %8s %8s %6s  %s\n' grade cores time_s plain_s ratio "check, target"
awk -v check="$check" -v cores="$cores" \
    -v p="$(awk '{ print $1 }' "$DIR/p.times" | median)" \
    -v g1="$(awk '{ print $1 }' "$DIR/g1.times" | median)" \
    -v gj="$(awk '{ print $1 }' "$DIR/gj.times" | median)" 'BEGIN {
    r1 = g1 / p
    printf "%-9s %6d %8.3f %8.3f %6.3f  %s, under 1 s %s, ratio <= 0.05 %s\n", "one-core", 1, g1, p,
        r1, check, (g1 < 1 ? "ok" : "MISSED"), (r1 <= 0.05 ? "ok" : "MISSED")
    printf "%-9s %6d %8.3f %8.3f %6.3f  %s, ratio to one core %.2f\n", "all-cores", cores, gj, p,
        gj / p, check, gj / g1
    bad = check != "same" || g1 >= 1 || r1 > 0.05
    exit bad
}'
