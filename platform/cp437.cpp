// Code page 437 to Unicode and back.
#include "platform/cp437.h"

#include <array>

namespace {

// Glyphs of the control codes 0..31, as the text screen shows them.
constexpr std::array<char32_t, 32> lowGlyphs{
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

// Bytes 128..255.
constexpr std::array<char32_t, 128> highGlyphs{
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0'};

}  // namespace

// ASCII passes unchanged, control codes included, so a line feed stays 10 and does not turn into a
// glyph. The look-alikes come next because the tables do not hold them, then the upper half and
// the control glyphs are searched in turn.
char cp437FromCodePoint(char32_t codePoint)
{
    if (codePoint < 0x80) return static_cast<char>(codePoint);
    if (codePoint == U'⌂') return '\x7F';
    if (codePoint == U'μ') return '\xE6';  // Greek mu looks like the micro sign
    if (codePoint == U'β') return '\xE1';  // and beta like sharp s
    for (std::size_t i = 0; i < highGlyphs.size(); ++i)
        if (highGlyphs[i] == codePoint) return static_cast<char>(0x80 + i);
    // Entry 0 is left out: its glyph is the space, which has already returned as ASCII.
    for (std::size_t i = 1; i < lowGlyphs.size(); ++i)
        if (lowGlyphs[i] == codePoint) return static_cast<char>(i);
    return '?';
}

void appendUtf8(std::string& out, char32_t c)
{
    // The ranges give one to four bytes, the lead byte carrying the top bits and each later byte
    // six more. U+2500, a horizontal box line, takes three: E2 94 80.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Not a full inverse of cp437FromCodePoint: byte 0 becomes a space, which converts back to 32.
char32_t unicodeFromCp437(unsigned char byte)
{
    if (byte < 32) return lowGlyphs[byte];
    if (byte == 0x7F) return U'⌂';
    if (byte < 0x80) return byte;
    return highGlyphs[byte - 0x80u];
}

std::string cp437FromUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The top bits of the lead byte give the length: E2 shifted right by 4 is E, so three
        // bytes. A continuation byte in lead position, or a lead from F8 up, gives 0.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The second test catches a character cut off by the end of the text, so the loop below
        // never reads past it.
        if (length == 0 || i + length > utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        // The mask keeps the bits after the length marker: for three bytes it is 0F, which leaves
        // 2 of E2.
        char32_t codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
        bool wellFormed = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) wellFormed = false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // Only the lead byte is dropped, so a valid character right after a broken one survives:
        // C3 41 gives "?A".
        if (!wellFormed) {
            out += '?';
            ++i;
            continue;
        }
        out += cp437FromCodePoint(codePoint);
        i += length;
    }
    return out;
}

std::string utf8FromCp437(std::string_view cp437)
{
    std::string out;
    // A starting size only: a glyph outside ASCII takes two or three bytes, so the text may grow
    // beyond it.
    out.reserve(cp437.size());
    for (char byte : cp437) appendUtf8(out, unicodeFromCp437(static_cast<unsigned char>(byte)));
    return out;
}
