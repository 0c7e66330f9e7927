#!/bin/sh
# Instructions per walk iteration of the whole simulator program, from outside: two jobs of the
# same drawing pattern (sim_job_files) run under callgrind from start to end, the difference of
# their instruction counts divided by the difference of their walk iterations (calls of the key
# test, which the step generator makes once per step and so every walk iteration once; stepAxes
# itself is inline). Set-up, homing, the return home and writing the record
# fall out of the difference but for the part that grows with the path. Then the same difference
# by function (exclusive), the largest first.
#
#     bench/sim_instructions.sh BUILD_DIR [gravlin|molvek [SEGMENTS SEGMENTS [STEPS]]]
#
# Default gravlin 10000 20000 13: segments of about STEPS motor steps each. Each job runs RUNS
# times (3 unless set) and the median of its instruction counts is taken: the terminal's refreshes
# follow the real clock, which moves the count by a few hundred thousand from run to run.
set -eu
build=$(cd "$1" && pwd)
name=${2:-gravlin}
small=${3:-10000}
large=${4:-20000}
steps=${5:-13}
for segments in "$small" "$large"; do
    dir="$build/sim_instructions/$name-$segments"
    rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
    "$build/bench/sim_job_files" "$name" "$segments" "$steps"
    : >runs.txt
    for run in $(seq "${RUNS:-3}"); do
        script -qec "stty rows 25 cols 80; valgrind --tool=callgrind --callgrind-out-file=cg.$run.out $build/$name-sim job.asc" \
            /dev/null >terminal.out </dev/null
        # Calls of the key test: the "calls=" line after each call to it in the profile.
        awk '/^c?fn=\(/ { id = $1; sub(/^c?fn=/, "", id); if ($0 ~ /keyWaiting\(/) want[id] = 1 }
             /^cfn=/ { target = (id in want); next }
             /^calls=/ { if (target) { split($0, f, /[= ]/); calls += f[2] }; target = 0; next }
             /^(summary|totals):/ { total = $2 }
             END { print total, calls, FILENAME }' "cg.$run.out" >>runs.txt
    done
    # The median run stands for the job; its profile is kept as cg.out.
    sort -n runs.txt | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }' >median.txt
    read -r total calls profile <median.txt
    mv "$profile" cg.out && rm -f cg.*.out
    echo "$total $calls" >counts.txt
    callgrind_annotate --auto=no --threshold=100 cg.out 2>/dev/null |
        awk '/^ *[0-9,]+ \( *[0-9.]+%\) / { ir = $1; gsub(",", "", ir); sub(/^ *[0-9,]+ \( *[0-9.]+%\) +/, ""); print ir "\t" $0 }' >functions.txt
done
read -r total1 calls1 <"$build/sim_instructions/$name-$small/counts.txt"
read -r total2 calls2 <"$build/sim_instructions/$name-$large/counts.txt"
awk -v a="$total1" -v b="$total2" -v c="$calls1" -v d="$calls2" -v n="$name" -v s="$small" -v l="$large" -v st="$steps" 'BEGIN {
    printf "%s-sim, %d and %d segments of about %d steps: %d and %d instructions, %d and %d walk iterations\n", n, s, l, st, a, b, c, d
    printf "instructions per walk iteration: (%d - %d) / (%d - %d) = %.1f\n", b, a, d, c, (b - a) / (d - c) }'
awk -F '\t' -v iterations="$((calls2 - calls1))" '
    NR == FNR { small[$2] = $1; next }
    { grow = ($1 - small[$2]) / iterations; if (grow >= 1 || grow <= -1) printf "%8.1f  %s\n", grow, $2 }' \
    "$build/sim_instructions/$name-$small/functions.txt" "$build/sim_instructions/$name-$large/functions.txt" | sort -rn
