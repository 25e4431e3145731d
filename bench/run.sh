#!/usr/bin/env bash
# Runs dorvex and the flat-array reference on the benchmark machines and
# prints one table row per machine; then times dorvex-check, if it stands
# beside dorvex, on the function file of 1,000,000 elements (row check1m),
# and dorvex-stats, if it stands there too, against dorvex on two machines
# and on a batch of machines, on one core and through GNU parallel (row batch),
# dorvex-watch at full speed against dorvex-stats on the same two machines,
# dorvex-stats --fast against its plain loop (rows of their own), and
# dorvex-decide's rows (bench/decide.sh).
#
#   bench/run.sh <path to dorvex>
#
# Environment: RUNS (runs per program and machine, default 5), CXX (compiler
# for the reference and the helper, default c++), BENCH_DIR (work folder for
# the generated machines and tape copies; default a fresh temporary folder,
# removed at the end), BENCH_ONLY (space-separated machine names to run;
# check1m is the row of dorvex-check, fast the rows of --fast), FAST_BATCH
# (the machines of the --fast batch row, default 10000).
set -euo pipefail

# The targets, in one place. Each row prints its figure beside its target
# and "ok" or "MISSED" (the status is 1 only where a check fails, not a
# target). A figure is a ratio to a baseline measured in the same run,
# unless the row says seconds or bytes.
declare -A TARGET=(
    [time]=1.25       # the time rows: dorvex / the flat-array reference, at most
    [memory]=17       # the memory row: peak RSS bytes per tape cell, at most
    [rules1m]=1       # loading rows: dorvex's seconds, under
    [states1m]=1      #   (a million rules, a million states)
    [load]=2          #   (the other loading rows)
    [collide1m]=2     # the states numbered i * 4096 / states1m, at most
    [check1m]=1       # dorvex-check's seconds on rules1m, under
    [stats]=1.10      # dorvex-stats / dorvex on the same machine, at most
    [picture]=10      # bb5 with its whole picture / without, at most
    [watch]=0.90      # dorvex-watch's steps/s / dorvex-stats', at least
    [yes-n]=1.2       # a key every step from a pipe / no key, at most
    [keysfile]=1.5    # 64,000,000 keys from a file / no key, at most
    [batch]=0.8       # the shards' speed-up / what the cores deliver, at least
    [fast-bb2]=0.1    # --fast: the run's seconds, under
    [fast-bb3]=0.1
    [fast-bb4]=0.1
    [fast-bb5]=0.01
    [fast-2x4]=0.1
    [fast-3x3]=0.1
    [fast-6state]=1
    [fast-worst]=1.10 # --fast / the loop on the machines it cannot speed up, at most
    [batch4x2]=10     # 10,000 random machines: the loop's time / --fast's, at least
)

if [ $# -ne 1 ]; then
    echo "usage: $0 <path to dorvex>" >&2
    exit 2
fi
DORVEX=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -x "$DORVEX" ] || { echo "no program at $DORVEX" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-5}
CXX=${CXX:-c++}
. "$HERE/scratch.sh"
scratch WORK "${BENCH_DIR:-}" dorvex-bench

# The reference is built as dorvex is (CMake's release flags).
"$CXX" -std=c++17 -O3 -DNDEBUG -o "$WORK/dorvex_reference" "$HERE/reference.cpp"
"$CXX" -std=c++17 -O2 -o "$WORK/bench_tool" "$HERE/tools.cpp"
REF=$WORK/dorvex_reference
TOOL=$WORK/bench_tool

if [ ! -f "$WORK/.generated" ]; then
    echo "generating the machines in $WORK ..." >&2
    "$TOOL" gen "$WORK"
    : >"$WORK/bb5.tape"
    cp "$HERE/bb5.tm" "$WORK/bb5.tm"
    touch "$WORK/.generated"
fi

if [ ! -f "$WORK/keys.keys" ]; then
    "$TOOL" gen-keys "$WORK"
fi

