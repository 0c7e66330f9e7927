#include "import/svg_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

// Errors raised inside an element carry that element, to say where reading stopped.
#define SVGPP_INTERCEPT_EXCEPTIONS
#include <svgpp/policy/xml/libxml2.hpp>
#include <svgpp/svgpp.hpp>
#include <svgpp/utility/arc_endpoint_to_center.hpp>

#include <boost/exception/get_error_info.hpp>
#include <boost/mpl/set.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <cstdio>
#include <exception>
#include <memory>
#include <numbers>

#include "import/curve_flattening.h"
#include "import/svg_document.h"

namespace converter {

namespace {

enum class Step { move, line, cubic, arc, close };

struct PathStep {
    Step kind;
    double v[7];  // the step's numbers as the path gives them, in the element's own space
};

struct Paint {
    bool painted = false;
    std::string key;  // what tells one paint from another
};

struct Frame {
    Affine matrix;  // the element's space to the page in pixels
    Paint stroke;
    Paint fill{true, "#000000"};
    bool hidden = false;     // display:none, here or above
    bool invisible = false;  // visibility:hidden, which a child may undo
    std::vector<double> dashes;  // stroke-dasharray in the element's units, empty for solid
    double dashOffset = 0;
    std::vector<PathStep> path;
};

// Splits a run into its dashes: the pattern's lengths (on the page) alternate drawn and gap, from
// the offset into it. Every dash takes a chord of the budget, so a fine pattern cannot fill memory.
std::vector<std::vector<Point3>> dashesOf(const std::vector<Point3>& points, std::vector<double> pattern, double offset,
                                          ChordBudget& budget)
{
    if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    double total = 0;
    for (const double d : pattern) total += d;
    if (!(total > 0) || !std::isfinite(total) || points.size() < 2) return {points};
    double phase = std::fmod(offset, total);
    if (phase < 0) phase += total;
    std::size_t k = 0;
    while (phase >= pattern[k] && k + 1 < pattern.size()) phase -= pattern[k++];
    double left = pattern[k] - phase;
    bool on = k % 2 == 0;
    std::vector<std::vector<Point3>> out;
    std::vector<Point3> current;
    if (on) current.push_back(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point3& a = points[i - 1];
        const Point3& b = points[i];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        double t = 0;
        // A boundary within rounding of the segment's end falls on the next one: no empty dash there.
        while (length - t > left + 1e-9 * length) {
            if (!takeChords(budget, 1)) return out;
            t += left;
            const double f = t / length;
            const Point3 p{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, 0};
            if (on) {
                current.push_back(p);
                out.push_back(std::move(current));
                current.clear();
            } else {
                current = {p};
            }
            on = !on;
            k = (k + 1) % pattern.size();
            left = pattern[k];
        }
        left -= length - t;
        if (on) current.push_back(b);
    }
    if (on && current.size() > 1) out.push_back(std::move(current));
    return out;
}

std::string colorKey(int rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    return text;
}

// The element names the reader draws; all others, with their children, are passed over.
using DrawnElements = boost::mpl::set<svgpp::tag::element::svg, svgpp::tag::element::g, svgpp::tag::element::path,
                                      svgpp::tag::element::rect, svgpp::tag::element::circle,
                                      svgpp::tag::element::ellipse, svgpp::tag::element::line,
                                      svgpp::tag::element::polyline, svgpp::tag::element::polygon>::type;

// The element with its id and line, as a person finds it in the file.
std::string elementText(xmlNode* node)
{
    std::string text = "element <" + std::string(reinterpret_cast<const char*>(node->name));
    if (xmlChar* id = xmlGetProp(node, reinterpret_cast<const xmlChar*>("id"))) {
        text += " id=\"" + std::string(reinterpret_cast<const char*>(id)) + "\"";
        xmlFree(id);
    }
    return text + "> on line " + std::to_string(xmlGetLineNo(node));
}

// A set with the items added.
template <class Set, class... Items>
struct Including {
    using type = Set;
};
template <class Set, class First, class... Rest>
struct Including<Set, First, Rest...> {
    using type = typename Including<typename boost::mpl::insert<Set, First>::type, Rest...>::type;
};

namespace element = svgpp::tag::element;
namespace attribute = svgpp::tag::attribute;
using ReadAttributes =
    Including<svgpp::traits::shapes_attributes_by_element, attribute::transform, attribute::stroke, attribute::fill,
              attribute::display, attribute::visibility, attribute::stroke_dasharray, attribute::stroke_dashoffset,
              boost::mpl::pair<element::svg, attribute::x>,
              boost::mpl::pair<element::svg, attribute::y>, boost::mpl::pair<element::svg, attribute::width>,
              boost::mpl::pair<element::svg, attribute::height>, attribute::viewBox,
              attribute::preserveAspectRatio>::type;

// Absolute coordinates, no shorthands, quadratic curves as cubic ones; arcs stay arcs, so that
// they are flattened within the tolerance whatever their size.
struct PathForm {
    static const bool absolute_coordinates_only = true;
    static const bool no_ortho_line_to = true;
    static const bool no_quadratic_bezier_shorthand = true;
    static const bool no_cubic_bezier_shorthand = true;
    static const bool quadratic_bezier_as_cubic = true;
    static const bool arc_as_cubic_bezier = false;
};

class SvgContext;

// A drawing the reader refuses, raised inside an element so that the message names it.
class ReadFault : public svgpp::exception_base {
public:
    explicit ReadFault(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Unknown attributes and style properties (an editor's own) are passed over; bad values still stop.
struct LenientErrors : svgpp::policy::error::raise_exception<SvgContext> {
    template <class... Args>
    static bool unknown_attribute(SvgContext const&, Args&&...)
    {
        return true;
    }
    // An element of an editor's own (or a newer SVG's) is passed over with its children and
    // counted, unless the reading is strict.
    template <class XMLElement, class Name>
    static bool unknown_element(SvgContext const& context, XMLElement const& element, Name const& name,
                                typename boost::enable_if<typename svgpp::detail::is_char_range<Name>::type>::type* = nullptr);
};

class SvgContext {
public:
    SvgContext(const ReadOptions& options, Drawing& drawing, std::vector<SvgColorUse>& colors)
        : options_(options), drawing_(drawing), colors_(colors), budget_{options.chordLimit}
    {
        frames_.emplace_back();
        usePixelsPerInch(options.pixelsPerInch);
    }

    // An element given alone is read in its parent's frame, and its own attributes go into that
    // frame: what its children inherit, taken by frame() after it.
    void startIn(const Frame& parent) { frames_.assign(1, parent); }
    const Frame& frame() const { return frames_.front(); }

    // Lengths in absolute units become px at this many an inch.
    void usePixelsPerInch(double pixelsPerInch)
    {
        lengths_.set_absolute_units_coefficient(pixelsPerInch, svgpp::tag::length_units::in());
    }

    bool strict() const { return options_.strict; }

    // Lengths in px, at the pixels an inch chosen.
    using length_factory_type = svgpp::factory::length::unitless<>;
    const length_factory_type& length_factory() const { return lengths_; }

    std::string colorError;
    double pageHeight = -1;  // pixels, from the outermost viewport
    mutable KindCounts skipped;  // elements and outlines passed over, by kind

    void on_enter_element(svgpp::tag::element::any)
    {
        Frame next = frames_.back();
        next.path.clear();
        frames_.push_back(std::move(next));
    }

    void on_exit_element() { frames_.pop_back(); }

    // Draws the element's outline once its attributes are read, before its children: a failure
    // then still names the element.
    void drawLoaded()
    {
        Frame& f = frames_.back();
        if (!f.hidden && !f.path.empty()) drawOutline(f);
        f.path.clear();
    }

    void transform_matrix(const boost::array<double, 6>& m)
    {
        Frame& f = frames_.back();
        f.matrix = multiply(f.matrix, Affine{m[0], m[1], m[2], m[3], m[4], m[5]});
    }

    void set_viewport(double, double, double, double height)
    {
        if (pageHeight < 0) pageHeight = height;
    }
    void set_viewbox_size(double, double) {}
    void disable_rendering() { frames_.back().hidden = true; }
    void get_reference_viewport_size(double&, double&) {}

    void set(svgpp::tag::attribute::stroke, svgpp::tag::value::none) { frames_.back().stroke = {}; }
    void set(svgpp::tag::attribute::fill, svgpp::tag::value::none) { frames_.back().fill = {}; }
    void set(svgpp::tag::attribute::stroke, int rgb) { frames_.back().stroke = {true, colorKey(rgb)}; }
    void set(svgpp::tag::attribute::fill, int rgb) { frames_.back().fill = {true, colorKey(rgb)}; }
    void set(svgpp::tag::attribute::stroke, svgpp::tag::value::currentColor)
    {
        frames_.back().stroke = {true, "currentColor"};
    }
    void set(svgpp::tag::attribute::fill, svgpp::tag::value::currentColor)
    {
        frames_.back().fill = {true, "currentColor"};
    }
    // Gradients, patterns and colors with a profile: painted, told apart by how they are written.
    template <class... Args>
    void set(svgpp::tag::attribute::stroke, Args&&...)
    {
        frames_.back().stroke = {true, "paint server"};
    }
    template <class... Args>
    void set(svgpp::tag::attribute::fill, Args&&...)
    {
        frames_.back().fill = {true, "paint server"};
    }
    void set(svgpp::tag::attribute::display, svgpp::tag::value::none) { frames_.back().hidden = true; }
    void set(svgpp::tag::attribute::visibility, svgpp::tag::value::hidden) { frames_.back().invisible = true; }
    void set(svgpp::tag::attribute::visibility, svgpp::tag::value::collapse) { frames_.back().invisible = true; }
    void set(svgpp::tag::attribute::visibility, svgpp::tag::value::visible) { frames_.back().invisible = false; }
    void set(svgpp::tag::attribute::visibility, svgpp::tag::value::inherit) {}
    void set(svgpp::tag::attribute::stroke_dasharray, svgpp::tag::value::none) { frames_.back().dashes.clear(); }
    void set(svgpp::tag::attribute::stroke_dasharray, svgpp::tag::value::inherit) {}
    template <class Range>
    void set(svgpp::tag::attribute::stroke_dasharray, const Range& lengths)
    {
        std::vector<double>& dashes = frames_.back().dashes;
        dashes.clear();
        for (const double d : lengths) {
            if (!(d >= 0) || !std::isfinite(d)) throw ReadFault("a stroke-dasharray with a negative or endless length");
            dashes.push_back(d);
        }
    }
    void set(svgpp::tag::attribute::stroke_dashoffset, double offset) { frames_.back().dashOffset = offset; }
    void set(svgpp::tag::attribute::stroke_dashoffset, svgpp::tag::value::inherit) {}
    template <class Value>
    void set(svgpp::tag::attribute::display, Value)
    {
    }

    void path_move_to(double x, double y, svgpp::tag::coordinate::absolute) { add(Step::move, {x, y}); }
    void path_line_to(double x, double y, svgpp::tag::coordinate::absolute) { add(Step::line, {x, y}); }
    void path_cubic_bezier_to(double x1, double y1, double x2, double y2, double x, double y,
                              svgpp::tag::coordinate::absolute)
    {
        add(Step::cubic, {x1, y1, x2, y2, x, y});
    }
    void path_elliptical_arc_to(double rx, double ry, double rotation, bool largeArc, bool sweep, double x, double y,
                                svgpp::tag::coordinate::absolute)
    {
        add(Step::arc, {rx, ry, rotation, largeArc ? 1.0 : 0.0, sweep ? 1.0 : 0.0, x, y});
    }
    void path_close_subpath() { add(Step::close, {}); }
    void path_exit() {}

private:

    // Whether the paint is among the colors chosen by --layer "#rrggbb" (all when none is).
    bool colorChosen(const std::string& key) const
    {
        bool anyColor = false;
        for (const std::string& layer : options_.layers) {
            if (layer.empty() || layer[0] != '#') continue;
            anyColor = true;
            std::string wanted = layer;
            for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (wanted.size() == 4) wanted = {'#', wanted[1], wanted[1], wanted[2], wanted[2], wanted[3], wanted[3]};
            if (wanted == key) return true;
        }
        return !anyColor;
    }

    void add(Step kind, std::initializer_list<double> values)
    {
        PathStep step{kind, {}};
        std::size_t i = 0;
        for (double v : values) step.v[i++] = v;
        frames_.back().path.push_back(step);
    }

    int lineColorOf(const std::string& paint)
    {
        for (const SvgColorUse& use : colors_)
            if (use.paint == paint) return use.color;
        const int color = static_cast<int>(colors_.size()) + 1;
        if (color > highestLineColor && colorError.empty())
            colorError = "more than " + std::to_string(highestLineColor) + " colors, the last line color";
        colors_.push_back({paint, color});
        return color;
    }

    void drawOutline(const Frame& f)
    {
        const Paint& paint = f.stroke.painted ? f.stroke : f.fill;
        if (!paint.painted || f.invisible) return;  // nothing shows
        if (!f.stroke.painted && paint.key == "#ffffff") {
            skipped.add("outline filled white without a stroke (a background)");
            return;
        }
        if (!colorChosen(paint.key)) return;
        const int color = lineColorOf(paint.key);
        // The dash pattern on the page: the element's lengths stretched as its transform does.
        const double stretch = std::sqrt(std::fabs(f.matrix.a * f.matrix.d - f.matrix.b * f.matrix.c));
        std::vector<double> dashes = f.stroke.painted ? f.dashes : std::vector<double>{};
        for (double& d : dashes) d *= stretch;
        // Flattened on the page in pixels, so the tolerance is taken there.
        const double tolerance = options_.tolerance * options_.pixelsPerInch;
        Stroke run{{}, color};
        Point3 at, subpathStart;
        const auto finish = [&] {
            if (budget_.exceeded) throw ReadFault(chordLimitMessage(options_));
            for (const Point3& p : run.points)
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    throw ReadFault("a point beyond any drawing (a number or transform too large)");
            if (run.points.size() > 1) {
                if (dashes.empty()) {
                    drawing_.strokes.push_back(run);
                } else {
                    for (std::vector<Point3>& dash : dashesOf(run.points, dashes, f.dashOffset * stretch, budget_))
                        drawing_.strokes.push_back({std::move(dash), color});
                    if (budget_.exceeded) throw ReadFault(chordLimitMessage(options_));
                }
            }
            run.points.clear();
        };
        for (const PathStep& s : f.path) {
            switch (s.kind) {
            case Step::move:
                finish();
                at = subpathStart = {s.v[0], s.v[1], 0};
                run.points.push_back(apply(f.matrix, at));
                break;
            case Step::line:
                at = {s.v[0], s.v[1], 0};
                run.points.push_back(apply(f.matrix, at));
                break;
            case Step::cubic: {
                const Point3 p1{s.v[0], s.v[1], 0}, p2{s.v[2], s.v[3], 0}, p3{s.v[4], s.v[5], 0};
                flattenCubic(apply(f.matrix, at), apply(f.matrix, p1), apply(f.matrix, p2), apply(f.matrix, p3),
                             tolerance, budget_, run.points);
                at = p3;
                break;
            }
            case Step::arc: {
                const Point3 end{s.v[5], s.v[6], 0};
                double rx = std::fabs(s.v[0]), ry = std::fabs(s.v[1]);
                if (rx == 0 || ry == 0) {
                    run.points.push_back(apply(f.matrix, end));  // a flat arc is a line
                } else {
                    const double phi = s.v[2] * std::numbers::pi / 180;
                    double cx, cy, theta1, theta2;
                    svgpp::arc_endpoint_to_center(at.x, at.y, end.x, end.y, rx, ry, phi, s.v[3] != 0, s.v[4] != 0,
                                                  cx, cy, theta1, theta2);
                    double sweep = theta2 - theta1;
                    if (s.v[4] != 0 && sweep < 0) sweep += 2 * std::numbers::pi;
                    if (s.v[4] == 0 && sweep > 0) sweep -= 2 * std::numbers::pi;
                    const double c = std::cos(phi), sn = std::sin(phi);
                    const Affine axes = multiply(Affine{f.matrix.a, f.matrix.b, f.matrix.c, f.matrix.d, 0, 0},
                                                 Affine{rx * c, rx * sn, -ry * sn, ry * c, 0, 0});
                    flattenEllipticalArc(apply(f.matrix, {cx, cy, 0}), axes, theta1, sweep, 0, 0, tolerance, budget_,
                                         run.points);
                    run.points.back() = apply(f.matrix, end);
                }
                at = end;
                break;
            }
            case Step::close:
                run.points.push_back(apply(f.matrix, subpathStart));
                at = subpathStart;
                finish();
                run.points.push_back(apply(f.matrix, at));  // a path may go on from where it closed
                break;
            }
        }
        finish();
    }

    const ReadOptions& options_;
    Drawing& drawing_;
    std::vector<SvgColorUse>& colors_;
    ChordBudget budget_;
    length_factory_type lengths_;
    std::vector<Frame> frames_;
};

template <class XMLElement, class Name>
bool LenientErrors::unknown_element(SvgContext const& context, XMLElement const& element, Name const& name,
                                    typename boost::enable_if<typename svgpp::detail::is_char_range<Name>::type>::type*)
{
    if (context.strict()) return raise_exception<SvgContext>::unknown_element(context, element, name);
    context.skipped.add("<" + std::string(boost::begin(name), boost::end(name)) + ">");
    return true;
}

struct DrawBeforeChildren : svgpp::policy::document_traversal_control::stub<SvgContext> {
    static bool proceed_to_element_content(SvgContext& context)
    {
        context.drawLoaded();
        return true;
    }
};

using SvgLoader = svgpp::document_traversal<
    svgpp::document_traversal_control_policy<DrawBeforeChildren>,
    svgpp::processed_elements<DrawnElements>, svgpp::processed_attributes<ReadAttributes>,
    svgpp::viewport_policy<svgpp::policy::viewport::as_transform>, svgpp::path_policy<PathForm>,
    svgpp::length_policy<svgpp::policy::length::forward_to_method<SvgContext>>,
    svgpp::error_policy<LenientErrors>>;

void setAttribute(xmlNode* node, const char* name, const std::string& value)
{
    xmlSetProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(value.c_str()));
}

// A length that gives its size: a number with an absolute unit or none (px), not a percentage.
bool isAbsoluteLength(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(value > 0)) return false;
    std::string unit(end);
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.pop_back();
    for (const char* u : {"", "px", "mm", "cm", "in", "pt", "pc"})
        if (unit == u) return true;
    return false;
}


// The page of a drawing that does not give its size: its viewBox, one user unit one px (or the
// unit chosen); and older Inkscape's 90 px an inch. Each rule taken is said.
void settlePage(xmlNode* root, const std::string& path, ReadOptions& options, std::vector<std::string>& warnings)
{
    const std::string version = svgAttribute(root, "version", inkscapeNamespace);
    if (options.pixelsPerInch == 0) {
        options.pixelsPerInch = 96;
        if (!version.empty() && std::strtod(version.c_str(), nullptr) < 0.92) {
            options.pixelsPerInch = 90;
            warnings.push_back(path + ": written by Inkscape " + version +
                               ": its px read at 90 an inch, as it drew them (--dpi 96 for the CSS pixel)");
        }
    }
    const std::string width = svgAttribute(root, "width"), height = svgAttribute(root, "height");
    if (isAbsoluteLength(width) && isAbsoluteLength(height)) return;
    const std::string unit = options.units == UnitChoice::millimetres ? "mm" : options.units == UnitChoice::inches ? "in" : "";
    const std::string rule = unit.empty() ? "one user unit one px (--units mm or in, --dpi change it)" : "one user unit one " + unit;
    double box[4];
    const std::string viewBox = svgAttribute(root, "viewBox");
    if (std::sscanf(viewBox.c_str(), "%lf%*[ ,]%lf%*[ ,]%lf%*[ ,]%lf", &box[0], &box[1], &box[2], &box[3]) == 4 &&
        box[2] > 0 && box[3] > 0) {
        char size[128];
        std::snprintf(size, sizeof size, "%.17g%s", box[2], unit.c_str());
        setAttribute(root, "width", size);
        std::snprintf(size, sizeof size, "%.17g%s", box[3], unit.c_str());
        setAttribute(root, "height", size);
        warnings.push_back(path + ": no width and height" + (width.empty() && height.empty() ? "" : " in absolute units") +
                           ": the viewBox is the page, " + rule);
        return;
    }
    xmlUnsetProp(root, reinterpret_cast<const xmlChar*>("width"));
    xmlUnsetProp(root, reinterpret_cast<const xmlChar*>("height"));
    if (!unit.empty()) {
        const double perUnit = unit == "mm" ? options.pixelsPerInch / 25.4 : options.pixelsPerInch;
        char scale[64];
        std::snprintf(scale, sizeof scale, "scale(%.17g)", perUnit);
        const std::string transform = svgAttribute(root, "transform");
        setAttribute(root, "transform", std::string(scale) + " " + transform);
    }
    warnings.push_back(path + ": no width, height or viewBox: the page ends at the drawing's lowest point, " + rule);
}


// The elements that copies of <use> may add: a use of a use of ... cannot grow without end.
constexpr std::size_t copiedElementLimit = 1000000;

struct XmlDocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

struct XmlReaderFree {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using XmlReader = std::unique_ptr<xmlTextReader, XmlReaderFree>;

// Whether the file declares entities, read a block at a time.
bool declaresEntities(std::ifstream& in)
{
    constexpr std::string_view mark = "<!ENTITY";
    std::string block(1 << 16, '\0'), carried;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::string text = carried + block.substr(0, static_cast<std::size_t>(in.gcount()));
        if (text.find(mark) != std::string::npos) return true;
        carried = text.substr(text.size() - std::min(text.size(), mark.size() - 1));
    }
    return false;
}

// The file as a stream of nodes. Files of any size are read (the parser's limits are lifted), but
// entities are never substituted from outside, and a file that declares entities keeps the
// parser's limits, which stop entity-expansion bombs.
XmlReader openSvgReader(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (!declaresEntities(in)) flags |= XML_PARSE_HUGE;
    XmlReader reader(xmlReaderForFile(path.c_str(), nullptr, flags));
    if (!reader) error = path + ": cannot be opened: " + std::strerror(errno);
    return reader;
}

// Why the parser stopped, with its line.
std::string parseError(const std::string& path)
{
    const xmlError* e = xmlGetLastError();
    std::string reason = e && e->message ? e->message : "cannot be read\n";
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return path + (e && e->line > 0 ? ": line " + std::to_string(e->line) : "") + ": " + reason;
}

// Steps through the file's elements: visit(reader, node, depth) sees each element's start and
// returns whether to go into it (false: its content is passed over); atEnd(depth) sees the end
// of each element that was gone into and is not empty. False with the parser's message (or the
// one a visit left in error, when it returns false through stop).
template <class Visit, class AtEnd>
bool walkElements(const std::string& path, Visit visit, AtEnd atEnd, std::string& error)
{
    XmlReader reader = openSvgReader(path, error);
    if (!reader) return false;
    xmlTextReader* r = reader.get();
    xmlResetLastError();
    int status = xmlTextReaderRead(r);
    while (status == 1) {
        bool enter = true;
        const int type = xmlTextReaderNodeType(r);
        if (type == XML_READER_TYPE_ELEMENT) {
            bool stop = false;
            enter = visit(r, xmlTextReaderCurrentNode(r), xmlTextReaderDepth(r), stop);
            if (stop) return false;
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            atEnd(xmlTextReaderDepth(r));
        }
        status = enter ? xmlTextReaderRead(r) : xmlTextReaderNext(r);
    }
    if (status < 0) {
        error = parseError(path);
        return false;
    }
    return true;
}

// What the drawing needs from the whole file before an element is drawn: its style rules, the
// ids its uses refer to and the names of its layers.
struct SvgSurvey {
    StyleSheet styles;
    KindCounts unsupported;  // style rules passed over
    UseTargets uses;
    std::vector<std::string> layers;
    bool layerChosen = false;
};

bool surveySvg(const std::string& path, const std::vector<std::string>& layerNames, SvgSurvey& survey,
               std::string& error)
{
    const auto visit = [&](xmlTextReader* r, xmlNode* node, int depth, bool& stop) {
        if (depth == 0 && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("svg")) != 0) {
            error = path + ": not an SVG drawing (its outermost element is not <svg>)";
            stop = true;
            return false;
        }
        const std::string name = reinterpret_cast<const char*>(node->name);
        if (name == "style") {
            if (xmlChar* text = xmlTextReaderReadString(r)) {
                addStyleRules(reinterpret_cast<const char*>(text), survey.styles, survey.unsupported);
                xmlFree(text);
            }
            return false;
        }
        if (name == "use") {
            const std::string target = useReference(node);
            if (!target.empty()) survey.uses.byId.emplace(target, nullptr);
        }
        if (isLayer(node)) {
            survey.layers.push_back(layerName(node));
            if (layerChosen(node, layerNames)) survey.layerChosen = true;
        }
        return true;
    };
    if (!walkElements(path, visit, [](int) {}, error)) return false;
    if (!layerNames.empty() && !survey.layerChosen) {
        error = path + ": " + noLayerMessage(layerNames, survey.layers);
        return false;
    }
    if (survey.uses.byId.empty()) return true;
    // Then what the uses refer to, each copied once with what it holds.
    const auto keep = [&](xmlTextReader* r, xmlNode* node, int, bool& stop) {
        const std::string id = svgAttribute(node, "id");
        const auto wanted = id.empty() ? survey.uses.byId.end() : survey.uses.byId.find(id);
        if (wanted == survey.uses.byId.end() || wanted->second != nullptr) return true;
        xmlNode* whole = xmlTextReaderExpand(r);
        if (!whole) {
            error = parseError(path);
            stop = true;
            return false;
        }
        std::string reason;
        if (!keepUseTarget(whole, survey.styles, survey.uses, copiedElementLimit, reason)) {
            error = path + ": " + reason;
            stop = true;
        }
        return false;
    };
    return walkElements(path, keep, [](int) {}, error);
}

// The element without its content, standing alone: its namespace and those of its attributes
// declared on it.
xmlNode* bareCopy(xmlNode* node, xmlDoc* doc)
{
    xmlNode* copy = xmlNewDocNode(doc, nullptr, node->name, nullptr);
    copy->line = node->line;
    if (node->ns) xmlSetNs(copy, xmlNewNs(copy, node->ns->href, node->ns->prefix));
    copy->properties = xmlCopyPropList(copy, node->properties);
    return copy;
}

struct XmlNodeFree {
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
};
using XmlNode = std::unique_ptr<xmlNode, XmlNodeFree>;

// Containers whose children are drawn one by one in the frame they leave.
bool isContainer(xmlNode* node)
{
    return isNamed(node, "svg") || isNamed(node, "g");
}

// Draws the document as it streams by. Each open container is read alone once, and the frame it
// leaves (transform, paint, visibility) kept; every other element, with what it holds, is read
// in its parent's frame, drawn and freed. Memory stays that of one element and the frames of its
// ancestors, and each element is read once, whatever the file's size or depth.
class StreamedDrawing {
public:
    StreamedDrawing(const std::string& path, const SvgSurvey& survey, const std::vector<std::string>& layerNames,
                    SvgContext& context)
        : path_(path), survey_(survey), layerNames_(layerNames), context_(context), document_(xmlNewDoc(nullptr))
    {
        holder_ = XmlNode(xmlNewDocNode(document_.get(), nullptr, reinterpret_cast<const xmlChar*>("g"), nullptr));
        xmlSetNs(holder_.get(), xmlNewNs(holder_.get(), reinterpret_cast<const xmlChar*>("http://www.w3.org/2000/svg"),
                                         nullptr));
    }

