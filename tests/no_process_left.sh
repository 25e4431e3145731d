#!/bin/sh
# usage: no_process_left.sh BUILD_DIR...
# Every test started from a build folder carries DORVEX_TEST_MARK=BUILD_DIR
# in its environment, and so does every process it starts (a tmux server and
# its panes too). Once the tests are done none of them may still run: this
# lists those that do and fails. A process on its way out gets a few seconds to go.
[ $# -gt 0 ] || { echo "usage: $0 BUILD_DIR..." >&2; exit 2; }

# The pids whose environment holds one of the marks; zombies have none.
marked() {
    for p in /proc/[0-9]*; do
        for dir in "$@"; do
            if grep -qzxF "DORVEX_TEST_MARK=$dir" "$p/environ" 2>/dev/null; then
                echo "${p#/proc/}"
                break
            fi
        done
    done
}

tries=0
left=$(marked "$@")
while [ -n "$left" ] && [ $tries -lt 15 ]; do
    tries=$((tries + 1))
    sleep 0.1
    left=$(marked "$@")
done
if [ -n "$left" ]; then
    echo "processes started by the tests are still running:"
    for p in $left; do ps -o pid=,ppid=,etime=,args= -p "$p"; done
    exit 1
fi
echo "no process of the tests left running"
