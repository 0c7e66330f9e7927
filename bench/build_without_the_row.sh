#!/bin/sh
# A Release build of this source tree without the run screen's progress row, for
# progress_row_cost.sh: the same files with the count before each file job taken out (the job
# reads its file itself, as it does a device's) and the row's update between segments left out.
# The tracked and new files of the working tree are copied to DIR/source, edited there, and built
# in DIR/build with the targets the cost measurement runs.
#
#     bench/build_without_the_row.sh DIR
set -eu
[ $# -eq 1 ] || { echo "usage: bench/build_without_the_row.sh DIR" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
rm -rf "$dir/source" && mkdir -p "$dir/source"
(cd "$source_dir" && git ls-files -co --exclude-standard -z | xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$dir/source"

# Each edit goes right after the opening brace of the named function; every one must be found.
edit()  # file function-pattern statement
{
    awk -v pattern="$2" -v statement="$3" '
        $0 ~ pattern { inside = 1 }
        { print }
        inside && /^\{/ { print "    " statement; inside = 0; done = 1 }
        END { exit done ? 0 : 1 }' "$dir/source/$1" >"$dir/source/$1.new" ||
        { echo "build_without_the_row: no $2 in $1" >&2; exit 1; }
    mv "$dir/source/$1.new" "$dir/source/$1"
}
edit motion/job_progress.h '^bool countRecords\(' 'if (file.descriptor != -2) return false;  // no count'
edit motion/job_progress.cpp '^void advanceJobProgress\(' 'if (progress.recordsDone >= 0) return;  // no row'

cmake -S "$dir/source" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$dir/build" -j "${JOBS:-6}" gravlin-sim molvek-sim bench/sim_job_files bench/step_timing_bench >&2
