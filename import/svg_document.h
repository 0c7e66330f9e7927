// Prepares an SVG document the way a browser sees it before its shapes are read: <use> replaced by
// what it refers to, <style> rules written into each element's style, and only the layers chosen.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <vector>

#include "import/reader_options.h"

namespace converter {

// Replaces each <use> by a group that holds a copy of the element it refers to (a <symbol> as a
// nested <svg> viewport), uses within copies too. False with a message when the copies would pass
// nodeLimit elements or refer back to themselves.
bool expandUses(xmlNode* root, std::size_t nodeLimit, std::string& error);

// Writes the declarations of the document's <style> rules that match an element (by element name,
// class, id or *, compounds of them, groups with commas) before its own style, most specific last.
// Rules with other selectors are passed over and counted in unsupported.
void applyStyleRules(xmlNode* root, KindCounts& unsupported);

// Removes everything outside the chosen Inkscape layers (by label or id). False when no layer
// has one of the names, with the layer names found in error.
bool keepLayers(xmlNode* root, const std::vector<std::string>& names, std::string& error);

}  // namespace converter
