/*
 * Turns parts of an SVG tree held by libxml2 into plain elements that can be drawn: style sheet
 * rules become style attributes, uses become groups holding copies of what they refer to, and
 * layers are recognised by name. The order matters for uses. The rules are read with
 * addStyleRules, the wanted ids stand in UseTargets with null pointers, keepUseTarget stores a
 * styled copy of each target, and only then can expandUse copy from these. UseTargets owns the
 * stored copies through its holder document until freeUseTargets. Limits on depth and element
 * counts stop the expansion with an error.
 */
#include "import/svg_document.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <sstream>

namespace converter {

namespace {

constexpr const char* xlinkNamespace = "http://www.w3.org/1999/xlink";

// Uses within copies of uses may nest this deep; deeper, a use refers back to itself.
constexpr int useDepthLimit = 32;

// libxml2 takes strings of unsigned char. This only casts the pointer, so the text must live until
// the call that uses it returns.
const xmlChar* x(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// Elements through uses may nest this deep: what is drawn is read by recursion.
constexpr std::size_t nestingLimit = 256;

// The node itself if it is an element, else the next sibling that is one. Null goes in and comes
// out as null, so an empty child list or the last sibling needs no check by the caller.
xmlNode* elementFrom(xmlNode* node)
{
    while (node && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

// Visits the element and every element in it, in document order, with its depth below top
// (top's is 1); without recursion, so any depth is walked.
template <class Visit>
void forEachElement(xmlNode* top, Visit visit)
{
    if (top->type != XML_ELEMENT_NODE) return;
    xmlNode* node = top;
    std::size_t depth = 1;
    while (true) {
        visit(node, depth);
        // The children are read after the visit, so a visit may change attributes but must not
        // unlink or free the node.
        if (xmlNode* child = elementFrom(node->children)) {
            node = child;
            ++depth;
            continue;
        }
        // Climbs until an element has a later sibling, and stops at top so that top's own siblings
        // are not walked. With top holding a and b, and b holding c, the depths are 1, 2, 2, 3;
        // from c the climb passes b and ends at top.
        while (node != top && !elementFrom(node->next)) {
            node = node->parent;
            --depth;
        }
        if (node == top) return;
        node = elementFrom(node->next);
    }
}

// 1 for an element without child elements, 0 for a node that is not an element.
std::size_t elementDepth(xmlNode* node)
{
    std::size_t deepest = 0;
    forEachElement(node, [&](xmlNode*, std::size_t depth) { deepest = std::max(deepest, depth); });
    return deepest;
}

std::size_t countElements(xmlNode* node)
{
    std::size_t n = 0;
    forEachElement(node, [&](xmlNode*, std::size_t) { ++n; });
    return n;
}

std::string trim(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n\f");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t\r\n\f") - start + 1);
}

// Reads one simple selector: an element name or a star, then classes and ids. "g.cut#a" gives
// element g, class cut, id a and specificity 1, 1, 1. "g .cut" fails because no name follows the
// blank, "g a" because a blank is neither a dot nor a hash. On false the selector may be half
// filled and must be dropped.
bool parseSelector(const std::string& text, StyleSelector& selector)
{
    std::size_t i = 0;
    const auto name = [&] {
        const std::size_t start = i;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-' ||
                                   text[i] == '_'))
            ++i;
        return text.substr(start, i - start);
    };
    if (text.empty()) return false;
    if (text[0] == '*') ++i;
    else if (std::isalpha(static_cast<unsigned char>(text[0]))) selector.element = name();
    while (i < text.size()) {
        const char kind = text[i++];
        const std::string part = name();
        if (part.empty()) return false;
        if (kind == '.') selector.classes.push_back(part);
        else if (kind == '#') selector.ids.push_back(part);
        else return false;  // combinators, attributes, pseudo-classes
    }
    selector.specificity = {static_cast<int>(selector.ids.size()), static_cast<int>(selector.classes.size()),
                            selector.element.empty() ? 0 : 1};
    return true;
}

// Every part that the selector names must fit; a part it leaves empty fits any element.
bool matches(const StyleSelector& s, xmlNode* node)
{
    if (!s.element.empty() && !isNamed(node, s.element.c_str())) return false;
    if (!s.ids.empty()) {
        const std::string id = svgAttribute(node, "id");
        for (const std::string& wanted : s.ids)
            if (wanted != id) return false;
    }
    if (s.classes.empty()) return true;
    // The class attribute is a list separated by blanks, so it is split and compared word by word:
    // "cut" does not match the class "cutout".
    std::istringstream classes(svgAttribute(node, "class"));
    std::vector<std::string> has{std::istream_iterator<std::string>(classes), std::istream_iterator<std::string>()};
    for (const std::string& wanted : s.classes)
        if (std::find(has.begin(), has.end(), wanted) == has.end()) return false;
    return true;
}

// Points the referenced ids inside a copy at their elements there.
void indexCopy(xmlNode* copy, UseTargets& targets)
{
    // Only ids already entered in byId are looked up, and only while their pointer is null, so the
    // first element with an id is kept and later duplicates change nothing.
    forEachElement(copy, [&](xmlNode* node, std::size_t) {
        const std::string id = svgAttribute(node, "id");
        const auto wanted = id.empty() ? targets.byId.end() : targets.byId.find(id);
        if (wanted != targets.byId.end() && wanted->second == nullptr) wanted->second = node;
    });
}

// Replaces every <use> inside node (not node itself, which lies levels deep in the expansion)
// with its expansion.
bool expandUsesWithin(xmlNode* node, const UseTargets& targets, std::size_t& copied, std::size_t limit, int depth,
                      std::size_t levels, std::string& error);

// The group for a use that lies levels deep in the expansion, depth uses deep.
xmlNode* expandOne(xmlNode* use, const UseTargets& targets, std::size_t& copied, std::size_t limit, int depth,
                   std::size_t levels, std::string& error)
{
    // The outermost use has depth 1, so 32 nested uses pass and the 33rd fails. Without this a use
    // inside its own target would be expanded again in each copy.
    if (depth > useDepthLimit) {
        error = "a <use> that refers to itself, over more than " + std::to_string(useDepthLimit) + " levels";
        return nullptr;
    }
    // The group declares its own namespace: the use may be freed before it.
    xmlNode* group = xmlNewDocNode(use->doc, nullptr, x("g"), nullptr);
    if (use->ns) xmlSetNs(group, xmlNewNs(group, use->ns->href, use->ns->prefix));
    group->line = use->line;
    // The group keeps the use's own attributes (its style is inherited by the copy), with x and y
    // as a translation after its transform.
    for (xmlAttr* a = use->properties; a; a = a->next) {
        // This is the name without its namespace prefix, so xlink:href is left out along with
        // href. The position and transform are written below, and the size matters only for a
        // symbol.
        const std::string name = reinterpret_cast<const char*>(a->name);
        if (name == "x" || name == "y" || name == "width" || name == "height" || name == "href" ||
            name == "transform" || name == "id")
            continue;
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
        xmlSetProp(group, a->name, value);
        xmlFree(value);
    }
    const std::string dx = svgAttribute(use, "x"), dy = svgAttribute(use, "y");
    // The translation stands last, so it is in the coordinates that the use's own transform sets
    // up: "scale(2)" with x 3 and no y gives "scale(2) translate(3,0)", a shift of 6 outside.
    xmlSetProp(group, x("transform"),
               x((svgAttribute(use, "transform") + " translate(" + (dx.empty() ? "0" : dx) + "," +
                  (dy.empty() ? "0" : dy) + ")").c_str()));
    const auto target = targets.byId.find(useReference(use));
    if (target == targets.byId.end() || target->second == nullptr) return group;  // refers to nothing: draws nothing
    // The copy's top lies one level below the group. For an outermost use, with levels 0, a target
    // 255 deep just fits and one 256 deep is refused.
    if (levels + 1 + elementDepth(target->second) > nestingLimit) {
        xmlFreeNode(group);
        error = "its <use> elements nest elements more than " + std::to_string(nestingLimit) + " levels deep";
        return nullptr;
    }
    // Counted before the copy is made, so a refused target costs no memory. Nested uses add their
    // own targets to the same count, which matters because they multiply: ten uses of a group of
    // ten uses make a hundred copies.
    copied += countElements(target->second);
    if (copied > limit) {
        xmlFreeNode(group);
        error = "its <use> elements copy more than " + std::to_string(limit) + " elements";
        return nullptr;
    }
    xmlNode* copy = xmlDocCopyNode(target->second, use->doc, 1);
    // Rules that select by id were applied when the target was kept, so the copy keeps its style
    // without the id.
    xmlUnsetProp(copy, x("id"));
    if (isNamed(copy, "symbol")) {
        // A symbol is drawn as a viewport of the use's size, when it has one.
        xmlNodeSetName(copy, x(svgAttribute(copy, "viewBox").empty() ? "g" : "svg"));
        for (const char* size : {"width", "height"}) {
            const std::string value = svgAttribute(use, size);
            if (!value.empty()) xmlSetProp(copy, x(size), x(value.c_str()));
            else if (isNamed(copy, "svg") && svgAttribute(copy, size).empty()) xmlSetProp(copy, x(size), x("100%"));
        }
    }
    // From here the group owns the copy, so freeing the group on a failure frees both.
    xmlAddChild(group, copy);
    // A target can itself be a use. expandUsesWithin replaces only what lies inside a node, so
    // this one is expanded here; it is freed only afterwards, because its attributes are read
    // during the expansion.
    if (isNamed(copy, "use")) {
        xmlNode* inner = expandOne(copy, targets, copied, limit, depth + 1, levels + 1, error);
        xmlUnlinkNode(copy);
        xmlFreeNode(copy);
        if (!inner) {
            xmlFreeNode(group);
            return nullptr;
        }
        xmlAddChild(group, inner);
    } else if (!expandUsesWithin(copy, targets, copied, limit, depth + 1, levels + 1, error)) {
        xmlFreeNode(group);
        return nullptr;
    }
    return group;
}

// Calls expandOne for each use and itself for other elements. On failure the node is left partly
// expanded, and expandOne frees the whole group around it.
bool expandUsesWithin(xmlNode* node, const UseTargets& targets, std::size_t& copied, std::size_t limit, int depth,
                      std::size_t levels, std::string& error)
{
    for (xmlNode* child = node->children; child;) {
        // Taken before the child is replaced and freed. It also means a finished group is not
        // walked again.
        xmlNode* next = child->next;
        if (isNamed(child, "use")) {
            xmlNode* group = expandOne(child, targets, copied, limit, depth, levels + 1, error);
            if (!group) return false;
            xmlReplaceNode(child, group);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE &&
                   !expandUsesWithin(child, targets, copied, limit, depth, levels + 1, error)) {
            return false;
        }
        child = next;
    }
    return true;
}

}  // namespace