    KindCounts undrawn;  // texts and pictures

    // The root's attributes settle the page first.
    bool read(ReadOptions& chosen, std::vector<std::string>& warnings, std::string& error)
    {
        const auto visit = [&](xmlTextReader* r, xmlNode* node, int depth, bool& stop) {
            if (depth != static_cast<int>(frames_.size())) return false;  // inside an element read whole
            XmlNode bare(bareCopy(node, document_.get()));
            if (depth == 0) {
                settlePage(bare.get(), path_, chosen, warnings);
                context_.usePixelsPerInch(chosen.pixelsPerInch);
            }
            applyStyleRules(survey_.styles, bare.get());
            const bool chosenHere = layerNames_.empty() || (!chosen_.empty() && chosen_.back()) ||
                                    (isLayer(bare.get()) && layerChosen(bare.get(), layerNames_));
            if (depth == 0 || isContainer(bare.get())) {
                if (xmlTextReaderIsEmptyElement(r)) return false;
                stop = !openContainer(bare.get(), depth == 0, error);
                chosen_.push_back(chosenHere);
                return !stop;
            }
            stop = chosenHere && !drawElement(std::move(bare), error);
            return false;
        };
        const auto atEnd = [&](int depth) {
            if (depth + 1 != static_cast<int>(frames_.size())) return;
            frames_.pop_back();
            chosen_.pop_back();
        };
        return walkElements(path_, visit, atEnd, error);
    }

private:
    // Reads a container's own attributes (the root's as the document) in its parent's frame.
    bool openContainer(xmlNode* bare, bool root, std::string& error)
    {
        context_.startIn(frames_.empty() ? Frame{} : frames_.back());
        const bool read = load(bare, error, [&] {
            if (root) SvgLoader::load_document(bare, context_);
            else if (isNamed(bare, "svg")) SvgLoader::load_expected_element(bare, context_, svgpp::tag::element::svg());
            else SvgLoader::load_expected_element(bare, context_, svgpp::tag::element::g());
        });
        frames_.push_back(context_.frame());
        return read;
    }

