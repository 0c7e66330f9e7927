#!/bin/sh
# What the run screen's progress row costs, in instructions per walk iteration of the whole
# simulator (sim_instructions.sh), against a build without it (build_without_the_row.sh): the
# whole difference, the part of it spent between segments on the row (advanceJobProgress,
# inclusive) and so the part the count before the job takes (working out the machine's time and
# keeping each record's action for the job).
#
#     bench/progress_row_cost.sh BUILD BASE_BUILD
#
# BASE_BUILD needs gravlin-sim, molvek-sim, bench/sim_job_files and bench/step_timing_bench built.
# Prints one Markdown table row a job. The runs of BUILD that sim_instructions.sh left in
# BUILD/sim_instructions are used again when they are there.
set -eu
build=$(cd "$1" && pwd)
base=$(cd "$2" && pwd)
bench=$(cd "$(dirname "$0")" && pwd)
inclusive()  # cg.out function-regex: inclusive instructions of the function, 0 when not called
{
    callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
        awk -v f="$2" '$0 ~ f { gsub(",", "", $1); print $1; found = 1; exit } END { if (!found) print 0 }'
}
echo "| job (Release) | without the row | with it | difference | of it between segments | of it the count before the job |"
echo "|---|---|---|---|---|---|"
for job in "gravlin 20 40 10000:gravlin-sim, lines of 10 000 steps" \
    "gravlin 10000 20000 13:gravlin-sim, segments of 13 steps" \
    "molvek 20 40 10000:molvek-sim, lines of 10 000 steps" \
    "molvek 10000 20000 13:molvek-sim, segments of 13 steps"; do
    set -- ${job%%:*}
    for b in "$base" "$build"; do
        if [ "$b" = "$base" ] || [ ! -f "$b/sim_instructions/$1-$3/cg.out" ]; then
            "$bench/sim_instructions.sh" "$b" "$@" >/dev/null
        fi
    done
    read -r t1 c1 <"$base/sim_instructions/$1-$2/counts.txt"
    read -r t2 c2 <"$base/sim_instructions/$1-$3/counts.txt"
    read -r u1 d1 <"$build/sim_instructions/$1-$2/counts.txt"
    read -r u2 d2 <"$build/sim_instructions/$1-$3/counts.txt"
    r1=$(inclusive "$build/sim_instructions/$1-$2/cg.out" advanceJobProgress)
    r2=$(inclusive "$build/sim_instructions/$1-$3/cg.out" advanceJobProgress)
    awk -v t1="$t1" -v t2="$t2" -v c1="$c1" -v c2="$c2" -v u1="$u1" -v u2="$u2" -v d1="$d1" -v d2="$d2" \
        -v r1="$r1" -v r2="$r2" -v what="${job#*:}" 'BEGIN {
        old = (t2 - t1) / (c2 - c1); new = (u2 - u1) / (d2 - d1); row = (r2 - r1) / (d2 - d1)
        printf "| %s | %.1f | %.1f | %+.1f (%+.2f %%) | %.1f (%.2f %%) | %.1f (%.2f %%) |\n", what, old, new,
            new - old, 100 * (new - old) / old, row, 100 * row / old, new - old - row, 100 * (new - old - row) / old }'
done
echo
echo "The step timing benchmark's cases at constant speed (\`step_timing_bench --benchmark_filter='^stepInterval'\`),"
echo "the median step interval in us of each build, on the real clock (the deviations wander with the load):"
echo
echo "| case | without the row | with it |"
echo "|---|---|---|"
for b in "$base" "$build"; do
    "$b/bench/step_timing_bench" --benchmark_filter='^stepInterval' --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); at[$i] = i }; next }
                 { gsub(/"/, "", $1); sub(/\/iterations:1$/, "", $1); print $1, $(at["median_us"]) }' >"$b/step_medians.txt"
done
awk 'NR == FNR { old[$1] = $2; next } { printf "| %s | %s | %s |\n", $1, old[$1], $2 }' "$base/step_medians.txt" "$build/step_medians.txt"
