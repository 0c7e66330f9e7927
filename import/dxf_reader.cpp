#include "import/dxf_reader.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>

#include "import/curve_flattening.h"

namespace converter {

namespace {

constexpr double degrees = std::numbers::pi / 180;

// The drawing's unit in inches from $INSUNITS, or 0 for one this reader does not know.
double inchesPerUnit(int insunits, int measurement)
{
    switch (insunits) {
    case 0: return measurement == 1 ? 1 / 25.4 : 1.0;  // unitless: the drawing's metric or imperial setting
    case 1: return 1.0;
    case 2: return 12.0;
    case 4: return 1 / 25.4;
    case 5: return 1 / 2.54;
    case 6: return 1000 / 25.4;
    case 8: return 1e-6;
    case 9: return 1e-3;
    case 10: return 36.0;
    default: return 0;
    }
}

class DxfCollector : public DL_CreationAdapter {
public:
    DxfCollector(double tolerance, std::string& skipped) : inchesTolerance_(tolerance), skipped_(skipped) {}

    Drawing drawing;  // in drawing units until scaled
    std::string fault;
    int insunits = 0;
    int measurement = 0;

    void setVariableInt(const std::string& key, int value, int) override
    {
        if (key == "$INSUNITS") insunits = value;
        if (key == "$MEASUREMENT") measurement = value;
    }
    void addLayer(const DL_LayerData& data) override
    {
        const int color = attributes.getColor();
        layerColors_[data.name] = data.off ? -std::abs(color) : color;
    }
    void addBlock(const DL_BlockData&) override { inBlock_ = true; }
    void endBlock() override { inBlock_ = false; }

    void addPoint(const DL_PointData& d) override { addPoints({{d.x, d.y, d.z}}); }
    void addLine(const DL_LineData& d) override { addPoints({{d.x1, d.y1, d.z1}, {d.x2, d.y2, d.z2}}); }

    void addArc(const DL_ArcData& d) override
    {
        double sweep = (d.angle2 - d.angle1) * degrees;
        while (sweep <= 0) sweep += 2 * std::numbers::pi;  // arcs run counterclockwise
        addCircular(d.cx, d.cy, d.cz, d.radius, d.angle1 * degrees, sweep);
    }
    void addCircle(const DL_CircleData& d) override { addCircular(d.cx, d.cy, d.cz, d.radius, 0, 2 * std::numbers::pi); }

    void addEllipse(const DL_EllipseData& d) override
    {
        double sweep = d.angle2 - d.angle1;
        while (sweep <= 0) sweep += 2 * std::numbers::pi;
        const Affine axes{d.mx, d.my, -d.my * d.ratio, d.mx * d.ratio, 0, 0};
        Stroke s{{}, 0};
        const double u = std::cos(d.angle1), v = std::sin(d.angle1);
        s.points.push_back({d.cx + axes.a * u + axes.c * v, d.cy + axes.b * u + axes.d * v, d.cz});
        flattenEllipticalArc({d.cx, d.cy, d.cz}, axes, d.angle1, sweep, d.cz, d.cz, unitTolerance(), s.points);
        add(std::move(s), false);
    }

    void addPolyline(const DL_PolylineData& d) override
    {
        finishPolyline();
        inPolyline_ = true;
        polylineClosed_ = (d.flags & 1) != 0;
        polylineElevation_ = d.elevation;
        polyline3d_ = (d.flags & 8) != 0;
        polylineAttributes_ = attributes;
        vertices_.clear();
    }
    void addVertex(const DL_VertexData& d) override
    {
        if (inPolyline_) vertices_.push_back(d);
    }
    void endSequence() override { finishPolyline(); }

    void addSpline(const DL_SplineData& d) override
    {
        finishPolyline();
        inSpline_ = true;
        splineDegree_ = static_cast<int>(d.degree);
        splineAttributes_ = attributes;
        controls_.clear();
        knots_.clear();
    }
    void addControlPoint(const DL_ControlPointData& d) override { controls_.push_back(d); }
    void addKnot(const DL_KnotData& d) override { knots_.push_back(d.k); }