# name, options, kind (what the target is about), description. A kind
# vs:NAME compares the row's dorvex time with that of the row NAME (run
# before it): the ratio shown is to that time, its target the row's own.
MACHINES=(
    "bb5      -  time   5-state, 2-symbol busy beaver champion on a blank tape"
    "counter  -l time   binary counter on a 28-cell tape, linear bounded"
    "states2k -  time   binary counter spread over 2,000 states and 5,000 rules"
    "grow     -  memory a counter that moves right, the tape grows to 50,000,000 cells"
    "rules1m  -  load   function file of 1,000,000 elements (4,000 states)"
    "tape100m -l load   tape file of 100,000,000 bytes"
    "states1m -  load   1,048,576 elements, each for a state of its own, numbered 0, 1, 2, ..."
    "collide1m - vs:states1m the same, numbered i * 4096: the baseline is states1m"
)

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { sort -n | tail -1; }

echo "dorvex: $DORVEX"
echo "median of $RUNS runs each; peak RSS over the runs; times are whole processes"
echo "(the loading rows: load, one step and release, without the tape copy)"
printf '%-9s %10s %9s %8s %8s %9s %9s %6s %8s %8s %6s  %s\n' machine steps cells dorvex_s \
    ref_s dv_ns/stp ref_ns/stp ratio rss_MiB ref_MiB B/cell "tape copies, target"
status=0
declare -A DTIME # each row's dorvex time, for the rows that compare with it
for row in "${MACHINES[@]}"; do
    read -r name opts kind _ <<<"$row"
    if [ -n "${BENCH_ONLY:-}" ] && [[ " $BENCH_ONLY " != *" $name "* ]]; then continue; fi
    flags=()
    [ "$opts" = - ] || flags=("$opts")
    tape=$WORK/$name.tape
    tm=$WORK/$name.tm
    : >"$WORK/d.times"
    : >"$WORK/r.times"
    check=same
    # The loading rows time the loading: their timed runs write no tape copy
    # (the reference writes it to /dev/null); one more run of each checks it.
    dcopy=("$WORK/d.copy")
    rcopy=$WORK/r.copy
    if [ "$kind" = load ] || [[ $kind == vs:* ]]; then
        dcopy=()
        rcopy=/dev/null
        "$TOOL" time "$WORK/d.out" "$DORVEX" "$tape" "$tm" "$WORK/d.copy" "${flags[@]}" >/dev/null
        "$TOOL" time "$WORK/r.out" "$REF" "${flags[@]}" "$tape" "$tm" "$WORK/r.copy" >/dev/null
    fi
    for ((i = 0; i < RUNS; i++)); do
        "$TOOL" time "$WORK/d.out" "$DORVEX" "$tape" "$tm" "${dcopy[@]}" "${flags[@]}" >>"$WORK/d.times"
        "$TOOL" time "$WORK/r.out" "$REF" "${flags[@]}" "$tape" "$tm" "$rcopy" >>"$WORK/r.times"
    done
    read -r _ steps _ _ _ cells <"$WORK/r.out"
    cmp -s "$WORK/d.copy" "$WORK/r.copy" || check="${check/same/DIFFERENT}"
    grep -q "It has reached a final state" "$WORK/d.out" || check="$check,not-final"
    if [ "$name" = bb5 ]; then
        ones=$(tr -cd 1 <"$WORK/d.copy" | wc -c)
        [ "$ones" -eq 4098 ] || check="$check,$ones-ones"
    fi
    [ "$check" = same ] || status=1
    rm -f "$WORK/d.copy" "$WORK/r.copy"
    d=$(awk '{ print $1 }' "$WORK/d.times" | median)
    DTIME[$name]=$d
    base=
    if [[ $kind == vs:* ]]; then
        IFS=: read -r _ base_name _ <<<"$kind"
        base=${DTIME[$base_name]:-}
        [ -n "$base" ] || { echo "$name: run $base_name before it" >&2; exit 2; }
    fi
    case $kind in
    time | memory) limit=${TARGET[$kind]} ;;
    *) limit=${TARGET[$name]:-${TARGET[load]}} ;;
    esac
    awk -v n="$name" -v kind="$kind" -v steps="$steps" -v cells="$cells" -v check="$check" \
        -v d="$d" -v base="$base" -v limit="$limit" \
        -v r="$(awk '{ print $1 }' "$WORK/r.times" | median)" \
        -v rss="$(awk '{ print $2 }' "$WORK/d.times" | peak)" \
        -v rrss="$(awk '{ print $2 }' "$WORK/r.times" | peak)" 'BEGIN {
        ratio = d / r
        per_cell = rss * 1024 / cells
        if (kind ~ /^vs:/) {
            split(kind, vs, ":")
            ratio = d / base
            kind = "load"
        }
        if (vs[2] != "") target = sprintf("ratio to %s <= %s %s", vs[2], limit, ratio <= limit + 0 ? "ok" : "MISSED")
        else if (kind == "time") target = sprintf("ratio <= %s %s", limit, ratio <= limit + 0 ? "ok" : "MISSED")
        else if (kind == "memory") target = sprintf("B/cell <= %s %s", limit, per_cell <= limit + 0 ? "ok" : "MISSED")
        else target = sprintf("dorvex < %s s %s", limit, d < limit + 0 ? "ok" : "MISSED")
        dns = kind == "load" ? "-" : sprintf("%.2f", d * 1e9 / steps)
        rns = kind == "load" ? "-" : sprintf("%.2f", r * 1e9 / steps)
        pcs = cells >= 1000000 ? sprintf("%.2f", per_cell) : "-"
        printf "%-9s %10d %9d %8.3f %8.3f %9s %9s %6.2f %8.1f %8.1f %6s  %s, %s\n", n, steps, cells,
            d, r, dns, rns, ratio, rss / 1024, rrss / 1024, pcs, check, target
    }'
