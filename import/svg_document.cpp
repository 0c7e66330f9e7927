#include "import/svg_document.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>

namespace converter {

namespace {

constexpr const char* inkscapeNamespace = "http://www.inkscape.org/namespaces/inkscape";
constexpr const char* xlinkNamespace = "http://www.w3.org/1999/xlink";

const xmlChar* x(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

std::string attribute(xmlNode* node, const char* name, const char* ns = nullptr)
{
    xmlChar* value = ns ? xmlGetNsProp(node, x(name), x(ns)) : xmlGetNoNsProp(node, x(name));
    if (!value) return "";
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

bool named(xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

template <class Visit>
void forEachElement(xmlNode* node, Visit visit)
{
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        visit(child);
        forEachElement(child, visit);
    }
}

std::string trim(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n\f");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t\r\n\f") - start + 1);
}

// One compound selector: an element name (or none for *), ids and classes, all to match.
struct Selector {
    std::string element;
    std::vector<std::string> ids, classes;
    std::array<int, 3> specificity{};
};

struct Rule {
    Selector selector;
    std::string declarations;
    std::size_t order;
};

bool parseSelector(const std::string& text, Selector& selector)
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

bool matches(const Selector& s, xmlNode* node)
{
    if (!s.element.empty() && !named(node, s.element.c_str())) return false;
    const std::string id = attribute(node, "id");
    for (const std::string& wanted : s.ids)
        if (wanted != id) return false;
    if (s.classes.empty()) return true;
    std::istringstream classes(attribute(node, "class"));
    std::vector<std::string> has{std::istream_iterator<std::string>(classes), std::istream_iterator<std::string>()};
    for (const std::string& wanted : s.classes)
        if (std::find(has.begin(), has.end(), wanted) == has.end()) return false;
    return true;
}

// The rules of a style sheet's text; at-rules (@media, @font-face, @import) are passed over whole.
void parseStyleSheet(std::string text, std::vector<Rule>& rules, KindCounts& unsupported)
{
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
        const std::string body = text.substr(brace + 1, end - brace - 2);
        i = end;
        if (head.empty() || head[0] == '@') {
            if (!head.empty()) unsupported.add("style rule " + head.substr(0, head.find_first_of(" \t")));
            continue;
        }
        std::istringstream selectors(head);
        for (std::string one; std::getline(selectors, one, ',');) {
            Selector selector;
            if (parseSelector(trim(one), selector)) rules.push_back({selector, body, rules.size()});
            else unsupported.add("style selector \"" + trim(one) + "\"");
        }
    }
}

std::size_t countElements(xmlNode* node)
{
    std::size_t n = 1;
    forEachElement(node, [&](xmlNode*) { ++n; });
    return n;
}

}  // namespace

