#!/bin/sh
# The summaries of the shards of dorvex-decide --json (one JSON object each)
# added up into one: the counts summed, the champions the best of the shards.
#   examples/batch/decide_sum.sh out/summary-*.json
set -eu
cat "$@" | awk '
{
    line = $0
    while (match(line, /"[a-z_]+": ("[^"]*"|[0-9.]+)/)) {
        pair = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
        key = pair; sub(/": .*/, "", key); sub(/^"/, "", key)
        val = pair; sub(/^"[a-z_]+": /, "", val)
        if (key == "domain") { sub(/ shard.*"/, "\"", val); domain = val; continue }
        if (key ~ /_machine$/) { last[key] = val; continue }
        if (!(key in sum)) order[++n] = key
        if (key == "best_steps" || key == "best_sigma") {
            if (!(key in sum) || val + 0 > sum[key] + 0) {
                sum[key] = val; champ[key] = NR
            }
        } else if (key == "seconds") {
            sum[key] += val; if (val + 0 > slowest) slowest = val + 0
        } else sum[key] += val
    }
    for (k in last) { if (champ[substr(k, 1, length(k) - 8)] == NR) held[k] = last[k] }
    delete last
}
END {
    printf "{\"domain\": %s", domain
    for (i = 1; i <= n; i++) {
        k = order[i]
        if (k == "seconds") printf ", \"core_seconds\": %.3f, \"slowest_shard\": %.3f", sum[k], slowest
        else printf ", \"%s\": %s", k, sum[k]
        if (k == "best_steps" || k == "best_sigma") printf ", \"%s_machine\": %s", k, held[k "_machine"]
    }
    print "}"
}'
