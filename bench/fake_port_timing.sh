#!/bin/sh
# The step timing of the real gravlin on the real clock, through ppdev: the program runs on the
# fake parallel port of the end-to-end tests (tests/fakeport, loaded with LD_PRELOAD), which makes
# one system call for every register access, as ppdev does, and time-stamps every access. Two
# jobs on a terminal of 80 x 25: a line of 10 000 X steps at a feed delay of 500 us (pulse width
# factors 5), and homing X and Y to their switches (the fake's switches close 500 steps from the
# start). Prints the X step intervals of the line and the direction set-up times of each job.
#
#     bench/fake_port_timing.sh BUILD_DIR
#
# The jobs run in BUILD_DIR/fake_port_timing/line and .../homing, which keep their files.
set -eu
build=$(cd "$1" && pwd)
for job in line homing; do
    dir="$build/fake_port_timing/$job"
    rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
    # Settings without waits, then: travel and homing at 200 us, color 1 at 500 us, pulse width
    # factors 5, the default direction change pause of 10 ms, X and Y homing toward minus.
    "$build/bench/sim_job_files" gravlin 1 >/dev/null
    awk 'BEGIN { ORS = "\r\n" } { sub(/\r$/, "") }
         NR == 1 { $0 = "0 200" } NR == 2 { $0 = "1 500" }
         NR >= 270 && NR <= 272 { $0 = "5" } NR == 273 || NR == 274 { $0 = "1" } NR == 277 { $0 = "10000" }
         { print }' GRAVLIN.CFG >settings && mv settings GRAVLIN.CFG
    printf 'One line of ten inches along X\r\n0 0 0 10 0 0 1 0 0 0\r\n' >line.asc
    if [ "$job" = line ]; then parameters=line.asc; else parameters="NUL 9"; fi
    script -qec "stty rows 25 cols 80; env LD_PRELOAD=$build/tests/fakeport/libfake_parallel_port.so \
FAKEPORT_RECORD=port.rec $build/gravlin $parameters" /dev/null >terminal.out </dev/null
    echo "$job:"
    "$build/tests/fakeport/port_record_timing" port.rec
done