// The type is checked first, as text and comment nodes are not elements. The namespace is not
// compared.
bool isNamed(xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A missing attribute and an empty one both give an empty string. Without ns only attributes
// outside any namespace are found.
std::string svgAttribute(xmlNode* element, const char* name, const char* ns)
{
    xmlChar* value = ns ? xmlGetNsProp(element, x(name), x(ns)) : xmlGetNoNsProp(element, x(name));
    if (!value) return "";
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// At-rules (@media, @font-face, @import) are passed over whole.
void addStyleRules(const std::string& sheetText, StyleSheet& sheet, KindCounts& unsupported)
{
    std::string text = sheetText;
    // Comments go first, so a brace or semicolon inside one cannot split a rule. An unclosed
    // comment takes the rest of the text with it.
    for (std::size_t open = text.find("/*"); open != std::string::npos; open = text.find("/*", open)) {
        const std::size_t close = text.find("*/", open + 2);
        text.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t brace = text.find_first_of("{;", i);
        if (brace == std::string::npos) break;
        const std::string head = trim(text.substr(i, brace - i));
        if (text[brace] == ';') {  // @import and the like
            i = brace + 1;
            continue;
        }
        // The block's end, over nested blocks.
        std::size_t end = brace + 1;
        for (int depth = 1; end < text.size() && depth > 0; ++end) {
            if (text[end] == '{') ++depth;
            if (text[end] == '}') --depth;
        }
        // For a closed block, end is one past its closing brace. In "g{a}" the brace is at 1 and
        // end is 4, so one character is taken: "a".
        const std::string body = text.substr(brace + 1, end - brace - 2);
        i = end;
        if (head.empty() || head[0] == '@') {
            if (!head.empty()) unsupported.add("style rule " + head.substr(0, head.find_first_of(" \t")));
            continue;
        }
        std::istringstream selectors(head);
        // Each selector of a list becomes a rule of its own with the same body, so one that cannot
        // be read is reported without losing the others.
        for (std::string one; std::getline(selectors, one, ',');) {
            StyleSelector selector;
            if (parseSelector(trim(one), selector)) sheet.rules.push_back({selector, body});
            else unsupported.add("style selector \"" + trim(one) + "\"");
        }
    }
    // Weakest first, since later declarations override earlier ones. The sort is stable, so rules
    // of equal specificity stay in the order they were added, also over several calls.
    std::stable_sort(sheet.rules.begin(), sheet.rules.end(), [](const StyleRule& a, const StyleRule& b) {
        return a.selector.specificity < b.selector.specificity;
    });
}

void applyStyleRules(const StyleSheet& sheet, xmlNode* element)
{
    std::string declarations;
    for (const StyleRule& rule : sheet.rules)
        if (matches(rule.selector, element)) declarations += rule.declarations + ";";
    if (declarations.empty()) return;
    // The element's own style goes last and so wins over the rules: "stroke:red" from a rule and
    // "stroke:blue" on the element give "stroke:red;stroke:blue".
    xmlSetProp(element, x("style"), x((declarations + svgAttribute(element, "style")).c_str()));
}

void applyStyleRulesBelow(const StyleSheet& sheet, xmlNode* element)
{
    if (sheet.rules.empty()) return;
    forEachElement(element, [&](xmlNode* node, std::size_t) { applyStyleRules(sheet, node); });
}

// The plain href goes before the xlink one. Only a reference within the document counts: "#a"
// gives "a", while "#" alone or "other.svg#a" gives an empty string.
std::string useReference(xmlNode* use)
{
    std::string reference = svgAttribute(use, "href");
    if (reference.empty()) reference = svgAttribute(use, "href", xlinkNamespace);
    return reference.size() > 1 && reference[0] == '#' ? reference.substr(1) : "";
}

void freeUseTargets(UseTargets& targets)
{
    if (targets.holder) xmlFreeDoc(targets.holder);
    // The pointers in byId lead into the freed document, so they are cleared with it.
    targets = UseTargets{};
}

// The element itself stays unchanged; the copy is what gets styled and indexed. The count in
// targets runs over all calls, so the limit holds for the targets together.
bool keepUseTarget(xmlNode* element, const StyleSheet& sheet, UseTargets& targets, std::size_t limit,
                   std::string& error)
{
    if (elementDepth(element) > nestingLimit) {
        error = "a <use> refers to elements nested more than " + std::to_string(nestingLimit) + " levels deep";
        return false;
    }
    targets.copiedElements += countElements(element);
    if (targets.copiedElements > limit) {
        error = "its <use> elements refer to more than " + std::to_string(limit) + " elements";
        return false;
    }
    if (!targets.holder) targets.holder = xmlNewDoc(x("1.0"));
    xmlNode* copy = xmlDocCopyNode(element, targets.holder, 1);
    xmlAddChild(reinterpret_cast<xmlNode*>(targets.holder), copy);
    applyStyleRulesBelow(sheet, copy);
    indexCopy(copy, targets);
    return true;
}

// Returns a group that is not yet in the tree and belongs to the caller; the use itself is neither
// replaced nor freed. Null means failure, with the reason in error. The count in copied is only
// added to, so one variable passed for several uses limits them together.
xmlNode* expandUse(xmlNode* use, const UseTargets& targets, std::size_t& copied, std::size_t limit,
                   std::string& error)
{
    return expandOne(use, targets, copied, limit, 1, 0, error);
}

bool isLayer(xmlNode* element)
{
    return isNamed(element, "g") && svgAttribute(element, "groupmode", inkscapeNamespace) == "layer";
}

std::string layerName(xmlNode* layer)
{
    const std::string label = svgAttribute(layer, "label", inkscapeNamespace);
    return label.empty() ? svgAttribute(layer, "id") : label;
}

// The label or the id may be given, so a labelled layer can still be chosen by its id although
// layerName shows the label.
bool layerChosen(xmlNode* layer, const std::vector<std::string>& names)
{
    const std::string label = svgAttribute(layer, "label", inkscapeNamespace), id = svgAttribute(layer, "id");
    return std::find(names.begin(), names.end(), label) != names.end() ||
           (!id.empty() && std::find(names.begin(), names.end(), id) != names.end());
}

// For the name cut and the layers a and b this reads: no layer named "cut"; its layers: "a" "b".
std::string noLayerMessage(const std::vector<std::string>& names, const std::vector<std::string>& found)
{
    std::string message = "no layer named";
    for (const std::string& n : names) message += " \"" + n + "\"";
    message += found.empty() ? " (the drawing has no layers)" : "; its layers:";
    for (const std::string& f : found) message += " \"" + f + "\"";
    return message;
}

}  // namespace converter
