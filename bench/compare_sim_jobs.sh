#!/bin/sh
# Runs one set of simulator jobs with the executables of two build folders and tells, job by job,
# whether the two builds left the same record (gravlin-sim.json / molvek-sim.json), the same
# picture (.svg), the same settings file written at exit (GRAVLIN.CFG / MOLVEK.CFG) and the same
# summary line on the terminal, byte for byte. Ends with the count of differences; the exit status
# is 1 when there is any.
#
#     bench/compare_sim_jobs.sh BUILD_A BUILD_B
#
# The jobs: every example drawing with both programs where it applies (the plotter output file
# with GRAVLIN alone) under four settings files each, the sim_job_files patterns of 1 to 30000
# steps a segment, and 70 random drawings from a fixed seed; the two import examples are converted
# by both builds' gravlin-import as well. The settings files are those each build's program writes
# at exit, then changed line by line. Every file stays in BUILD_A/compare_sim_jobs: inputs/ holds
# the drawings and settings, jobs/NNN/a and jobs/NNN/b what each build left.
set -eu
[ $# -eq 2 ] || { echo "usage: bench/compare_sim_jobs.sh BUILD_A BUILD_B" >&2; exit 2; }
build_a=$(cd "$1" && pwd)
build_b=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for build in "$build_a" "$build_b"; do
    for program in gravlin-sim molvek-sim; do
        [ -x "$build/$program" ] || { echo "compare_sim_jobs: no $build/$program" >&2; exit 2; }
    done
done

work=$build_a/compare_sim_jobs
inputs=$work/inputs
rm -rf "$work" && mkdir -p "$inputs/a" "$inputs/b" "$inputs/random" "$work/jobs"

# ---- Inputs ----

settings_file()  # program name: its settings file's name
{
    echo "$1" | tr '[:lower:]' '[:upper:]' | sed 's/$/.CFG/'
}

# Each build makes its own settings files and benchmark patterns in inputs/a or inputs/b, so that a
# changed default or settings file format shows as a difference; the drawings are shared.

# The settings file a program writes when it starts in an empty folder and ends at the main menu.
# Its start flushes the keys typed ahead, so the 0 comes a moment later.
default_settings()  # build side name
{
    dir=$inputs/$2/defaults-$3
    mkdir -p "$dir"
    (cd "$dir" && { sleep 1; printf '0\r'; sleep 1; } |
        timeout 60 script -qec "stty rows 25 cols 80; $1/$3-sim" /dev/null >terminal.out)
    cfg=$(settings_file "$3")
    [ -s "$dir/$cfg" ] || { echo "compare_sim_jobs: $1/$3-sim wrote no $cfg" >&2; exit 1; }
    cp "$dir/$cfg" "$inputs/$2/$3-defaults.cfg"
}

# A settings file with some lines replaced, CR LF kept: changed_settings SIDE NAME VARIANT
# LINE=VALUE... where _ stands for a blank.
changed_settings()
{
    side=$1 name=$2 variant=$3
    shift 3
    awk -v changes="$*" 'BEGIN { n = split(changes, list, " ")
                                 for (i = 1; i <= n; ++i) { split(list[i], kv, "="); gsub(/_/, " ", kv[2]); value[kv[1]] = kv[2] } }
                         { if (FNR in value) print value[FNR] "\r"; else print }' \
        "$inputs/$side/$name-defaults.cfg" >"$inputs/$side/$name-$variant.cfg"
}

# The benchmark patterns: strokes of connected segments of 1 to 30000 steps, fewer the longer.
patterns="1 2 3 5 8 13 20 35 60 100 300 1000 3000 6000 10000 30000"

