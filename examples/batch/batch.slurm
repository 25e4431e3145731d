#!/bin/bash
# A batch of machines as a Slurm job array: each task runs one shard of the
# list with dorvex-stats --batch and writes its JSON lines into a file of its
# own; once all tasks are done, the shards sorted by line are the output of
# the whole batch, byte for byte that of one unsharded run.
#
#   sbatch examples/batch/batch.slurm               # LIST, MAX_STEPS, OUT as below
#   sbatch --export=ALL,LIST=big.txt,MAX_STEPS=1000000 examples/batch/batch.slurm
#   sbatch --export=ALL,DORVEX_OPTS="--fast --max-steps 10000000" examples/batch/batch.slurm
#   sbatch examples/batch/batch.slurm --fast --undefined empty
#   # afterwards:
#   cat out/shard-*.jsonl | sort -s -k2,2n > out.jsonl
#
# Further options of dorvex-stats --batch come from DORVEX_OPTS (split at
# spaces) and from the script's own arguments, in that order, after
# --max-steps, so that a --max-steps among them is the one that counts.
#
# Without Slurm, one task runs as SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_COUNT=64
# bash examples/batch/batch.slurm.
#SBATCH --job-name=dorvex-batch
#SBATCH --array=0-63
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
# A task that outlives its time is killed and its shard is cut short (its
# last line may be missing): an hour holds 1/64 of every 2-state 2-symbol
# machine many times over; raise it for long lists or high step limits, or
# use --fast (sbatch --time=HH:MM:SS overrides this line).
#SBATCH --time=01:00:00
#SBATCH --output=dorvex-batch-%A_%a.log
set -euo pipefail

LIST=${LIST:-machines_2x2.txt}
MAX_STEPS=${MAX_STEPS:-100000}
OUT=${OUT:-out}
STATS=${DORVEX_STATS:-dorvex-stats}
read -r -a opts <<<"${DORVEX_OPTS:-}"
task=${SLURM_ARRAY_TASK_ID:?not a task of a job array (set SLURM_ARRAY_TASK_ID)}
tasks=${SLURM_ARRAY_TASK_COUNT:?not a task of a job array (set SLURM_ARRAY_TASK_COUNT)}

mkdir -p "$OUT"
# Status 1 when a line of the list does not load; its error line is in the shard.
"$STATS" --batch "$LIST" --max-steps "$MAX_STEPS" "${opts[@]}" "$@" --shard "$task/$tasks" \
    --quiet >"$OUT/shard-$task.jsonl"
