#!/bin/bash
# A whole domain of machines decided as a Slurm job array: each task runs one
# shard of the enumeration with dorvex-decide and writes its JSON lines and
# its summary into files of their own. The shards together visit every
# machine exactly once; their summaries add up to the whole
# (examples/batch/decide_sum.sh).
#
#   sbatch examples/batch/decide.slurm                    # STATES, SYMBOLS, OUT as below
#   sbatch --export=ALL,STATES=5,LINES=undecided --array=0-999 examples/batch/decide.slurm
#   # afterwards:
#   examples/batch/decide_sum.sh out/summary-*.json
#
# Without Slurm, one task runs as SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_COUNT=64
# bash examples/batch/decide.slurm; GNU parallel runs them all on one machine:
#   parallel -j 15 SLURM_ARRAY_TASK_ID={} SLURM_ARRAY_TASK_COUNT=1000 \
#       bash examples/batch/decide.slurm ::: $(seq 0 999)
#SBATCH --job-name=dorvex-decide
#SBATCH --array=0-63
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=dorvex-decide-%A_%a.log
set -euo pipefail

STATES=${STATES:-4}
SYMBOLS=${SYMBOLS:-2}
LINES=${LINES:-all}
OUT=${OUT:-out}
DECIDE=${DORVEX_DECIDE:-dorvex-decide}
task=${SLURM_ARRAY_TASK_ID:?not a task of a job array (set SLURM_ARRAY_TASK_ID)}
tasks=${SLURM_ARRAY_TASK_COUNT:?not a task of a job array (set SLURM_ARRAY_TASK_COUNT)}

mkdir -p "$OUT"
"$DECIDE" --enumerate "$STATES" "$SYMBOLS" --shard "$task/$tasks" --lines "$LINES" --json \
    >"$OUT/shard-$task.jsonl" 2>"$OUT/summary-$task.json"