done

# dorvex-check beside dorvex, on the function file of rules1m.
CHECK=$(dirname "$DORVEX")/dorvex-check
if [ -x "$CHECK" ] && { [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" check1m "* ]]; }; then
    : >"$WORK/c.times"
    for ((i = 0; i < RUNS; i++)); do
        "$TOOL" time "$WORK/c.out" "$CHECK" "$WORK/rules1m.tm" >>"$WORK/c.times"
    done
    check=same
    grep -q "1000000 elements, 4000 states, 250 symbols; dorvex loads it$" "$WORK/c.out" ||
        check=WRONG-SUMMARY
    [ "$check" = same ] || status=1
    awk -v check="$check" -v d="$(awk '{ print $1 }' "$WORK/c.times" | median)" \
        -v rss="$(awk '{ print $2 }' "$WORK/c.times" | peak)" -v limit="${TARGET[check1m]}" 'BEGIN {
        printf "%-9s %10s %9s %8.3f %8s %9s %9s %6s %8.1f %8s %6s  %s, dorvex-check < %s s %s\n",
            "check1m", "-", "-", d, "-", "-", "-", "-", rss / 1024, "-", "-", check, limit,
            d < limit + 0 ? "ok" : "MISSED"
    }'
fi

# dorvex-stats, where it was built beside dorvex: the same machines, counted
# and reported, against dorvex in the same run (both write the tape copy;
# no progress line, no diagram).
STATS=$(dirname "$DORVEX")/dorvex-stats
STATS_MACHINES=(bb5 states2k)
if [ -x "$STATS" ]; then
    echo
    echo "dorvex-stats: $STATS"
    printf '%-9s %10s %8s %8s %6s  %s\n' machine steps dorvex_s stats_s ratio "tape copies, target"
    for name in "${STATS_MACHINES[@]}"; do
        if [ -n "${BENCH_ONLY:-}" ] && [[ " $BENCH_ONLY " != *" $name "* ]]; then continue; fi
        : >"$WORK/d.times"
        : >"$WORK/s.times"
        for ((i = 0; i < RUNS; i++)); do
            "$TOOL" time "$WORK/d.out" "$DORVEX" "$WORK/$name.tape" "$WORK/$name.tm" \
                "$WORK/d.copy" >>"$WORK/d.times"
            "$TOOL" time "$WORK/s.out" "$STATS" "$WORK/$name.tape" "$WORK/$name.tm" --quiet \
                --json --copy "$WORK/s.copy" >>"$WORK/s.times"
        done
        check=same
        cmp -s "$WORK/d.copy" "$WORK/s.copy" || check=DIFFERENT
        grep -q '"ending": "final"' "$WORK/s.out" || check="$check,not-final"
        [ "$check" = same ] || status=1
        steps=$(sed 's/.*"steps": \([0-9]*\).*/\1/' "$WORK/s.out")
        rm -f "$WORK/d.copy" "$WORK/s.copy"
        awk -v n="$name" -v steps="$steps" -v check="$check" -v limit="${TARGET[stats]}" \
            -v d="$(awk '{ print $1 }' "$WORK/d.times" | median)" \
            -v s="$(awk '{ print $1 }' "$WORK/s.times" | median)" 'BEGIN {
            ratio = s / d
            printf "%-9s %10d %8.3f %8.3f %6.2f  %s, ratio <= %s %s\n", n, steps, d, s, ratio,
                check, limit, ratio <= limit + 0 ? "ok" : "MISSED"
        }'
    done
    # The largest picture: every step of the busy beaver, 16,382 rows of
    # 12,289 columns, against the same run without a picture. It must take
    # seconds, not minutes: at most 10 times the run.
    if [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" picture "* ]]; then
        : >"$WORK/d.times"
        : >"$WORK/s.times"
        for ((i = 0; i < RUNS; i++)); do
            "$TOOL" time "$WORK/d.out" "$STATS" "$WORK/bb5.tape" "$WORK/bb5.tm" --quiet \
                --json >>"$WORK/d.times"
            "$TOOL" time "$WORK/s.out" "$STATS" "$WORK/bb5.tape" "$WORK/bb5.tm" --quiet \
                --json --diagram "$WORK/bb5.png" --diagram-steps 100000000 >>"$WORK/s.times"
        done
        check=same
        grep -q '"height": 16382' "$WORK/s.out" || check=NOT-16382-ROWS
        [ "$check" = same ] || status=1
        rm -f "$WORK/bb5.png"
        awk -v check="$check" -v limit="${TARGET[picture]}" \
            -v d="$(awk '{ print $1 }' "$WORK/d.times" | median)" \
            -v s="$(awk '{ print $1 }' "$WORK/s.times" | median)" 'BEGIN {
            ratio = s / d
            printf "%-9s %10d %8.3f %8.3f %6.2f  %s, ratio <= %s %s\n", "picture", 47176870, d, s,
                ratio, check, limit, ratio <= limit + 0 ? "ok" : "MISSED"
        }'
    fi
