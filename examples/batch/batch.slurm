#!/bin/bash
# A batch of machines as a Slurm job array: each task runs one shard of the
# list with dorvex-stats --batch and writes its JSON lines into a file of its
# own; once all tasks are done, the shards sorted by line are the output of
# the whole batch, byte for byte that of one unsharded run.
#
#   sbatch examples/batch/batch.slurm               # LIST, MAX_STEPS, OUT as below
#   sbatch --export=ALL,LIST=big.txt,MAX_STEPS=1000000 examples/batch/batch.slurm
#   # afterwards:
#   cat out/shard-*.jsonl | sort -s -k2,2n > out.jsonl
#
# Without Slurm, one task runs as SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_COUNT=64
# bash examples/batch/batch.slurm.
#SBATCH --job-name=dorvex-batch
#SBATCH --array=0-63
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=dorvex-batch-%A_%a.log
set -euo pipefail

LIST=${LIST:-machines_2x2.txt}
MAX_STEPS=${MAX_STEPS:-100000}
OUT=${OUT:-out}
STATS=${DORVEX_STATS:-dorvex-stats}
task=${SLURM_ARRAY_TASK_ID:?not a task of a job array (set SLURM_ARRAY_TASK_ID)}
tasks=${SLURM_ARRAY_TASK_COUNT:?not a task of a job array (set SLURM_ARRAY_TASK_COUNT)}

mkdir -p "$OUT"
# Status 1 when a line of the list does not load; its error line is in the shard.
"$STATS" --batch "$LIST" --max-steps "$MAX_STEPS" --shard "$task/$tasks" --quiet \
    >"$OUT/shard-$task.jsonl"
