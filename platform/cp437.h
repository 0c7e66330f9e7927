// Code page 437, the character set of the text screen.
#pragma once

#include <string>
#include <string_view>

// Unicode of one code page 437 byte (box drawing, blocks, the micro sign, ...).
char32_t unicodeFromCp437(unsigned char byte);

// The code page byte of a code point; "?" when the code page has none.
char cp437FromCodePoint(char32_t codePoint);

// The UTF-8 of one code point, added to out.
void appendUtf8(std::string& out, char32_t codePoint);

// Code page 437 bytes of a UTF-8 text, so that screen texts can stand in the source as they look
// ("µs", "┌─┐"); a character the code page does not have becomes "?".
std::string cp437FromUtf8(std::string_view utf8);

// UTF-8 of code page 437 text, for showing screen contents outside the screen.
std::string utf8FromCp437(std::string_view cp437);
