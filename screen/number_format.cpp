#include <cmath>
#include <cstdio>

#include "screen/screen.h"

namespace {

std::string printed(const char* format, double v)
{
    char text[400];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string rightAligned(std::string text, std::size_t width)
{
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

}  // namespace

std::string formatInteger(int16_t n)
{
    return std::to_string(n);
}

std::string formatNumber(double v)
{
    if (v == 0) {
        v = 0;  // a negative zero (0 steps over negative steps per inch) shows no sign
    }
    const double magnitude = std::fabs(v);
    if (v == 0 || (magnitude > 0.00001 && magnitude < 10000000)) {
        std::string s = printed("%.9f", v);
        if (s[9] == '9') {
            // Lifts a value such as 2.999999999 to the whole number it stands for.
            s = printed("%.7f", v * 1.000000001);
            // A one-digit value then has only nine characters; a trailing zero keeps its value
            // and gives the trimming below its tenth character.
            if (s.size() < 10) {
                s.append(10 - s.size(), '0');
            }
        }
        while (s[9] == '0') {
            s.insert(0, 1, ' ');
        }
        if (s[9] == '.') {
            s.insert(0, 1, ' ');
        }
        return s.substr(0, 10);
    }
    // Sign or blank, d.ddd, E, exponent sign, two digits; a three-digit exponent gives up a
    // mantissa digit so that the field stays ten characters wide.
    std::string s = printed(v < 0 ? "%.3E" : " %.3E", v);
    if (s.size() > 10) {
        s = printed(v < 0 ? "%.2E" : " %.2E", v);
    }
    return rightAligned(s, 10);
}
