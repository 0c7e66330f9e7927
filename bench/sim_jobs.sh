#!/bin/sh
# Whole-program jobs on the simulated machine: for each program and drawing size, runs the
# simulator on a drawing of that many short segments with every wait at zero, on a terminal of
# 80 x 25, and prints seconds, segments and motor steps per second, the peak memory of the process
# and the sizes of the record and the picture.
#
#     bench/sim_jobs.sh BUILD_DIR [SEGMENTS...]      (default 10000 100000 1000000)
#
# Each job runs in BUILD_DIR/sim_jobs/<program>-<segments>, which keeps its files.
set -eu
build=$(cd "$1" && pwd)
shift
[ $# -gt 0 ] || set -- 10000 100000 1000000
printf '%-8s %9s %8s %12s %12s %8s %12s %12s\n' program segments seconds segments/s steps/s peak_MB record_B picture_B
for name in gravlin molvek; do
    for segments in "$@"; do
        dir="$build/sim_jobs/$name-$segments"
        rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
        "$build/bench/sim_job_files" "$name" "$segments"
        script -qec "stty rows 25 cols 80; /usr/bin/time -f '%e %M' -o time.txt $build/$name-sim job.asc" /dev/null >terminal.out </dev/null
        read -r seconds kilobytes <time.txt
        # The record's step counts, both directions of every axis.
        steps=$(tr -d ' \n' <"$name-sim.json" | sed 's/.*"steps":{\([^}]*\)}.*/\1/' | tr -c '0-9' '\n' | awk '{s += $1} END {print s}')
        awk -v p="$name" -v n="$segments" -v t="$seconds" -v s="$steps" -v k="$kilobytes" \
            -v j="$(wc -c <"$name-sim.json")" -v g="$(wc -c <"$name-sim.svg")" \
            'BEGIN {printf "%-8s %9d %8.2f %12.0f %12.0f %8.1f %12d %12d\n", p, n, t, n / t, s / t, k / 1024, j, g}'
    done
done