make_inputs()  # build side other_build
{
    default_settings "$1" "$2" gravlin
    default_settings "$1" "$2" molvek
    # Reals are written as 17 characters, a blank (here _) for a plus sign.
    # GRAVLIN: backlash X and Y with ramping (preset 3) and a plot scale of 1.25.
    changed_settings "$2" gravlin backlash-ramp 259=_1.0000000000E-02 260=_1.5000000000E-02 267=_1.2500000000E+00 311=3
    # GRAVLIN: the C axis on (200 steps a turn, 5 degrees tolerance, homed) with Auto-Home-Up to
    # switches on X and Y.
    changed_settings "$2" gravlin c-axis 304=_2.0000000000E+02 305=_5.0000000000E+00 307=1 308=1 273=0 274=1 276=1
    # GRAVLIN: feed delays by color, tool delays, aux lines A to D switched by colors with their
    # delays, two pulses a step, a longer direction change pause.
    changed_settings "$2" gravlin aux-feed 1=0_40 2=1_120 3=2_300 4=3_80 7=6_500 11=10_30 13=12_60 \
        257=3000 258=2000 277=2500 \
        280=2 281=3 282=1500 283=700 285=6 286=1 287=400 288=900 290=10 291=12 292=100 293=100 \
        295=3 296=2 297=50 298=60 299=1 309=2
    # MOLVEK: backlash on all three axes with ramping (preset 5).
    changed_settings "$2" molvek backlash-ramp 257=_1.0000000000E-02 258=_2.0000000000E-02 259=_5.0000000000E-03 304=5
    # MOLVEK: Auto-Home-Up to switches on all three axes, a home point away from the origin, Z
    # finer and turned round.
    changed_settings "$2" molvek homing 260=_3.0000000000E+00 261=_2.0000000000E+00 262=_1.0000000000E-01 \
        265=-2.0000000000E+03 272=0 273=1 274=0 275=1
    # MOLVEK: feed delays by color, aux lines switched by colors with their delays, two pulses a step.
    changed_settings "$2" molvek aux-feed 1=0_40 2=1_150 3=2_90 4=3_300 11=10_20 \
        276=1800 279=1 280=2 281=800 282=900 284=3 285=1 286=200 287=300 \
        289=2 290=10 291=50 292=50 294=10 295=3 296=70 297=80 298=1 302=2
    job_files=$1/bench/sim_job_files
    [ -x "$job_files" ] || job_files=$3/bench/sim_job_files
    [ -x "$job_files" ] || { echo "compare_sim_jobs: neither build has bench/sim_job_files" >&2; exit 2; }
    for name in gravlin molvek; do
        for steps in $patterns; do
            dir=$inputs/$2/pattern-$name-$steps
            segments=$((60000 / steps))
            [ "$segments" -le 2000 ] || segments=2000
            [ "$segments" -ge 6 ] || segments=6
            mkdir -p "$dir" && (cd "$dir" && "$job_files" "$name" "$segments" "$steps")
        done
    done
}
make_inputs "$build_a" a "$build_b"
make_inputs "$build_b" b "$build_a"
gravlin_variants="defaults backlash-ramp c-axis aux-feed"
molvek_variants="defaults backlash-ramp homing aux-feed"

# Random drawings from a fixed seed (a generator of its own, so that every awk draws the same):
# strokes of connected segments and single ones, colors from those the settings above act on,
# now and then a color below 1 that is skipped or a 0 that ends the file early. MOLVEK's have Z.
awk -v dir="$inputs/random" 'function next_random() { seed = (seed * 16807) % 2147483647; return seed / 2147483647 }
    function coordinate(low, high) { return sprintf("%.4f", low + (high - low) * next_random()) }
    BEGIN {
        seed = 2026
        split("1 1 1 2 3 6 10 12 255 2", colors, " ")
        for (d = 1; d <= 70; ++d) {
            three = d % 2 == 0
            file = sprintf("%s/random-%02d.asc", dir, d)
            printf "Random drawing %d\r\n", d >file
            x = coordinate(0, 4); y = coordinate(0, 4); z = three ? coordinate(-0.3, 0.1) : 0
            segments = 1 + int(next_random() * 40)
            for (s = 0; s < segments; ++s) {
                if (next_random() < 0.3) { x = coordinate(0, 4); y = coordinate(0, 4) }
                toX = coordinate(0, 4); toY = coordinate(0, 4); toZ = three ? coordinate(-0.3, 0.1) : 0
                color = colors[1 + int(next_random() * 10)]
                r = next_random()
                if (r < 0.03) color = "0.3"; else if (r < 0.05) color = "-2"; else if (r < 0.06 && s >= 3) color = "0"
                printf "%s %s %s %s %s %s %s 0 0 0\r\n", x, y, z, toX, toY, toZ, color >file
                x = toX; y = toY; z = toZ
            }
            close(file)
        }
    }'

# ---- The job list: number, program, drawing, mode, settings file, label ----
# A drawing or settings file named without a leading / is one of each build's own, in inputs/a or
# inputs/b.

