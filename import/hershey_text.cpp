/*
 * Turns a string into strokes by walking the paths of each letter in a Hershey font and scaling,
 * rotating and moving every vertex onto the base line. Both functions offered outside get their
 * font from one cache and then carry an advance, in font units, from letter to letter. The strokes
 * are gathered in a drawing of their own and added to the caller's at the end, so a failure
 * halfway leaves that drawing as it was.
 */
#include "import/hershey_text.h"

#include <cmath>
#include <map>
#include <memory>

extern "C" {
#include <hersheyfont.h>
}

namespace converter {

namespace {

constexpr double capitalHeight = 21;  // font units from the base line to the top of a capital

struct FontFree {
    void operator()(hershey_font* font) const { hershey_font_free(font); }
};

bool isFontName(const std::string& name)
{
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Fonts stay loaded for the run: a drawing may hold thousands of texts in one font.
hershey_font* loadFont(const std::string& name, std::string& error)
{
    static std::map<std::string, std::unique_ptr<hershey_font, FontFree>> loaded;
    // Only a plain name: the library makes a path of it.
    if (!isFontName(name)) {
        error = "font \"" + name + "\": a font name is lower-case letters and digits, such as rowmans";
        return nullptr;
    }
    // A name seen for the first time makes an empty entry here. A font that failed to load leaves
    // it empty, so the next call tries to load it again.
    auto& font = loaded[name];
    if (!font) font.reset(hershey_font_load(name.c_str()));
    if (!font) error = "font \"" + name + "\" cannot be loaded from the Hershey font package";
    return font.get();
}

const hershey_glyph* glyphOf(hershey_font* font, char c)
{
    // Without the cast a plain char above 127 may be negative, pass the test below 128 and be
    // looked up with a bad code.
    const auto code = static_cast<unsigned char>(c);
    const hershey_glyph* glyph = code < 128 ? hershey_font_glyph(font, code) : nullptr;
    // A glyph of width 0 counts as a letter the font lacks.
    return glyph && glyph->width != 0 ? glyph : nullptr;
}

}  // namespace

bool addText(const std::string& text, const TextPlacement& placement, Drawing& drawing, std::string& error,
             std::size_t* missing)
{
    hershey_font* font = loadFont(placement.font, error);
    if (!font) return false;
    // At a height of 0.25 one font unit becomes 0.25 / 21, about 0.0119 of the drawing's units.
    const double scale = placement.height / capitalHeight;
    const double c = std::cos(placement.angle), s = std::sin(placement.angle);
    Drawing written;
    double advance = 0;
    for (const char ch : text) {
        const hershey_glyph* glyph = glyphOf(font, ch);
        if (!glyph && missing) {
            ++*missing;
            glyph = glyphOf(font, '?');
        }
        // Also reached when missing was given but the font has no "?" either: the text then fails,
        // with the letter already counted.
        if (!glyph) {
            const auto code = static_cast<unsigned char>(ch);
            const std::string shown =
                code >= 32 && code < 127 ? "\"" + std::string(1, ch) + "\"" : "code " + std::to_string(code);
            error = "font \"" + placement.font + "\" has no letter for " + shown;
            return false;
        }
        for (const hershey_path* path = glyph->paths; path; path = path->next) {
            Stroke stroke{{}, placement.color};
            for (unsigned short i = 0; i < path->nverts; ++i) {
                const double u = (advance + path->verts[i].x) * scale, v = path->verts[i].y * scale;
                stroke.points.push_back({placement.x + u * c - v * s, placement.y + u * s + v * c, 0});
            }
            if (!stroke.points.empty()) written.strokes.push_back(std::move(stroke));
        }
        // A glyph without paths still moves the next letter along.
        advance += glyph->width;
    }
    drawing.strokes.insert(drawing.strokes.end(), written.strokes.begin(), written.strokes.end());
    return true;
}

double textWidth(const std::string& text, const TextPlacement& placement)
{
    std::string error;
    hershey_font* font = loadFont(placement.font, error);
    if (!font) return 0;
    double advance = 0;
    for (const char ch : text) {
        const hershey_glyph* glyph = glyphOf(font, ch);
        if (!glyph) glyph = glyphOf(font, '?');
        if (glyph) advance += glyph->width;
    }
    return advance * placement.height / capitalHeight;
}

}  // namespace converter