bool expandUses(xmlNode* root, std::size_t nodeLimit, std::string& error)
{
    std::map<std::string, xmlNode*> byId;
    forEachElement(root, [&](xmlNode* node) {
        const std::string id = attribute(node, "id");
        if (!id.empty()) byId.emplace(id, node);
    });
    std::size_t copied = 0;
    // A copy may hold uses of its own: each round expands those the last one made, so that one
    // that holds itself ends at the depth limit.
    for (int round = 0; round < 32; ++round) {
        std::vector<xmlNode*> uses;
        forEachElement(root, [&](xmlNode* node) {
            if (named(node, "use")) uses.push_back(node);
        });
        if (uses.empty()) return true;
        for (xmlNode* use : uses) {
            std::string reference = attribute(use, "href");
            if (reference.empty()) reference = attribute(use, "href", xlinkNamespace);
            const auto target = reference.size() > 1 && reference[0] == '#' ? byId.find(reference.substr(1)) : byId.end();
            xmlNode* group = xmlNewDocNode(use->doc, use->ns, x("g"), nullptr);
            // The group keeps the use's own attributes (its style is inherited by the copy), with
            // x and y as a translation after its transform.
            for (xmlAttr* a = use->properties; a; a = a->next) {
                const std::string name = reinterpret_cast<const char*>(a->name);
                if (name == "x" || name == "y" || name == "width" || name == "height" || name == "href" ||
                    name == "transform" || name == "id")
                    continue;
                xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
                xmlSetProp(group, a->name, value);
                xmlFree(value);
            }
            const std::string dx = attribute(use, "x"), dy = attribute(use, "y");
            xmlSetProp(group, x("transform"),
                       x((attribute(use, "transform") + " translate(" + (dx.empty() ? "0" : dx) + "," +
                          (dy.empty() ? "0" : dy) + ")").c_str()));
            if (target != byId.end()) {
                copied += countElements(target->second);
                if (copied > nodeLimit) {
                    xmlFreeNode(group);
                    error = "its <use> elements copy more than " + std::to_string(nodeLimit) + " elements";
                    return false;
                }
                xmlNode* copy = xmlDocCopyNode(target->second, use->doc, 1);
                xmlUnsetProp(copy, x("id"));
                if (named(copy, "symbol")) {
                    // A symbol is drawn as a viewport of the use's size, when it has one.
                    xmlNodeSetName(copy, x(attribute(copy, "viewBox").empty() ? "g" : "svg"));
                    for (const char* size : {"width", "height"}) {
                        const std::string value = attribute(use, size);
                        if (!value.empty()) xmlSetProp(copy, x(size), x(value.c_str()));
                        else if (named(copy, "svg") && attribute(copy, size).empty()) xmlSetProp(copy, x(size), x("100%"));
                    }
                }
                xmlAddChild(group, copy);
            }
            xmlReplaceNode(use, group);
            xmlFreeNode(use);
        }
    }
    error = "a <use> that refers to itself, over more than 32 levels";
    return false;
}

void applyStyleRules(xmlNode* root, KindCounts& unsupported)
{
    std::vector<Rule> rules;
    forEachElement(root, [&](xmlNode* node) {
        if (!named(node, "style")) return;
        xmlChar* text = xmlNodeGetContent(node);
        if (text) parseStyleSheet(reinterpret_cast<const char*>(text), rules, unsupported);
        xmlFree(text);
    });
    std::stable_sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) {
        return a.selector.specificity < b.selector.specificity;
    });
    if (rules.empty()) return;
    forEachElement(root, [&](xmlNode* node) {
        std::string declarations;
        for (const Rule& rule : rules)
            if (matches(rule.selector, node)) declarations += rule.declarations + ";";
        if (declarations.empty()) return;
        xmlSetProp(node, x("style"), x((declarations + attribute(node, "style")).c_str()));
    });
}

bool keepLayers(xmlNode* root, const std::vector<std::string>& names, std::string& error)
{
    if (names.empty()) return true;
    std::vector<std::string> found;
    const auto isLayer = [](xmlNode* node) { return attribute(node, "groupmode", inkscapeNamespace) == "layer"; };
    const auto chosen = [&](xmlNode* node) {
        const std::string label = attribute(node, "label", inkscapeNamespace), id = attribute(node, "id");
        found.push_back(label.empty() ? id : label);
        return std::find(names.begin(), names.end(), label) != names.end() ||
               std::find(names.begin(), names.end(), id) != names.end();
    };
    bool any = false;
    // Keeps a node that is a chosen layer, or holds one; removes the rest that draws.
    const auto prune = [&](auto& self, xmlNode* node) -> bool {
        if (isLayer(node) && chosen(node)) return any = true;
        bool keep = false;
        for (xmlNode* child = node->children; child;) {
            xmlNode* next = child->next;
            if (child->type == XML_ELEMENT_NODE) {
                const bool drawn = !(named(child, "defs") || named(child, "style") || named(child, "symbol"));
                if (!drawn) keep = true;
                else if (self(self, child)) keep = true;
                else {
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                }
            }
            child = next;
        }
        return keep;
    };
    prune(prune, root);
    if (any) return true;
    error = "no layer named";
    for (const std::string& n : names) error += " \"" + n + "\"";
    error += found.empty() ? " (the drawing has no layers)" : "; its layers:";
    for (const std::string& f : found) error += " \"" + f + "\"";
    return false;
}

}  // namespace converter