fi

# dorvex-watch, where it was built beside dorvex and tmux is there: the same
# machines at full speed on a terminal of tmux's, the steps a second that its
# status line shows against those dorvex-stats reports in the same round
# (both time the steps only), and its tape copy against dorvex-stats'.
WATCH=$(dirname "$DORVEX")/dorvex-watch
if [ -x "$WATCH" ] && [ -x "$STATS" ] && command -v tmux >/dev/null 2>&1; then
    echo
    echo "dorvex-watch at full speed: $WATCH"
    printf '%-9s %10s %12s %12s %6s  %s\n' machine steps watch_st/s stats_st/s ratio \
        "tape copies, target"
    sock=$WORK/tmux.sock
    printf 'set -g status off\nset -g remain-on-exit on\n' >"$WORK/tmux.conf"
    for name in "${STATS_MACHINES[@]}"; do
        if [ -n "${BENCH_ONLY:-}" ] && [[ " $BENCH_ONLY " != *" $name "* ]]; then continue; fi
        : >"$WORK/w.rates"
        : >"$WORK/s.rates"
        check=same
        for ((i = 0; i < RUNS; i++)); do
            "$STATS" "$WORK/$name.tape" "$WORK/$name.tm" --quiet --json --copy "$WORK/s.copy" |
                sed 's/.*"steps_per_second": \([0-9]*\).*/\1/' >>"$WORK/s.rates"
            rm -f "$WORK/w.copy"
            tmux -S "$sock" -f "$WORK/tmux.conf" new-session -d -s bench -x 200 -y 30 \
                "'$WATCH' '$WORK/$name.tape' '$WORK/$name.tm' --speed full --copy '$WORK/w.copy'"
            until tmux -S "$sock" capture-pane -p -t bench | grep -q '^step 0 '; do sleep 0.05; done
            tmux -S "$sock" send-keys -t bench Space
            until tmux -S "$sock" capture-pane -p -t bench | grep -q 'The machine has terminated'; do
                sleep 0.05
            done
            tmux -S "$sock" capture-pane -p -t bench |
                sed -n 's/^step .*full speed, \([0-9,]*\) steps\/s.*/\1/p' | tr -d , >>"$WORK/w.rates"
            tmux -S "$sock" send-keys -t bench q
            until [ -s "$WORK/w.copy" ] && ! tmux -S "$sock" list-panes -t bench -F '#{pane_dead}' |
                grep -q 0; do sleep 0.05; done
            tmux -S "$sock" kill-server
            cmp -s "$WORK/w.copy" "$WORK/s.copy" || check=DIFFERENT
        done
        [ "$check" = same ] || status=1
        "$STATS" "$WORK/$name.tape" "$WORK/$name.tm" --quiet --json >"$WORK/s.out"
        steps=$(sed 's/.*"steps": \([0-9]*\).*/\1/' "$WORK/s.out")
        rm -f "$WORK/w.copy" "$WORK/s.copy"
        awk -v n="$name" -v steps="$steps" -v check="$check" -v limit="${TARGET[watch]}" \
            -v w="$(median <"$WORK/w.rates")" -v s="$(median <"$WORK/s.rates")" 'BEGIN {
            ratio = w / s
            printf "%-9s %10d %12d %12d %6.2f  %s, ratio >= %s %s\n", n, steps, w, s, ratio,
                check, limit, (ratio >= limit + 0 ? "ok" : "MISSED")
        }'
    done