    void endEntity() override
    {
        finishPolyline();
        finishSpline();
    }

    void addInsert(const DL_InsertData&) override { skip("INSERT"); }
    void addText(const DL_TextData&) override { skip("TEXT"); }
    void addMText(const DL_MTextData&) override { skip("MTEXT"); }
    void addHatch(const DL_HatchData&) override { skip("HATCH"); }
    void addSolid(const DL_SolidData&) override { skip("SOLID"); }
    void add3dFace(const DL_3dFaceData&) override { skip("3DFACE"); }
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { skip("DIMENSION"); }

private:
    // The tolerance in the drawing's units, which the header, read before the entities, has set.
    double unitTolerance() const
    {
        const double unit = inchesPerUnit(insunits, measurement);
        return unit > 0 ? inchesTolerance_ / unit : inchesTolerance_;
    }

    void skip(const std::string& kind)
    {
        if (inBlock_) return;
        if (!skipped_.empty()) skipped_ += ", ";
        skipped_ += kind;
    }

    // The line color of the entity being read, or 0 when it is not drawn (a layer switched off).
    int lineColor(const DL_Attributes& a)
    {
        int color = a.getColor();
        if (color == 256) {
            const auto layer = layerColors_.find(a.getLayer());
            color = layer == layerColors_.end() ? 7 : layer->second;
            if (color < 0) return 0;  // the layer is off
        }
        if (color == 0) color = 7;  // BYBLOCK outside a block: the default color
        if (color < lowestLineColor || color > highestLineColor) {
            if (fault.empty()) fault = "entity on layer " + a.getLayer() + " has color " + std::to_string(color);
            return 0;
        }
        return color;
    }

    // Entities drawn in their own plane: only the XY plane seen from either side is followed.
    bool inPlane(const DL_Attributes&)
    {
        const DL_Extrusion* e = getExtrusion();
        const double* direction = e ? e->getDirection() : nullptr;
        if (!direction || (direction[0] == 0 && direction[1] == 0 && direction[2] != 0)) return true;
        if (fault.empty()) fault = "an entity outside the XY plane";
        return false;
    }
    bool mirrored()
    {
        const DL_Extrusion* e = getExtrusion();
        return e && e->getDirection() && e->getDirection()[2] < 0;
    }

    void add(Stroke s, bool planar = true)
    {
        if (inBlock_) return;
        s.color = lineColor(attributes);
        if (s.color == 0 || (planar && !inPlane(attributes))) return;
        drawing.strokes.push_back(std::move(s));
    }
    void addPoints(std::vector<Point3> points) { add(Stroke{std::move(points), 0}, false); }

    void addCircular(double cx, double cy, double cz, double radius, double start, double sweep)
    {
        // Seen from below, the entity's own X runs the other way.
        const double flip = mirrored() ? -1 : 1;
        Stroke s{{}, 0};
        s.points.push_back({flip * (cx + radius * std::cos(start)), cy + radius * std::sin(start), cz});
        flattenEllipticalArc({flip * cx, cy, cz}, Affine{flip * radius, 0, 0, radius, 0, 0}, start, sweep, cz, cz,
                             unitTolerance(), s.points);
        add(std::move(s), true);
    }

