#include "import/hershey_text.h"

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

}  // namespace

bool addText(const std::string& text, const TextPlacement& placement, Drawing& drawing, std::string& error)
{
    // Only a plain name: the library makes a path of it.
    if (!isFontName(placement.font)) {
        error = "font \"" + placement.font + "\": a font name is lower-case letters and digits, such as rowmans";
        return false;
    }
    std::unique_ptr<hershey_font, FontFree> font(hershey_font_load(placement.font.c_str()));
    if (!font) {
        error = "font \"" + placement.font + "\" cannot be loaded from the Hershey font package";
        return false;
    }
    const double scale = placement.height / capitalHeight;
    Drawing written;
    double advance = 0;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        const hershey_glyph* glyph = code < 128 ? hershey_font_glyph(font.get(), code) : nullptr;
        if (!glyph || glyph->width == 0) {
            const std::string shown = code >= 32 && code < 127 ? "\"" + std::string(1, c) + "\"" : "code " + std::to_string(code);
            error = "font \"" + placement.font + "\" has no letter for " + shown;
            return false;
        }
        for (const hershey_path* path = glyph->paths; path; path = path->next) {
            Stroke stroke{{}, placement.color};
            for (unsigned short i = 0; i < path->nverts; ++i)
                stroke.points.push_back({placement.x + (advance + path->verts[i].x) * scale,
                                         placement.y + path->verts[i].y * scale, 0});
            if (!stroke.points.empty()) written.strokes.push_back(std::move(stroke));
        }
        advance += glyph->width;
    }
    drawing.strokes.insert(drawing.strokes.end(), written.strokes.begin(), written.strokes.end());
    return true;
}

}  // namespace converter