list=$work/jobs.txt
: >"$list"
count=0
add_job()  # program drawing mode settings label
{
    count=$((count + 1))
    echo "$count $1 $2 $3 $4 $5" >>"$list"
}
for example in "$source_dir"/examples/*.asc "$source_dir"/examples/*.out; do
    case $example in *.out) programs=gravlin mode=2 ;; *) programs="gravlin molvek" mode=1 ;; esac
    for name in $programs; do
        eval "variants=\$${name}_variants"
        for variant in $variants; do
            add_job "$name" "$example" "$mode" "$name-$variant.cfg" "$(basename "$example")/$variant"
        done
    done
done
for name in gravlin molvek; do
    cfg=$(settings_file "$name")
    for steps in $patterns; do
        add_job "$name" "pattern-$name-$steps/job.asc" 1 "pattern-$name-$steps/$cfg" "pattern-$steps-steps"
    done
done
for drawing in "$inputs"/random/*.asc; do
    number=$(basename "$drawing" .asc | sed 's/random-0*//')
    if [ $((number % 2)) -eq 0 ]; then name=molvek variants=$molvek_variants; else name=gravlin variants=$gravlin_variants; fi
    variant=$(echo "$variants" | cut -d ' ' -f $(((number / 2) % 4 + 1)))
    add_job "$name" "$drawing" 1 "$name-$variant.cfg" "$(basename "$drawing")/$variant"
done

# ---- Running and comparing ----

# One build's run of a job in its own folder: the drawing and the settings file copied in, so that
# both builds see the same file name, and the program on a terminal of 80 x 25 with no keys; the
# summary, which the program writes after leaving the screen, kept apart.
run_job()  # build side folder program drawing mode settings
{
    mkdir -p "$3"
    # (sh has no local variables: these names are the function's alone)
    case $5 in /*) run_drawing=$5 ;; *) run_drawing=$inputs/$2/$5 ;; esac
    case $7 in /*) run_settings=$7 ;; *) run_settings=$inputs/$2/$7 ;; esac
    cp "$run_drawing" "$3/"
    cp "$run_settings" "$3/$(settings_file "$4")"
    (cd "$3" && timeout 300 script -qec "stty rows 25 cols 80; $1/$4-sim $(basename "$run_drawing") $6" /dev/null \
        >terminal.out </dev/null) || true
    sed -n "/^$4-sim: /,\$p" "$3/terminal.out" | tr -d '\r' >"$3/summary.txt"
}

# What differs between two runs, as a list of names (empty when nothing does): compare_runs
# FOLDER_A FOLDER_B NAME:FILE... A file missing or empty in either run differs.
compare_runs()
{
    run_a=$1 run_b=$2
    shift 2
    for pair in "$@"; do
        what=${pair%%:*} file=${pair#*:}
        if [ ! -s "$run_a/$file" ] || [ ! -s "$run_b/$file" ]; then
            printf ' %s(missing)' "$what"
        elif ! cmp -s "$run_a/$file" "$run_b/$file"; then
            printf ' %s' "$what"
        fi
    done
}

differences=0
jobs_differing=0
report()  # number program label differing
{
    if [ -n "$4" ]; then
        jobs_differing=$((jobs_differing + 1))
        differences=$((differences + $(echo "$4" | wc -w)))
    fi
    printf '%-4s %-8s %-32s %s\n' "$1" "$2" "$3" "$(if [ -n "$4" ]; then echo "differs:$4"; else echo same; fi)"
}

printf '%-4s %-8s %-32s %s\n' job program drawing/settings result
while read -r number name drawing mode settings label; do
    dir=$work/jobs/$(printf '%03d' "$number")
    run_job "$build_a" a "$dir/a" "$name" "$drawing" "$mode" "$settings"
    run_job "$build_b" b "$dir/b" "$name" "$drawing" "$mode" "$settings"
    report "$number" "$name" "$label" "$(compare_runs "$dir/a" "$dir/b" record:"$name"-sim.json \
        picture:"$name"-sim.svg settings:"$(settings_file "$name")" summary:summary.txt)"
done <"$list"

# The converter on the two import examples: the drawing it writes and what it prints.
for example in badge.svg pocket.nc; do
    count=$((count + 1))
    dir=$work/jobs/$(printf '%03d' "$count")
    for side in a b; do
        eval "build=\$build_$side"
        mkdir -p "$dir/$side"
        (cd "$dir/$side" && "$build/gravlin-import" "$source_dir/examples/$example" drawing.asc >output.txt 2>&1) || true
    done
    report "$count" import "$example" "$(compare_runs "$dir/a" "$dir/b" drawing:drawing.asc output:output.txt)"
done

echo "$count jobs, $jobs_differing differing, $differences differences"
[ "$differences" -eq 0 ]