    void finishPolyline()
    {
        if (!inPolyline_) return;
        inPolyline_ = false;
        const DL_Attributes kept = attributes;
        attributes = polylineAttributes_;
        const double flip = !polyline3d_ && mirrored() ? -1 : 1;
        Stroke s{{}, 0};
        const std::size_t n = vertices_.size();
        const std::size_t spans = polylineClosed_ ? n : (n == 0 ? 0 : n - 1);
        const auto point = [&](const DL_VertexData& v) {
            return Point3{flip * v.x, v.y, polyline3d_ ? v.z : (v.z != 0 ? v.z : polylineElevation_)};
        };
        if (n > 0) s.points.push_back(point(vertices_[0]));
        for (std::size_t i = 0; i < spans; ++i) {
            const Point3 p = point(vertices_[i]);
            const Point3 q = point(vertices_[(i + 1) % n]);
            const double bulge = polyline3d_ ? 0 : flip * vertices_[i].bulge;
            const double chord = std::hypot(q.x - p.x, q.y - p.y);
            if (bulge == 0 || chord == 0) {
                s.points.push_back(q);
                continue;
            }
            // The bulge is the tangent of a quarter of the arc's angle, positive counterclockwise.
            const double sweep = 4 * std::atan(bulge);
            const double radius = chord / (2 * std::sin(std::fabs(sweep) / 2));
            const double toCentre = radius * std::cos(std::fabs(sweep) / 2);
            const double side = bulge > 0 ? 1 : -1;
            const Point3 centre{(p.x + q.x) / 2 - side * toCentre * (q.y - p.y) / chord,
                                (p.y + q.y) / 2 + side * toCentre * (q.x - p.x) / chord, p.z};
            const double start = std::atan2(p.y - centre.y, p.x - centre.x);
            flattenEllipticalArc(centre, Affine{radius, 0, 0, radius, 0, 0}, start, sweep, p.z, q.z, unitTolerance(),
                                 s.points);
            s.points.back() = q;
        }
        add(std::move(s), !polyline3d_);
        attributes = kept;
    }

