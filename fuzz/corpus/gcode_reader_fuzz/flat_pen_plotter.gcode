%
(A pen plotter's program: no G20 or G21, so millimetres; the pen is on with M3 and off with M5.)
$X
N10 G90 G92 X0 Y0
N20 G0 X10 Y10
N30 M3
N40 G1 X35.4 Y10 F1000
N50 G1 X35.4 Y35.4
N60 M5
N70 G0 X60 Y10
M7 (coolant: changes nothing)
M3 S500
G1 X85.4 Y10
M5
M117
G28
M2
