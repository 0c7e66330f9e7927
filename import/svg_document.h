// What an SVG document's elements need from the rest of it before they are drawn, the way a
// browser sees them: the <style> rules that match each one, the copies that <use> elements draw,
// and which Inkscape layers are chosen. The reader streams the document, so each of these works
// on one element (or one referenced subtree) at a time.
#pragma once

#include <libxml/tree.h>

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "import/reader_options.h"

namespace converter {

constexpr const char* inkscapeNamespace = "http://www.inkscape.org/namespaces/inkscape";

// Whether the node is an element of that (local) name.
bool isNamed(xmlNode* node, const char* name);

// An attribute's value (of the namespace given, else of none), or "" when the element has none.
std::string svgAttribute(xmlNode* element, const char* name, const char* ns = nullptr);

// One compound selector: an element name (or none for *), ids and classes, all to match.
struct StyleSelector {
    std::string element;
    std::vector<std::string> ids, classes;
    std::array<int, 3> specificity{};
};

struct StyleRule {
    StyleSelector selector;
    std::string declarations;
};

// The rules of every <style> of a document, least specific first (in document order among equals).
struct StyleSheet {
    std::vector<StyleRule> rules;
};

// Adds the rules of one <style>'s text: selectors by element name, class, id or *, compounds of
// them, groups with commas. Other selectors and at-rules are passed over and counted in unsupported.
void addStyleRules(const std::string& text, StyleSheet& sheet, KindCounts& unsupported);

// Writes the declarations of the rules that match the element before its own style, so that its
// own style wins and the most specific rule comes last; its children are left alone.
void applyStyleRules(const StyleSheet& sheet, xmlNode* element);

// The same for the element and everything in it.
void applyStyleRulesBelow(const StyleSheet& sheet, xmlNode* element);

// The id a <use> refers to ("#id" in href or xlink:href), or "" for none.
std::string useReference(xmlNode* use);

// What <use> elements refer to: copies of the referenced elements, held in their own document,
// each id found in them pointing into its copy.
struct UseTargets {
    xmlDoc* holder = nullptr;              // owns the copies; freed by freeUseTargets
    std::map<std::string, xmlNode*> byId;  // every referenced id, with or without a copy yet
    std::size_t copiedElements = 0;
};

void freeUseTargets(UseTargets& targets);

// Keeps a copy of the element (with its style rules applied), and points every referenced id
// inside it into the copy. False with a message when the copies would pass limit elements.
bool keepUseTarget(xmlNode* element, const StyleSheet& sheet, UseTargets& targets, std::size_t limit,
                   std::string& error);

// A group in use's document that stands for it: its attributes (but its place, size and reference),
// its x and y a translation after its transform, and a copy of what it refers to (a <symbol> as a
// viewport of the use's size), uses within copies expanded too. Null with a message when the
// copies would pass limit elements in all (counted in copied) or refer back to themselves.
xmlNode* expandUse(xmlNode* use, const UseTargets& targets, std::size_t& copied, std::size_t limit,
                   std::string& error);

// An Inkscape layer: a group with inkscape:groupmode="layer".
bool isLayer(xmlNode* element);

// The layer's label, or its id when it has none.
std::string layerName(xmlNode* layer);

// Whether names hold the layer's label or id.
bool layerChosen(xmlNode* layer, const std::vector<std::string>& names);

// Said when no layer has one of the names: "no layer named ..." with the layers found.
std::string noLayerMessage(const std::vector<std::string>& names, const std::vector<std::string>& found);

}  // namespace converter
