%
(two arcs and a return in inches, then the same in mm, incremental)
G20 G90 G17
G0 Z0.25
G0 X1 Y0
G1 Z-0.1 F10
G3 X0 Y1 I-1 J0 ; a quarter of the unit circle about the origin
G2 X1 Y2 R1    ; a quarter about (1, 1), clockwise
G21 G91
G1 X25.4 (one inch to the right)
G90 G20 G0 Z0.25
M30
G1 X9 Y9 (after the end: not read)