fi

# Keys: runs that take a key every step, each beside the same run without
# keys; the ratio is whole process to whole process. Rows: name, the keys'
# source and the baseline's (a command whose output is piped to standard
# input, or <file), the arguments, what both runs must show, steps,
# description.
KEY_ROWS=(
    "yes-n|yes n|printf n|$WORK/bb5.tape $WORK/bb5.tm $WORK/d.copy|same|47176870|bb5, a key from a pipe every step"
    "keysfile|<$WORK/keys.keys|<$WORK/nokeys.keys|$WORK/keys.tape $WORK/keys.tm -l|stopped|64000001|64,000,000 keys then ESC from a file, moving right"
)
# feed SOURCE CMD...: run CMD with its standard input from SOURCE.
feed() {
    local src=$1
    shift
    if [[ $src == "<"* ]]; then
        "$@" <"${src#<}"
    else
        { $src || :; } | "$@" # yes ends with SIGPIPE
    fi
}
echo
echo "keys: median of $RUNS runs each; the baseline reads no key during the run"
printf '%-9s %10s %8s %8s %6s  %s\n' keys steps keys_s base_s ratio "check, target"
for row in "${KEY_ROWS[@]}"; do
    IFS='|' read -r name keys base args expect steps _ <<<"$row"
    if [ -n "${BENCH_ONLY:-}" ] && [[ " $BENCH_ONLY " != *" $name "* ]]; then continue; fi
    read -r -a argv <<<"$args"
    : >"$WORK/k.times"
    : >"$WORK/b.times"
    check=ok
    for ((i = 0; i < RUNS; i++)); do
        feed "$keys" "$TOOL" timein "$WORK/k.out" "$DORVEX" "${argv[@]}" >>"$WORK/k.times"
        cp "$WORK/d.copy" "$WORK/k.copy" 2>/dev/null || :
        feed "$base" "$TOOL" timein "$WORK/b.out" "$DORVEX" "${argv[@]}" >>"$WORK/b.times"
    done
    if [ "$expect" = same ]; then
        cmp -s "$WORK/k.out" "$WORK/b.out" || check=different-output
        cmp -s "$WORK/k.copy" "$WORK/d.copy" || check=different-copy
    else
        grep -q "The machine was manually stopped" "$WORK/k.out" || check=not-stopped-by-ESC
        grep -q "The tape limit has been reached" "$WORK/b.out" || check=baseline-not-at-limit
    fi
    rm -f "$WORK/d.copy" "$WORK/k.copy"
    [ "$check" = ok ] || status=1
    awk -v n="$name" -v steps="$steps" -v check="$check" -v limit="${TARGET[$name]}" \
        -v k="$(awk '{ print $1 }' "$WORK/k.times" | median)" \
        -v b="$(awk '{ print $1 }' "$WORK/b.times" | median)" 'BEGIN {
        ratio = k / b
        printf "%-9s %10d %8.3f %8.3f %6.2f  %s, ratio <= %.1f %s\n", n, steps, k, b, ratio, check,
            limit, ratio <= limit ? "ok" : "MISSED"
    }'
done
# random_4x2 SEED N: N random 4-state 2-symbol machines in the text form,
# one a line, a halting letter among the next states.
random_4x2() {
    awk -v seed="$1" -v n="$2" 'BEGIN {
        srand(seed)
        for (m = 0; m < n; m++) {
            t = ""
            for (s = 0; s < 4; s++) {
                if (s) t = t "_"
                for (j = 0; j < 2; j++)
                    t = t int(rand() * 2) substr("LR", int(rand() * 2) + 1, 1) \
                        substr("ABCDZ", int(rand() * 5) + 1, 1)
            }
            print t
        }
    }'
}