    // Draws one element (a <use> as the copy it stands for) in the frame of its parent.
    bool drawElement(XmlNode bare, std::string& error)
    {
        const std::string name = reinterpret_cast<const char*>(bare->name);
        if (name == "text") undrawn.add("<text> (turn text into paths in the editor)");
        else if (name == "image") undrawn.add("<image>");
        XmlNode element = std::move(bare);
        if (name == "use") {
            std::string reason;
            element = XmlNode(expandUse(element.get(), survey_.uses, copied_, copiedElementLimit, reason));
            if (!element) {
                error = path_ + ": " + reason;
                return false;
            }
        }
        xmlAddChild(holder_.get(), element.get());
        context_.startIn(frames_.back());
        const bool drawn =
            load(element.get(), error, [&] { SvgLoader::load_expected_element(holder_.get(), context_, svgpp::tag::element::g()); });
        xmlUnlinkNode(element.get());
        return drawn;
    }

    // Runs a reading; false with the message, naming the element where it stopped.
    template <class Reading>
    bool load(xmlNode* element, std::string& error, Reading reading)
    {
        try {
            reading();
        } catch (const std::exception& e) {
            using ElementInfo = boost::error_info<svgpp::tag::error_info::xml_element, xmlNode*>;
            const auto* info = dynamic_cast<const boost::exception*>(&e);
            xmlNode* const* node = info ? boost::get_error_info<ElementInfo>(*info) : nullptr;
            error = path_ + ": " + elementText(node && *node != holder_.get() ? *node : element) + ": " + e.what();
            return false;
        }
        return true;
    }