    // A point of the (rational) B-spline at parameter t, by de Boor's recursion.
    Point3 splinePoint(double t) const
    {
        const int p = splineDegree_;
        const int n = static_cast<int>(controls_.size());
        int k = p;
        while (k + 1 < n && knots_[static_cast<std::size_t>(k + 1)] <= t) ++k;
        std::vector<std::array<double, 4>> d(static_cast<std::size_t>(p + 1));
        for (int j = 0; j <= p; ++j) {
            const DL_ControlPointData& c = controls_[static_cast<std::size_t>(j + k - p)];
            const double w = c.w > 0 ? c.w : 1;
            d[static_cast<std::size_t>(j)] = {c.x * w, c.y * w, c.z * w, w};
        }
        for (int r = 1; r <= p; ++r) {
            for (int j = p; j >= r; --j) {
                const double left = knots_[static_cast<std::size_t>(j + k - p)];
                const double right = knots_[static_cast<std::size_t>(j + 1 + k - r)];
                const double alpha = right > left ? (t - left) / (right - left) : 0;
                for (int i = 0; i < 4; ++i)
                    d[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
                        (1 - alpha) * d[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i)] +
                        alpha * d[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
            }
        }
        const auto& h = d[static_cast<std::size_t>(p)];
        return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
    }

    // Halves the parameter span until the curve's points at its quarters lie within the tolerance.
    void flattenSpan(double t0, const Point3& p0, double t1, const Point3& p1, int depth, std::vector<Point3>& out) const
    {
        bool flat = depth >= 3;  // eight chords a knot span at least, so that no bend hides between probes
        for (double f : {0.25, 0.5, 0.75}) {
            if (!flat) break;
            const Point3 q = splinePoint(t0 + f * (t1 - t0));
            const Point3 chord{p0.x + f * (p1.x - p0.x), p0.y + f * (p1.y - p0.y), 0};
            if (std::hypot(q.x - chord.x, q.y - chord.y) > unitTolerance() / 2) flat = false;
        }
        if (flat || depth >= 20) {
            out.push_back(p1);
            return;
        }
        const double tm = (t0 + t1) / 2;
        const Point3 pm = splinePoint(tm);
        flattenSpan(t0, p0, tm, pm, depth + 1, out);
        flattenSpan(tm, pm, t1, p1, depth + 1, out);
    }

    void finishSpline()
    {
        if (!inSpline_) return;
        inSpline_ = false;
        const std::size_t n = controls_.size();
        const int p = splineDegree_;
        if (p < 1 || n < static_cast<std::size_t>(p + 1) || knots_.size() != n + static_cast<std::size_t>(p) + 1) {
            if (fault.empty()) fault = "a SPLINE whose knots do not match its control points";
            return;
        }
        Stroke s{{}, 0};
        const double first = knots_[static_cast<std::size_t>(p)], last = knots_[n];
        s.points.push_back(splinePoint(first));
        for (std::size_t k = static_cast<std::size_t>(p); k < n; ++k) {
            const double t0 = knots_[k], t1 = knots_[k + 1];
            if (t1 <= t0) continue;
            const Point3 end = t1 >= last ? splinePoint(last - 1e-12 * (last - first)) : splinePoint(t1);
            flattenSpan(t0, s.points.back(), t1, end, 0, s.points);
        }
        const DL_Attributes kept = attributes;
        attributes = splineAttributes_;
        add(std::move(s), false);
        attributes = kept;
    }

    double inchesTolerance_;
    std::string& skipped_;
    std::map<std::string, int> layerColors_;
    bool inBlock_ = false;
    bool inPolyline_ = false, polylineClosed_ = false, polyline3d_ = false;
    double polylineElevation_ = 0;
    DL_Attributes polylineAttributes_;
    std::vector<DL_VertexData> vertices_;
    bool inSpline_ = false;
    int splineDegree_ = 0;
    DL_Attributes splineAttributes_;
    std::vector<DL_ControlPointData> controls_;
    std::vector<double> knots_;
};

// A DXF file is pairs of lines: a group code, then its value; it ends with the group 0 EOF. The
// library reads leniently, so the structure is checked here, to name the line where it breaks.
bool checkGroups(std::istream& in, std::string& reason, std::size_t& lineNumber)
{
    std::string code, value;
    lineNumber = 0;
    while (std::getline(in, code)) {
        ++lineNumber;
        while (!code.empty() && (code.back() == '\r' || code.back() == ' ')) code.pop_back();
        std::size_t start = code.find_first_not_of(' ');
        char* end = nullptr;
        const std::string digits = start == std::string::npos ? "" : code.substr(start);
        std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0') {
            reason = "a group code that is not a whole number";
            return false;
        }
        if (!std::getline(in, value)) {
            reason = "the file ends after a group code";
            return false;
        }
        ++lineNumber;
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        if (std::strtol(digits.c_str(), nullptr, 10) == 0 && value == "EOF") return true;
    }
    reason = "the file ends without its EOF group";
    return false;
}

}  // namespace

bool readDxfFile(const std::string& path, double tolerance, Drawing& drawing, std::string& skipped,
                 std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    std::string reason;
    std::size_t lineNumber = 0;
    if (!checkGroups(in, reason, lineNumber)) {
        error = path + ": line " + std::to_string(lineNumber) + ": " + reason;
        return false;
    }
    // Read first in the drawing's units, whose header may come anywhere before the entities.
    DxfCollector collector(tolerance, skipped);
    DL_Dxf dxf;
    if (!dxf.in(path, &collector)) {
        error = path + ": cannot be read as DXF";
        return false;
    }
    if (!collector.fault.empty()) {
        error = path + ": " + collector.fault;
        return false;
    }
    const double unit = inchesPerUnit(collector.insunits, collector.measurement);
    if (unit == 0) {
        error = path + ": $INSUNITS " + std::to_string(collector.insunits) + " is a unit this reader does not know";
        return false;
    }
    for (Stroke& s : collector.drawing.strokes) {
        for (Point3& p : s.points) p = {p.x * unit, p.y * unit, p.z * unit};
        drawing.strokes.push_back(std::move(s));
    }
    return true;
}

}  // namespace converter