# dorvex-stats --batch, where it was built: 10,000 random 4-state 2-symbol
# machines at --max-steps 100000, on one core, then in as many shards as
# there are cores through GNU parallel, whose output sorted by line must be
# the one-core output. The speed-up must be at least 0.8 times the cores, or
# where the cores do not deliver that together (shared or throttled ones),
# 0.8 times what they do deliver: as many copies of one shard at once.
if [ -x "$STATS" ] && { [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" batch "* ]]; }; then
    list=$WORK/random4x2.txt
    random_4x2 4242 10000 >"$list"
    cores=$(nproc)
    echo
    echo "dorvex-stats --batch: 10,000 random 4-state 2-symbol machines, --max-steps 100000"
    printf '%-9s %6s %8s %10s %8s  %s\n' batch cores time_s machines/s speedup "check, target"
    : >"$WORK/b1.times"
    : >"$WORK/bp.times"
    : >"$WORK/bt.times"
    : >"$WORK/c1.times"
    : >"$WORK/cp.times"
    for ((i = 0; i < RUNS; i++)); do
        # What the cores deliver together: one shard's work alone, then as
        # many copies of it as there are cores at once, through parallel too.
        "$TOOL" time "$WORK/c1.out" "$STATS" --batch "$list" --max-steps 100000 --quiet \
            --shard 0/$cores >>"$WORK/c1.times"
        "$TOOL" time "$WORK/cp.out" "$(command -v bash)" -c "parallel --will-cite -N0 -j $cores '$STATS' --batch '$list' \
            --max-steps 100000 --quiet --shard 0/$cores ::: \$(seq 0 $((cores - 1)))" >>"$WORK/cp.times"
        "$TOOL" time "$WORK/bt.out" "$(command -v bash)" -c "parallel --will-cite -j $cores true \
            ::: \$(seq 0 $((cores - 1)))" >>"$WORK/bt.times"
        "$TOOL" time "$WORK/b1.out" "$STATS" --batch "$list" --max-steps 100000 --quiet \
            >>"$WORK/b1.times"
        "$TOOL" time "$WORK/bp.out" "$(command -v bash)" -c "parallel --will-cite -j $cores '$STATS' --batch '$list' \
            --max-steps 100000 --quiet --shard {}/$cores ::: \$(seq 0 $((cores - 1))) |
            LC_ALL=C sort -s -k2,2n" >>"$WORK/bp.times"
    done
    check=same
    cmp -s "$WORK/b1.out" "$WORK/bp.out" || check=DIFFERENT
    [ "$(wc -l <"$WORK/b1.out")" -eq 10000 ] || check="$check,not-10000-lines"
    [ "$check" = same ] || status=1
    awk -v cores="$cores" -v check="$check" -v limit="${TARGET[batch]}" \
        -v one="$(awk '{ print $1 }' "$WORK/b1.times" | median)" \
        -v par="$(awk '{ print $1 }' "$WORK/bp.times" | median)" \
        -v start="$(awk '{ print $1 }' "$WORK/bt.times" | median)" \
        -v c1="$(awk '{ print $1 }' "$WORK/c1.times" | median)" \
        -v cp="$(awk '{ print $1 }' "$WORK/cp.times" | median)" 'BEGIN {
        up = one / par
        cap = cores * c1 / cp
        printf "%-9s %6d %8.3f %10.0f %8s  %s\n", "one-core", 1, one, 10000 / one, "-", check
        printf "%-9s %6d %8.3f %10s %8.2f  %d copies of one shard at once against one alone\n",
            "capacity", cores, cp, "-", cap, cores
        printf "%-9s %6d %8.3f %10.0f %8.2f  %s, speed-up >= %s x capacity (%.1f) %s; >= %s x cores (%.1f) %s\n",
            "parallel", cores, par, 10000 / par, up, check, limit, limit * cap, (up >= limit * cap ? "ok" : "MISSED"),
            limit, limit * cores, (up >= limit * cores ? "ok" : "not on this machine")
        # what parallel itself takes to start the shards, and the speed-up without it
        net = par - start
        printf "%-9s %6d %8.3f %10s %8.2f  parallel alone %.3f s (parallel -j %d true)\n", "net", cores,
            net, "-", (net > 0 ? one / net : 0), start, cores
    }'
fi

