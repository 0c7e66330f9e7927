#!/bin/sh
# Writes two SVG drawings of N elements (default 1 000 000) into DIR, for the converter's memory
# and time on large files: paths.svg, each element a path of one line in a group that strokes
# them all, and rects.svg, each element a 2 mm square with its own style, as editors write them.
#
#     bench/large_svg.sh DIR [N]
#     /usr/bin/time -v build-rel/gravlin-import DIR/rects.svg DIR/rects.asc
set -eu
[ $# -ge 1 ] || { echo "usage: bench/large_svg.sh DIR [N]" >&2; exit 2; }
mkdir -p "$1"
n=${2:-1000000}
awk -v n="$n" 'BEGIN { srand(1)
    print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\" viewBox=\"0 0 200 200\">"
    print "<g stroke=\"black\" fill=\"none\">"
    for (i = 0; i < n; ++i) { x = rand() * 190; y = rand() * 190
        printf "<path d=\"M %.3f %.3f L %.3f %.3f\"/>\n", x, y, x + rand() * 5, y + rand() * 5 }
    print "</g>"; print "</svg>" }' >"$1/paths.svg"
awk -v n="$n" 'BEGIN { srand(2)
    print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\" viewBox=\"0 0 200 200\">"
    for (i = 0; i < n; ++i)
        printf "<rect x=\"%.3f\" y=\"%.3f\" width=\"2\" height=\"2\" style=\"fill:none;stroke:#000000;stroke-width:0.1\"/>\n", rand() * 190, rand() * 190
    print "</svg>" }' >"$1/rects.svg"