    const std::string& path_;
    const SvgSurvey& survey_;
    const std::vector<std::string>& layerNames_;
    SvgContext& context_;
    std::unique_ptr<xmlDoc, XmlDocumentFree> document_;
    XmlNode holder_;               // a bare group that holds the element being drawn
    std::vector<Frame> frames_;    // what each open container leaves its children, the root first
    std::vector<bool> chosen_;     // whether each is in a chosen layer (or no layer is asked for)
    std::size_t copied_ = 0;       // elements the uses copied
};

}  // namespace

bool readSvgFile(const std::string& path, const ReadOptions& options, Drawing& drawing,
                 std::vector<SvgColorUse>& colors, std::vector<std::string>& warnings, std::string& error)
{
    std::vector<std::string> layerNames;
    for (const std::string& layer : options.layers)
        if (!layer.empty() && layer[0] != '#') layerNames.push_back(layer);
    SvgSurvey survey;
    const bool surveyed = surveySvg(path, layerNames, survey, error);
    const auto freeCopies = [&survey] { freeUseTargets(survey.uses); };
    if (!surveyed) {
        freeCopies();
        return false;
    }
    ReadOptions chosen = options;
    Drawing read;
    std::vector<SvgColorUse> readColors;
    SvgContext context(chosen, read, readColors);
    StreamedDrawing streamed(path, survey, layerNames, context);
    const bool drawn = streamed.read(chosen, warnings, error);
    freeCopies();
    if (!drawn) return false;
    if (!context.colorError.empty()) {
        error = path + ": " + context.colorError;
        return false;
    }
    KindCounts unsupported = survey.unsupported;
    for (const KindCounts* counts : {&streamed.undrawn, &context.skipped})
        for (const auto& [kind, count] : counts->counts)
            for (std::size_t i = 0; i < count; ++i) unsupported.add(kind);
    if (unsupported.total() > 0) warnings.push_back(path + ": not drawn: " + unsupported.text());
    // Pixels from the page's top edge become inches from its lower edge, with Y upward.
    double height = context.pageHeight;
    if (height < 0) {
        height = 0;
        for (const Stroke& s : read.strokes)
            for (const Point3& p : s.points) height = std::max(height, p.y);
    }
    for (Stroke& s : read.strokes) {
        for (Point3& p : s.points) p = {p.x / chosen.pixelsPerInch, (height - p.y) / chosen.pixelsPerInch, 0};
        drawing.strokes.push_back(std::move(s));
    }
    colors.insert(colors.end(), readColors.begin(), readColors.end());
    return true;
}

}  // namespace converter