# dorvex-stats --fast, where it was built with the engine (GMP found): the
# champions, each checked against its published steps, BB(5) and the
# 2-state 4-symbol champion against the plain loop in the same run; the
# 6-state machine to a limit of 10^60 steps; the engine's worst machines
# against the loop (it must fall back to it); and 10,000 random 4-state
# machines at --max-steps 10^7 with and without --fast, once each.
if [ -x "$STATS" ] && "$STATS" /dev/null 1RB1LB_1LA1RZ --fast --quiet >/dev/null 2>&1 &&
    { [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" fast "* ]]; }; then
    echo
    echo "dorvex-stats --fast: $STATS"
    echo "(the champions: the run's seconds as the reports give them; the rest: whole processes)"
    printf '%-9s %24s %8s %8s %8s  %s\n' machine steps plain_s fast_s ratio "check, target"
    e60=1$(printf '%060d' 0)
    FAST_ROWS=(
        "bb2       1RB1LB_1LA1RZ                             6                  plain"
        "bb3       1RB1RZ_1LB0RC_1LC1LA                      21                 plain"
        "bb4       1RB1LB_1LA0LC_1RZ1LD_1RD0RA               107                plain"
        "bb5       1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA        47176870           plain"
        "2x4       1RB2LA1RA1RA_1LB1LA3RB1RZ                 3932964            plain"
        "3x3       0RB2LA1RA_1LA2RB1RC_1RZ1LB1LC             119112334170342541 -"
        "6state    1RB0LD_1RC0RF_1LC1LA_0LE1RZ_1LF0RB_0RC0RE $e60               -"
    )
    run_seconds() {
        local r
        r=$(sed -n 's/.*"seconds": \([0-9.]*\).*/\1/p' "$1")
        [ -n "$r" ] || r=$(awk '{ print $1 }' "$2")
        echo "${r:-5}"
    }
    : >"$WORK/empty.tape"
    for row in "${FAST_ROWS[@]}"; do
        read -r name machine steps plain <<<"$row"
        target=${TARGET[fast-$name]}
        limit=()
        [ "$name" = 6state ] && limit=(--max-steps "$e60")
        : >"$WORK/p.times"
        : >"$WORK/f.times"
        # the run's own seconds as the report gives them (the process's where
        # it gives none: a run stopped by the timeout)
        for ((i = 0; i < RUNS; i++)); do
            if [ "$plain" = plain ]; then
                "$TOOL" time "$WORK/p.out" "$STATS" "$WORK/empty.tape" "$machine" --quiet --json \
                    >"$WORK/t.time"
                run_seconds "$WORK/p.out" "$WORK/t.time" >>"$WORK/p.times"
            fi
            "$TOOL" time "$WORK/f.out" "$(command -v timeout)" 5 "$STATS" "$WORK/empty.tape" \
                "$machine" --quiet --json --fast "${limit[@]}" >"$WORK/t.time" || true
            run_seconds "$WORK/f.out" "$WORK/t.time" >>"$WORK/f.times"
        done
        check=same
        [ "$(sed 's/.*"steps": \([0-9]*\).*/\1/' "$WORK/f.out")" = "$steps" ] || check=WRONG-STEPS
        if [ "$plain" = plain ]; then
            [ "$(sed 's/, "seconds".*//' "$WORK/p.out")" = "$(sed 's/, "seconds".*//' "$WORK/f.out")" ] ||
                check="$check,NOT-THE-LOOP'S"
        fi
        [ "$check" = same ] || status=1
        awk -v n="$name" -v steps="$steps" -v check="$check" -v target="$target" \
            -v p="$([ "$plain" = plain ] && awk '{ print $1 }' "$WORK/p.times" | median || echo -)" \
            -v f="$(awk '{ print $1 }' "$WORK/f.times" | median)" 'BEGIN {
            if (p == "-") printf "%-9s %24s %8s %8.6f %8s  %s, under %s s %s\n", n, steps, "-", f, "-",
                check, target, (f < target ? "ok" : "MISSED")
            else printf "%-9s %24s %8.6f %8.6f %8.3f  %s, under %s s %s\n", n, steps, p, f,
                (p > 0 ? f / p : 0), check, target, (f < target ? "ok" : "MISSED")
        }'
    done
    # Machines the engine does not speed up: --fast at most 1.1 times the loop.
    worst=0
    for name in counter states2k grow; do
        opts=()
        [ "$name" = counter ] && opts=(-l)
        : >"$WORK/p.times"
        : >"$WORK/f.times"
        for ((i = 0; i < RUNS; i++)); do
            "$TOOL" time "$WORK/p.out" "$STATS" "$WORK/$name.tape" "$WORK/$name.tm" "${opts[@]}" \
                --quiet --json --copy "$WORK/p.copy" >>"$WORK/p.times"
            "$TOOL" time "$WORK/f.out" "$STATS" "$WORK/$name.tape" "$WORK/$name.tm" "${opts[@]}" \
                --quiet --json --copy "$WORK/f.copy" --fast >>"$WORK/f.times"
        done
        check=same
        cmp -s "$WORK/p.copy" "$WORK/f.copy" || check=DIFFERENT
        [ "$(sed 's/, "seconds".*//' "$WORK/p.out")" = "$(sed 's/, "seconds".*//' "$WORK/f.out")" ] ||
            check="$check,NOT-THE-LOOP'S"
        [ "$check" = same ] || status=1
        rm -f "$WORK/p.copy" "$WORK/f.copy"
        steps=$(sed 's/.*"steps": \([0-9]*\).*/\1/' "$WORK/f.out")
        awk -v n="$name" -v steps="$steps" -v check="$check" -v limit="${TARGET[fast-worst]}" \
            -v p="$(awk '{ print $1 }' "$WORK/p.times" | median)" \
            -v f="$(awk '{ print $1 }' "$WORK/f.times" | median)" 'BEGIN {
            printf "%-9s %24s %8.3f %8.3f %8.3f  %s, ratio <= %s %s\n", n, steps, p, f, f / p, check,
                limit, (f / p <= limit + 0 ? "ok" : "MISSED")
        }'
    done
    "$HERE/fast_rows.sh" "$STATS" "$WORK" "$RUNS" | tail -n +2 || status=1 # the engine's former faults
    # FAST_BATCH machines (default 10,000: the loop takes minutes for them
    # on one core)
    FAST_BATCH=${FAST_BATCH:-10000}
    list=$WORK/random4x2-fast.txt
    random_4x2 4343 "$FAST_BATCH" >"$list"
    # Both in as many shards as there are cores where GNU parallel is there
    # (the loop's side takes minutes on one core), their lines sorted back.
    cores=$(nproc)
    fast_batch() { # OUT [--fast]
        if command -v parallel >/dev/null 2>&1; then
            "$TOOL" time "$1.shards" "$(command -v bash)" -c "parallel --will-cite -j $cores \
                '$STATS' --batch '$list' --max-steps 10000000 --quiet ${2:-} --shard {}/$cores \
                ::: \$(seq 0 $((cores - 1)))"
            sort -s -n -k2,2 "$1.shards" >"$1"
        else
            "$TOOL" time "$1" "$STATS" --batch "$list" --max-steps 10000000 --quiet ${2:-}
        fi
    }
    fast_batch "$WORK/bp.out" >"$WORK/bp.times"
    fast_batch "$WORK/bf.out" --fast >"$WORK/bf.times"
    check=same
    cmp -s "$WORK/bp.out" "$WORK/bf.out" || check=DIFFERENT
    [ "$check" = same ] || status=1
    awk -v check="$check" -v n="$FAST_BATCH" -v p="$(awk '{ print $1 }' "$WORK/bp.times")" \
        -v f="$(awk '{ print $1 }' "$WORK/bf.times")" -v limit="${TARGET[batch4x2]}" 'BEGIN {
        printf "%-9s %24s %8.3f %8.3f %8.3f  %s, speed-up %.1f >= %s %s\n", "batch4x2", n " x 10^7",
            p, f, f / p, check, p / f, limit, (p / f >= limit + 0 ? "ok" : "MISSED")
    }'
fi
# dorvex-test: a class of 30 machines against 50 cases (bench/grade.sh).
RUNS=$RUNS "$HERE/grade.sh" "$DORVEX" "$TOOL" "$WORK" || status=1
# dorvex-decide beside dorvex: its rows (bench/decide.sh, row name decide).
D=$(dirname "$DORVEX")/dorvex-decide; if [ -x "$D" ] && { [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" decide "* ]]; }; then "$HERE/decide.sh" "$D" "$REF" "$TOOL" "$WORK" "$WORK/bb5.tape" "$WORK/bb5.tm" || status=1; fi
exit $status
