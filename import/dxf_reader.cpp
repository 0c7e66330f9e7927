/*
 * Reads a DXF file into strokes in inches. The file is gone through three times: checkGroups tests
 * its structure, InsertSurvey learns how much the blocks are enlarged, and DxfCollector flattens
 * the entities in drawing units, finer inside enlarged blocks. The library drives both adapters
 * through callbacks, with the current entity's layer and color in the inherited attributes. Blocks
 * are kept aside with their inserts and copied into the drawing by expandInserts once reading is
 * over. The first fault or an exhausted chord budget stops the work and refuses the file.
 */
#include "import/dxf_reader.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <set>

#include "import/curve_flattening.h"
#include "import/hershey_text.h"

namespace converter {

namespace {

constexpr double degrees = std::numbers::pi / 180;
// 0 lies below the lowest line color, so it cannot be mistaken for a resolved one.
constexpr int byBlock = 0;         // a color taken from the insert that places the block
constexpr int deepestNesting = 32;  // blocks in blocks, so that one that inserts itself ends

// The drawing's unit in inches from $INSUNITS, or 0 for one this reader does not know.
double inchesPerInsunit(int insunits)
{
    // A drawing in code 4, millimetres, that is 25.4 units wide comes out 1 inch wide.
    switch (insunits) {
    case 1: return 1.0;
    case 2: return 12.0;
    case 4: return 1 / 25.4;
    case 5: return 1 / 2.54;
    case 6: return 1000 / 25.4;
    case 8: return 1e-6;
    case 9: return 1e-3;
    case 10: return 36.0;
    case 14: return 10 / 25.4;
    default: return 0;
    }
}

// The largest factor by which the inserts of a block enlarge it, over all the ways it is placed:
// its curves are flattened finer by that factor, so that they keep the tolerance when enlarged.
class InsertSurvey : public DL_CreationAdapter {
public:
    // An empty parent name stands for an insert outside any block.
    std::map<std::string, std::vector<std::pair<std::string, double>>> placedIn;  // block: (parent, scale)

    void addBlock(const DL_BlockData& d) override { block_ = d.name; }
    void endBlock() override { block_.clear(); }
    void addInsert(const DL_InsertData& d) override
    {
        // Z is left out because the tolerance is measured in X and Y. A zero or non-finite scale
        // counts as 1, so the block still has a usable tolerance.
        const double scale = std::max(std::fabs(d.sx), std::fabs(d.sy));
        placedIn[d.name].emplace_back(block_, std::isfinite(scale) && scale > 0 ? scale : 1);
    }

    std::map<std::string, double> enlargement() const
    {
        // Scales multiply along the nesting: if A is placed at scale 2 and B inside A at scale 3,
        // A gets 2 and B gets 6. With several placements the largest product stays. A block that
        // is not reached from outside the blocks gets no entry, and the collector then does not
        // read its entities.
        std::map<std::string, double> largest;
        // Relaxed once for every level of nesting a drawing may have.
        for (int round = 0; round < deepestNesting; ++round) {
            bool changed = false;
            for (const auto& [name, places] : placedIn)
                for (const auto& [parent, scale] : places) {
                    double parentScale = 1;
                    if (!parent.empty()) {
                        const auto p = largest.find(parent);
                        // The parent's own factor is not known yet, or it is not placed at all; a
                        // later round tries again.
                        if (p == largest.end()) continue;
                        parentScale = p->second;
                    }
                    // The cap keeps a block that inserts itself enlarged from growing without
                    // limit over the rounds.
                    const double s = std::min(1e12, scale * parentScale);
                    // A new entry starts at 0, so the first factor found replaces it.
                    double& kept = largest[name];
                    if (s > kept) {
                        kept = s;
                        changed = true;
                    }
                }
            if (!changed) break;
        }
        return largest;
    }

private:
    std::string block_;
};

struct Insert {
    DL_InsertData data;
    int color;          // resolved, or byBlock
    std::string layer;
};

// Filled while the file is read and only read from during expansion, so one block can serve many
// inserts.
struct Block {
    Point3 base;
    Drawing drawing;  // in the block's own units, colors resolved or byBlock
    std::vector<Insert> inserts;
};

// Collects entities as the library reports them. Simple ones become strokes at once; polylines and
// splines arrive in parts and are gathered until their end. Strokes pass through add(), which
// applies the layer choice, the color and the checks. The order is to read the whole file, then
// call expandInserts(), then look at fault and chordsExceeded() before using the drawing.
class DxfCollector : public DL_CreationAdapter {
public:
    DxfCollector(const ReadOptions& options, const std::string& font, std::map<std::string, double> enlargement,
                 KindCounts& skipped)
        : options_(options), font_(font), enlargement_(std::move(enlargement)), skipped_(skipped),
          budget_{options.chordLimit}
    {
    }

    Drawing drawing;  // in drawing units until scaled
    std::string fault;
    // -1 means that the header has not given the variable.
    int insunits = -1;
    int measurement = -1;
    std::size_t missingLetters = 0;

    // Inches in a drawing unit, with the rule for a file that does not say: millimetres.
    double unit() const
    {
        // $INSUNITS goes before $MEASUREMENT, and the user's choice counts only when neither
        // decides. An $INSUNITS of 0 is treated as not stated.
        const double stated = inchesPerInsunit(insunits);
        if (stated > 0) return stated;
        if (measurement == 0) return 1.0;
        if (measurement == 1) return 1 / 25.4;
        return inchesPerUnit(options_.units, 1 / 25.4);
    }
    bool unitsStated() const { return inchesPerInsunit(insunits) > 0 || measurement == 0 || measurement == 1; }
    bool chordsExceeded() const { return budget_.exceeded; }

    void setVariableInt(const std::string& key, int value, int) override
    {
        if (key == "$INSUNITS") insunits = value;
        if (key == "$MEASUREMENT") measurement = value;
    }
    void addLayer(const DL_LayerData& data) override
    {
        const int color = attributes.getColor();
        // Off (a negative color or the flag) or frozen: not drawn.
        const bool hidden = data.off || color < 0 || (data.flags & 1) != 0;
        // Hidden layers are stored as -1, which entityColor passes on as "not drawn".
        layerColors_[data.name] = hidden ? -1 : std::abs(color);
    }
    void addBlock(const DL_BlockData& data) override
    {
        inBlock_ = true;
        blockName_ = data.name;
        const auto scale = enlargement_.find(data.name);
        // The factor decides both whether the block's entities are read and how finely its curves
        // are flattened, so it must be set before the first entity of the block arrives.
        blockScale_ = scale == enlargement_.end() ? 0 : scale->second;  // 0: never inserted, not read
        blocks_[data.name].base = {data.bpx, data.bpy, data.bpz};
    }
    // blockScale_ keeps its old value, which is harmless because it is consulted only while
    // inBlock_ is set.
    void endBlock() override { inBlock_ = false; }

    // A single point makes a stroke of one point, which is a dot.
    void addPoint(const DL_PointData& d) override { addPoints({{d.x, d.y, d.z}}); }
    void addLine(const DL_LineData& d) override { addPoints({{d.x1, d.y1, d.z1}, {d.x2, d.y2, d.z2}}); }

    // The angles come in degrees here, unlike those of an ellipse. An arc from 350 to 10 degrees
    // gets a sweep of -340 + 360 = 20 degrees.
    void addArc(const DL_ArcData& d) override
    {
        addCircular(d.cx, d.cy, d.cz, d.radius, d.angle1 * degrees,
                    counterclockwiseSweep(d.angle1 * degrees, d.angle2 * degrees));
    }
    void addCircle(const DL_CircleData& d) override { addCircular(d.cx, d.cy, d.cz, d.radius, 0, 2 * std::numbers::pi); }

    void addEllipse(const DL_EllipseData& d) override
    {
        if (!reading()) return;
        const double sweep = counterclockwiseSweep(d.angle1, d.angle2);
        // The minor axis is the major one turned a quarter counterclockwise and shortened by the
        // ratio: (2, 0) with ratio 0.5 gives (0, 1).
        const Affine axes{d.mx, d.my, -d.my * d.ratio, d.mx * d.ratio, 0, 0};
        Stroke s{{}, 0};
        const double u = std::cos(d.angle1), v = std::sin(d.angle1);
        // The start point is added here because flattenEllipticalArc appends only the points after
        // it.
        s.points.push_back({d.cx + axes.a * u + axes.c * v, d.cy + axes.b * u + axes.d * v, d.cz});
        flattenEllipticalArc({d.cx, d.cy, d.cz}, axes, d.angle1, sweep, d.cz, d.cz, unitTolerance(), budget_, s.points);
        add(std::move(s), false);
    }

    void addPolyline(const DL_PolylineData& d) override
    {
        // A polyline still open is drawn first, since its vertices are about to be cleared.
        finishPolyline();
        inPolyline_ = true;
        polylineClosed_ = (d.flags & 1) != 0;
        polylineElevation_ = d.elevation;
        polyline3d_ = (d.flags & 8) != 0;
        // The stroke is added only after the vertices have come, when attributes may already
        // describe another entity, so the polyline's own are kept.
        polylineAttributes_ = attributes;
        vertices_.clear();
    }
    void addVertex(const DL_VertexData& d) override
    {
        // Vertices of a polyline that will not be drawn are dropped here, so they take no memory.
        if (inPolyline_ && reading()) vertices_.push_back(d);
    }
    void endSequence() override { finishPolyline(); }

    void addSpline(const DL_SplineData& d) override
    {
        finishPolyline();
        inSpline_ = true;
        splineDegree_ = static_cast<int>(d.degree);
        // Kept for the same reason as a polyline's: control points and knots follow, and the curve
        // is drawn at the entity's end.
        splineAttributes_ = attributes;
        controls_.clear();
        knots_.clear();
    }
    void addControlPoint(const DL_ControlPointData& d) override
    {
        if (reading()) controls_.push_back(d);
    }
    void addKnot(const DL_KnotData& d) override
    {
        if (reading()) knots_.push_back(d.k);
    }

    void endEntity() override
    {
        // Both calls return at once when nothing of their kind is open, so this may run after any
        // entity.
        finishPolyline();
        finishSpline();
    }

    void addInsert(const DL_InsertData& d) override
    {
        if (!reading() || !onChosenLayer()) return;
        // Resolved now, while attributes still belong to the insert; at expansion they no longer
        // do.
        const int color = entityColor(attributes);
        if (color < 0) return;
        Insert insert{d, color, attributes.getLayer()};
        // An insert inside a block is kept with that block and repeated wherever the block is
        // placed.
        if (inBlock_) blocks_[blockName_].inserts.push_back(std::move(insert));
        else modelInserts_.push_back(std::move(insert));
    }

    void addText(const DL_TextData& d) override
    {
        if (!reading()) return;
        TextPlacement p;
        p.font = font_;
        p.height = d.height;
        p.angle = d.angle;
        // The width is needed before placing, because centred and right-aligned texts are shifted
        // back by it.
        const double width = textWidth(d.text, p);
        // Left on the base line, unless a justification puts the alignment point elsewhere.
        double dx = 0, dy = 0, x = d.ipx, y = d.ipy;
        // The aligned and fitted kinds, 3 and 5, are not in this list, so without a vertical
        // justification they start at the insertion point like left-aligned text.
        if (d.hJustification == 1 || d.hJustification == 2 || d.hJustification == 4 || d.vJustification != 0) {
            x = d.apx;
            y = d.apy;
            // dx and dy are measured along the text's own directions and turned later by
            // placeText. A right-aligned text 3 units wide gets dx = -3.
            if (d.hJustification == 1 || d.hJustification == 4) dx = -width / 2;
            if (d.hJustification == 2) dx = -width;
            if (d.vJustification == 2 || d.hJustification == 4) dy = -d.height / 2;
            if (d.vJustification == 3) dy = -d.height;
        }
        placeText(d.text, p, x, y, dx, dy);
    }
    // A long text comes in pieces ahead of the MTEXT itself, so they are gathered until addMText
    // takes them.
    void addMTextChunk(const std::string& text) override { mtextChunks_ += text; }
    void addMText(const DL_MTextData& d) override
    {
        const std::string whole = mtextChunks_ + d.text;
        // Cleared before the test below, or the pieces of a text that is not drawn would run into
        // the next one.
        mtextChunks_.clear();
        if (!reading()) return;
        TextPlacement p;
        p.font = font_;
        p.height = d.height;
        // A direction vector, when given, takes precedence over the angle.
        p.angle = d.dirx != 0 || d.diry != 0 ? std::atan2(d.diry, d.dirx) : d.angle;
        const std::vector<std::string> lines = mtextLines(whole);
        const double spacing = d.height * 5 / 3 * (d.lineSpacingFactor > 0 ? d.lineSpacingFactor : 1);
        // From the top of the first line to the base line of the last. At height 3 the lines are 5
        // apart, so three lines make 2 * 5 + 3 = 13. mtextLines returns at least one line, so the
        // subtraction cannot wrap.
        const double block = spacing * static_cast<double>(lines.size() - 1) + d.height;
        // Attachment 1 to 9: top, middle, bottom rows of left, centre, right.
        const int attach = d.attachmentPoint >= 1 && d.attachmentPoint <= 9 ? d.attachmentPoint : 1;
        // Attachment 6 gives column 2 and row 1: right, middle.
        const int column = (attach - 1) % 3, row = (attach - 1) / 3;
        // How far the top of the text lies above the insertion point.
        const double top = row == 0 ? 0 : row == 1 ? block / 2 : block;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double width = textWidth(lines[i], p);
            const double dx = column == 0 ? 0 : column == 1 ? -width / 2 : -width;
            // Base lines are counted down from the top: with top 0, height 3 and spacing 5 they
            // lie at -3, -8 and -13.
            placeText(lines[i], p, d.ipx, d.ipy, dx, top - d.height - spacing * static_cast<double>(i));
        }
    }

    // Kinds that are not drawn are counted by name for the warning; the various dimensions share
    // one name.
    void addHatch(const DL_HatchData&) override { skip("HATCH"); }
    void addSolid(const DL_SolidData&) override { skip("SOLID"); }
    void addTrace(const DL_TraceData&) override { skip("TRACE"); }
    void add3dFace(const DL_3dFaceData&) override { skip("3DFACE"); }
    void addImage(const DL_ImageData&) override { skip("IMAGE"); }
    void addXLine(const DL_XLineData&) override { skip("XLINE"); }
    void addRay(const DL_RayData&) override { skip("RAY"); }
    void addLeader(const DL_LeaderData&) override { skip("LEADER"); }
    void addAttribute(const DL_AttributeData&) override { skip("ATTRIB"); }
    void addArcAlignedText(const DL_ArcAlignedTextData&) override { skip("ARCALIGNEDTEXT"); }
    void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { skip("DIMENSION"); }
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { skip("DIMENSION"); }
    void addDimRadial(const DL_DimensionData&, const DL_DimRadialData&) override { skip("DIMENSION"); }
    void addDimDiametric(const DL_DimensionData&, const DL_DimDiametricData&) override { skip("DIMENSION"); }
    void addDimAngular(const DL_DimensionData&, const DL_DimAngular2LData&) override { skip("DIMENSION"); }
    void addDimAngular3P(const DL_DimensionData&, const DL_DimAngular3PData&) override { skip("DIMENSION"); }
    void addDimOrdinate(const DL_DimensionData&, const DL_DimOrdinateData&) override { skip("DIMENSION"); }

    // Places every insert of the model space, blocks within blocks, into the drawing.
    void expandInserts()
    {
        // Runs after the whole file is read, so an insert finds its block wherever the file
        // defines it.
        for (const Insert& insert : modelInserts_) {
            // The outermost placement changes nothing: identity in X and Y, scale 1 and shift 0 in
            // Z.
            expand(insert, Affine{}, 1, 0, insert.color, 0);
            if (!fault.empty() || budget_.exceeded) return;
        }
    }

private:
    // True while the entity being read is to be drawn: in the model space, or in a block that is
    // inserted somewhere.
    bool reading() const
    {
        // After a fault or an exhausted budget the drawing is refused anyway, so the rest of the
        // file is passed over without work.
        if (!fault.empty() || budget_.exceeded) return false;
        return inBlock_ ? blockScale_ > 0 : !attributes.isInPaperSpace();
    }

    bool onChosenLayer() const
    {
        // Inside a block the entity's own layer is not asked; the layer of the insert outside the
        // blocks decides for all it places.
        if (options_.layers.empty() || inBlock_) return true;
        for (const std::string& layer : options_.layers)
            if (layer == attributes.getLayer()) return true;
        return false;
    }

    // The tolerance in the drawing's units, which the header, read before the entities, has set;
    // finer in a block by the most its inserts enlarge it.
    double unitTolerance() const
    {
        // 0.001 inch in a millimetre drawing is 0.0254 units, and 0.0127 in a block enlarged
        // twice. Callers must have passed reading() first, which keeps out blocks whose scale is
        // 0.
        return options_.tolerance / unit() / (inBlock_ ? blockScale_ : 1);
    }

    void skip(const std::string& kind)
    {
        // Entities inside a block are not counted, since the block may be placed many times or not
        // at all.
        if (!inBlock_) skipped_.add(kind);
    }

    // The entity's color: resolved, byBlock in a block, or -1 when it is not drawn (its layer is
    // off or frozen).
    int entityColor(const DL_Attributes& a)
    {
        int color = a.getColor();
        // 256 is BYLAYER in DXF: the color comes from the layer table.
        if (color == 256) {
            if (inBlock_ && a.getLayer() == "0") return byBlock;  // layer 0 in a block takes the insert's
            const auto layer = layerColors_.find(a.getLayer());
            // A layer missing from the table gives 7, the same default as below.
            color = layer == layerColors_.end() ? 7 : layer->second;
            if (color < 0) return -1;
        }
        if (color == 0) return inBlock_ ? byBlock : 7;  // BYBLOCK outside a block: the default color
        if (color < lowestLineColor || color > highestLineColor) {
            // Only the first fault is kept, so the message names what went wrong first.
            if (fault.empty()) fault = "entity on layer " + a.getLayer() + " has color " + std::to_string(color);
            return -1;
        }
        return color;
    }

    // Entities drawn in their own plane: only the XY plane seen from either side is followed.
    bool inPlane()
    {
        // An entity without an extrusion direction lies in the XY plane. The length of the vector
        // does not matter, only that X and Y are 0 and Z is not.
        const DL_Extrusion* e = getExtrusion();
        const double* direction = e ? e->getDirection() : nullptr;
        if (!direction || (direction[0] == 0 && direction[1] == 0 && direction[2] != 0)) return true;
        if (fault.empty()) fault = "an entity outside the XY plane";
        return false;
    }
    bool mirrored()
    {
        // A direction pointing down Z means the entity is seen from below, so its X must be turned
        // round.
        const DL_Extrusion* e = getExtrusion();
        return e && e->getDirection() && e->getDirection()[2] < 0;
    }

    // The common gate for finished strokes, which go to the open block or to the drawing. Layer
    // and color are taken from attributes, so a caller with a delayed entity must put that
    // entity's attributes back first. Pass planar as true when the coordinates belong to the
    // entity's own plane, which must then be parallel to XY.
    void add(Stroke s, bool planar = true)
    {
        if (!reading() || !onChosenLayer()) return;
        for (const Point3& p : s.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                // One infinite or undefined coordinate refuses the whole drawing instead of
                // leaving out the entity.
                if (fault.empty()) fault = "an entity on layer " + attributes.getLayer() + " lies beyond any drawing";
                return;
            }
        s.color = entityColor(attributes);
        if (s.color < 0 || (planar && !inPlane())) return;
        if (inBlock_) blocks_[blockName_].drawing.strokes.push_back(std::move(s));
        else drawing.strokes.push_back(std::move(s));
    }
    // Points and lines carry world coordinates, so their extrusion is not checked. The color 0 is
    // replaced in add().
    void addPoints(std::vector<Point3> points) { add(Stroke{std::move(points), 0}, false); }

    void addCircular(double cx, double cy, double cz, double radius, double start, double sweep)
    {
        if (!reading()) return;
        // Seen from below, the entity's own X runs the other way.
        const double flip = mirrored() ? -1 : 1;
        Stroke s{{}, 0};
        // With centre x 5, radius 2 and start 0, the first point is at x = 7, or at -7 when
        // mirrored.
        s.points.push_back({flip * (cx + radius * std::cos(start)), cy + radius * std::sin(start), cz});
        // Mirroring the X axis in the map also reverses the direction of travel, so the sweep
        // keeps its sign.
        flattenEllipticalArc({flip * cx, cy, cz}, Affine{flip * radius, 0, 0, radius, 0, 0}, start, sweep, cz, cz,
                             unitTolerance(), budget_, s.points);
        add(std::move(s), true);
    }

    void placeText(const std::string& text, TextPlacement p, double x, double y, double dx, double dy)
    {
        if (!onChosenLayer()) return;
        // Written so that an undefined height fails too. Such a text is counted as not drawn and
        // does not refuse the file.
        if (!(std::isfinite(p.height) && p.height > 0 && std::isfinite(p.angle))) {
            skip("TEXT of no size");
            return;
        }
        const double c = std::cos(p.angle), s = std::sin(p.angle);
        // Turns the offset with the text about its anchor: at 90 degrees an offset of dx = -3
        // moves the start 3 units down, not left.
        p.x = x + dx * c - dy * s;
        p.y = y + dx * s + dy * c;
        Drawing textStrokes;
        std::string error;
        // The qualified name is needed, because the member addText would hide the free function.
        if (!converter::addText(text, p, textStrokes, error, &missingLetters)) {
            if (fault.empty()) fault = error;
            return;
        }
        // The strokes go through add() one by one, so a text gets its entity's color and goes into
        // the open block like other entities.
        for (Stroke& stroke : textStrokes.strokes) add(std::move(stroke), false);
    }

    // The lines of an MTEXT's text without its formatting codes.
    static std::vector<std::string> mtextLines(const std::string& text)
    {
        // Starting with one empty line keeps lines.back() valid and the result non-empty, which
        // addMText relies on.
        std::vector<std::string> lines(1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Braces only group formatting; escaped ones are kept further down.
            if (c == '{' || c == '}') continue;
            // A backslash at the very end has no code after it and is kept as a letter.
            if (c != '\\' || i + 1 >= text.size()) {
                lines.back() += c;
                continue;
            }
            const char code = text[++i];
            // Capital P breaks the line, while small p is a code with a value and is dropped
            // below.
            if (code == 'P') lines.emplace_back();
            else if (code == '~') lines.back() += ' ';
            else if (code == '\\' || code == '{' || code == '}') lines.back() += code;
            else if (code == 'S') {  // a stacked fraction: 1^2 or 1/2, shown as 1/2
                const std::size_t end = text.find(';', i);
                std::string stacked = text.substr(i + 1, (end == std::string::npos ? text.size() : end) - i - 1);
                for (char& s : stacked)
                    if (s == '^' || s == '#') s = '/';
                lines.back() += stacked;
                // i stops on the semicolon and the loop steps over it. Without a semicolon the
                // rest of the text belongs to the fraction.
                i = end == std::string::npos ? text.size() : end;
            } else if (std::string("fFHhCcTtQqWwAapc").find(code) != std::string::npos) {
                const std::size_t end = text.find(';', i);  // a code with a value up to ";"
                // In \H2.5;A the height code disappears as a whole and only A remains.
                i = end == std::string::npos ? text.size() : end;
            }
            // Other codes (\L, \O, \K underline, overline, strike) switch a style only.
        }
        return lines;
    }

    void finishPolyline()
    {
        if (!inPolyline_) return;
        // Cleared first, so the calls from endSequence, endEntity and the next polyline draw it
        // once.
        inPolyline_ = false;
        const DL_Attributes kept = attributes;
        // add(), mirrored() and the layer tests all look at attributes, so the polyline's own
        // stand in until its stroke is added.
        attributes = polylineAttributes_;
        // The vertices of a 3D polyline are world coordinates and are not mirrored.
        const double flip = !polyline3d_ && mirrored() ? -1 : 1;
        Stroke s{{}, 0};
        const std::size_t n = vertices_.size();
        // A closed polyline of 4 vertices has 4 spans, the last back to the first; an open one has
        // 3. The test for 0 keeps n - 1 from wrapping.
        const std::size_t spans = polylineClosed_ ? n : (n == 0 ? 0 : n - 1);
        const auto point = [&](const DL_VertexData& v) {
            // In a flat polyline a vertex without a Z of its own takes the polyline's elevation.
            return Point3{flip * v.x, v.y, polyline3d_ ? v.z : (v.z != 0 ? v.z : polylineElevation_)};
        };
        if (n > 0) s.points.push_back(point(vertices_[0]));
        for (std::size_t i = 0; i < spans && !budget_.exceeded; ++i) {
            const Point3 p = point(vertices_[i]);
            const Point3 q = point(vertices_[(i + 1) % n]);
            // The bulge belongs to the span that starts at this vertex. Mirroring reverses its
            // turn, so it changes sign with X.
            const double bulge = polyline3d_ ? 0 : flip * vertices_[i].bulge;
            const double chord = std::hypot(q.x - p.x, q.y - p.y);
            // Equal ends must be caught here, since the centre is found by dividing by the chord.
            if (bulge == 0 || chord == 0 || !std::isfinite(bulge)) {
                s.points.push_back(q);
                continue;
            }
            // The bulge is the tangent of a quarter of the arc's angle, positive counterclockwise.
            const double sweep = 4 * std::atan(bulge);
            // From (0, 0) to (2, 0) with bulge 1 the sweep is 4 * atan(1) = pi, so the radius is 2
            // / 2 = 1, toCentre is 0 and the centre is (1, 0): a half circle running below the
            // chord.
            const double radius = chord / (2 * std::sin(std::fabs(sweep) / 2));
            // Negative when the arc is more than a half circle, which puts the centre on the other
            // side of the chord.
            const double toCentre = radius * std::cos(std::fabs(sweep) / 2);
            // A counterclockwise arc has its centre to the left of the chord, seen from p to q, as
            // long as toCentre is positive.
            const double side = bulge > 0 ? 1 : -1;
            const Point3 centre{(p.x + q.x) / 2 - side * toCentre * (q.y - p.y) / chord,
                                (p.y + q.y) / 2 + side * toCentre * (q.x - p.x) / chord, p.z};
            const double start = std::atan2(p.y - centre.y, p.x - centre.x);
            flattenEllipticalArc(centre, Affine{radius, 0, 0, radius, 0, 0}, start, sweep, p.z, q.z, unitTolerance(),
                                 budget_, s.points);
            // The computed end is replaced by the vertex itself, so rounding opens no gap before
            // the next span.
            s.points.back() = q;
        }
        add(std::move(s), !polyline3d_);
        // The callback that ended the polyline may still need the attributes it came with.
        attributes = kept;
    }

    // A point of the (rational) B-spline at parameter t, by de Boor's recursion.
    Point3 splinePoint(double t) const
    {
        const int p = splineDegree_;
        const int n = static_cast<int>(controls_.size());
        // Finds the knot span that holds t, stopping at the last one with control points. Degree
        // and counts must have passed the test in finishSpline, or the indexes run out of range.
        int k = p;
        while (k + 1 < n && knots_[static_cast<std::size_t>(k + 1)] <= t) ++k;
        std::vector<std::array<double, 4>> d(static_cast<std::size_t>(p + 1));
        for (int j = 0; j <= p; ++j) {
            const DL_ControlPointData& c = controls_[static_cast<std::size_t>(j + k - p)];
            const double w = c.w > 0 ? c.w : 1;
            // Coordinates are carried multiplied by their weight, and the division at the end
            // makes the curve rational. A weight that is not positive counts as 1.
            d[static_cast<std::size_t>(j)] = {c.x * w, c.y * w, c.z * w, w};
        }
        for (int r = 1; r <= p; ++r) {
            // j runs downwards because d[j - 1] must still hold the value of the round before.
            for (int j = p; j >= r; --j) {
                const double left = knots_[static_cast<std::size_t>(j + k - p)];
                const double right = knots_[static_cast<std::size_t>(j + 1 + k - r)];
                // Repeated knots give a span of no width, where 0 replaces a division by zero. For
                // degree 1 with controls 0 and 10, knots 0 0 1 1 and t = 0.25, alpha is 0.25 and
                // the result 2.5.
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
    void flattenSpan(double t0, const Point3& p0, double t1, const Point3& p1, int depth, std::vector<Point3>& out)
    {
        bool flat = depth >= 3;  // eight chords a knot span at least, so that no bend hides between probes
        for (double f : {0.25, 0.5, 0.75}) {
            if (!flat) break;
            // The curve is compared with the chord's point at the same fraction, in X and Y. That
            // distance is at least the distance to the chord itself, so the test errs towards more
            // chords.
            const Point3 q = splinePoint(t0 + f * (t1 - t0));
            const Point3 chord{p0.x + f * (p1.x - p0.x), p0.y + f * (p1.y - p0.y), 0};
            if (std::hypot(q.x - chord.x, q.y - chord.y) > unitTolerance() / 2) flat = false;
        }
        // Depth 20 bounds the halving where the tolerance cannot be reached, and an exhausted
        // budget ends it early.
        if (flat || depth >= 20 || budget_.exceeded) {
            // Only the end is appended; the start is already the last point of out.
            if (takeChords(budget_, 1)) out.push_back(p1);
            return;
        }
        const double tm = (t0 + t1) / 2;
        const Point3 pm = splinePoint(tm);
        // The first half goes first, so the points come out in the order of the curve.
        flattenSpan(t0, p0, tm, pm, depth + 1, out);
        flattenSpan(tm, pm, t1, p1, depth + 1, out);
    }

    void finishSpline()
    {
        if (!inSpline_) return;
        inSpline_ = false;
        const std::size_t n = controls_.size();
        const int p = splineDegree_;
        if (!reading()) return;
        // A curve of degree p with n control points needs n + p + 1 knots: a cubic with 4 points
        // has 8. splinePoint indexes both lists on the strength of this test.
        if (p < 1 || p > 25 || n < static_cast<std::size_t>(p + 1) ||
            knots_.size() != n + static_cast<std::size_t>(p) + 1) {
            if (fault.empty()) fault = "a SPLINE whose knots do not match its control points";
            return;
        }
        for (const double knot : knots_)
            if (!std::isfinite(knot)) {
                if (fault.empty()) fault = "a SPLINE with a knot that is no number";
                return;
            }
        Stroke s{{}, 0};
        // The curve is defined from knot p to knot n; the knots outside only shape its ends.
        const double first = knots_[static_cast<std::size_t>(p)], last = knots_[n];
        s.points.push_back(splinePoint(first));
        for (std::size_t k = static_cast<std::size_t>(p); k < n && !budget_.exceeded; ++k) {
            const double t0 = knots_[k], t1 = knots_[k + 1];
            // Repeated knots make spans without length, which draw nothing.
            if (!(t1 > t0)) continue;
            // The end is evaluated just short of the last knot. If the knots before it repeat its
            // value, the exact value would select a span of no width.
            const Point3 end = t1 >= last ? splinePoint(last - 1e-12 * (last - first)) : splinePoint(t1);
            flattenSpan(t0, s.points.back(), t1, end, 0, s.points);
        }
        const DL_Attributes kept = attributes;
        // add() reads layer and color from attributes, so the spline's own are put in for the call
        // and the current ones restored after it.
        attributes = splineAttributes_;
        add(std::move(s), false);
        attributes = kept;
    }

    // Draws the block of the insert with every cell of its array, within the placement outer.
    void expand(const Insert& insert, const Affine& outer, double zScale, double zShift, int color, int depth)
    {
        // A block that inserts itself, directly or through others, would recurse without end; here
        // it becomes a fault after 32 levels.
        if (depth >= deepestNesting) {
            if (fault.empty()) fault = "blocks nested deeper than " + std::to_string(deepestNesting) +
                                       " (block " + insert.data.name + " inserts itself?)";
            return;
        }
        const auto found = blocks_.find(insert.data.name);
        if (found == blocks_.end()) {
            // Counted directly, not through skip(), and only warned about: the rest of the drawing
            // is still used.
            skipped_.add("INSERT of a missing block");
            return;
        }
        const Block& block = found->second;
        const DL_InsertData& d = insert.data;
        // The color for this block's BYBLOCK strokes. An insert that is itself BYBLOCK hands on
        // the color it was given from outside.
        const int own = insert.color == byBlock ? color : insert.color;
        const double c = std::cos(d.angle * degrees), s = std::sin(d.angle * degrees);
        // An insert without an array may give 0 columns and rows, yet it must be drawn once.
        const int columns = std::max(1, d.cols), rows = std::max(1, d.rows);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                // Scaled about the block's base point, moved to its cell, turned, then placed.
                const double cellX = column * d.colSp, cellY = row * d.rowSp;
                // Subtracting the scaled base point puts it on the insertion point: base x 1 at
                // scale 2 gives 2 * 1 - 2 * 1 = 0, then the insertion shift. The cell's offset is
                // not scaled, but it is turned with the insert by the next map.
                const Affine scaled{d.sx, 0, 0, d.sy, cellX - d.sx * block.base.x, cellY - d.sy * block.base.y};
                const Affine placed = multiply(outer, multiply(Affine{c, s, -s, c, d.ipx, d.ipy}, scaled));
                // The plane maps know nothing of Z, so its scale and shift are carried beside
                // them. With scale 2, insertion height 5 and base height 1 the shift is 3, and a
                // point at height 1 lands at 3 + 2 * 1 = 5.
                const double zs = zScale * d.sz, zt = zShift + zScale * (d.ipz - d.sz * block.base.z);
                for (const Stroke& stroke : block.drawing.strokes) {
                    // Copied points draw on the same budget as the flattened curves, because
                    // arrays and nested blocks can multiply a small file into a huge drawing.
                    if (!takeChords(budget_, static_cast<double>(stroke.points.size()))) return;
                    Stroke copy{{}, stroke.color == byBlock ? own : stroke.color};
                    copy.points.reserve(stroke.points.size());
                    for (const Point3& p : stroke.points) {
                        Point3 q = apply(placed, p);
                        // apply() passes Z through unchanged, so it is set here.
                        q.z = zt + zs * p.z;
                        copy.points.push_back(q);
                    }
                    drawing.strokes.push_back(std::move(copy));
                }
                for (const Insert& inner : block.inserts) {
                    // The placement reached so far becomes the outer one of the inner insert,
                    // which multiplies scales and turns level by level.
                    expand(inner, placed, zs, zt, own, depth + 1);
                    if (!fault.empty() || budget_.exceeded) return;
                }
            }
    }

    // Held by reference, as skipped_ is, so both must outlive the collector.
    const ReadOptions& options_;
    std::string font_;
    std::map<std::string, double> enlargement_;
    KindCounts& skipped_;
    // Shared by flattening and block expansion, so the limit holds for the drawing as a whole.
    ChordBudget budget_;
    // Layer name to color, or -1 for a hidden layer.
    std::map<std::string, int> layerColors_;
    std::map<std::string, Block> blocks_;
    std::vector<Insert> modelInserts_;
    bool inBlock_ = false;
    std::string blockName_;
    double blockScale_ = 0;
    std::string mtextChunks_;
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

// Group codes whose values are reals, and those whose values are whole numbers.
bool isRealGroup(long code)
{
    // Codes in neither of the two lists hold text or handles, and checkGroups leaves their
    // contents unchecked apart from the length.
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
           (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
}
bool isWholeGroup(long code)
{
    return (code >= 60 && code <= 99) || (code >= 170 && code <= 179) || (code >= 270 && code <= 289) ||
           (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
           (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071);
}

// The library reads leniently (a line that is no number reads as 0, a number too large as the
// largest one, a long line runs into the next), so the structure is checked here first, to name
// the line where it breaks. A DXF file is pairs of lines: a group code, then its value; it ends
// with the group 0 EOF.
bool checkGroups(std::istream& in, std::string& reason, std::size_t& lineNumber)
{
    std::string code, value;
    // Counts the lines read so far, so on failure it names the line at which the check stopped.
    lineNumber = 0;
    const auto trimmed = [](std::string& text) {
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
        const std::size_t start = text.find_first_not_of(" \t");
        text.erase(0, start == std::string::npos ? text.size() : start);
    };
    while (std::getline(in, code)) {
        ++lineNumber;
        trimmed(code);
        char* end = nullptr;
        // strtol reports overflow through errno but does not clear it on success.
        errno = 0;
        const long group = std::strtol(code.c_str(), &end, 10);
        // The empty text needs its own test, since strtol then stops at the terminating zero, just
        // as after a good number.
        if (code.empty() || *end != '\0' || errno != 0) {
            reason = "a group code that is not a whole number";
            return false;
        }
        if (!std::getline(in, value)) {
            reason = "the file ends after a group code";
            return false;
        }
        ++lineNumber;
        // Measured before trimming, because the library meets the line with its blanks.
        if (value.size() > DL_DXF_MAXLINE) {
            reason = "group " + std::to_string(group) + ": a value of " + std::to_string(value.size()) +
                     " characters, longer than the " + std::to_string(DL_DXF_MAXLINE) + " a DXF line may have";
            return false;
        }
        trimmed(value);
        if (isRealGroup(group) || isWholeGroup(group)) {
            errno = 0;
            const double number = std::strtod(value.c_str(), &end);
            // Whole numbers are read as reals and compared with their floor, so "1.0" passes and
            // "1.5" does not.
            const bool whole = !isWholeGroup(group) || number == std::floor(number);
            // strtod also accepts words such as "inf" and "nan", which the finiteness test turns
            // away.
            if (value.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(number) || !whole ||
                std::fabs(number) > 1e300) {
                reason = "group " + std::to_string(group) + ": \"" + value.substr(0, 40) + "\" is not " +
                         (isWholeGroup(group) ? "a whole number" : "a finite number");
                return false;
            }
        }
        // Whatever follows the EOF group is not looked at.
        if (group == 0 && value == "EOF") return true;
    }
    reason = "the file ends without its EOF group";
    return false;
}

}  // namespace

bool readDxfFile(const std::string& path, const ReadOptions& options, const std::string& font, Drawing& drawing,
                 std::vector<std::string>& warnings, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    std::string reason;
    std::size_t lineNumber = 0;
    // Must come before the library reads the file, since the library would turn broken values into
    // numbers without a word.
    if (!checkGroups(in, reason, lineNumber)) {
        error = path + ": line " + std::to_string(lineNumber) + ": " + reason;
        return false;
    }
    // First how much the blocks are enlarged where they are inserted, then the drawing in its units.
    InsertSurvey survey;
    // A separate pass is needed because blocks are normally defined before the inserts that place
    // them, and their curves need the enlargement while they are flattened.
    DL_Dxf surveyed;
    if (!surveyed.in(path, &survey)) {
        error = path + ": cannot be read as DXF";
        return false;
    }
    KindCounts skipped;
    DxfCollector collector(options, font, survey.enlargement(), skipped);
    DL_Dxf dxf;
    if (!dxf.in(path, &collector)) {
        error = path + ": cannot be read as DXF";
        return false;
    }
    // The checks below come after this call, because expansion can also set a fault or use up the
    // budget.
    collector.expandInserts();
    if (!collector.fault.empty()) {
        error = path + ": " + collector.fault;
        return false;
    }
    if (collector.chordsExceeded()) {
        error = path + ": " + chordLimitMessage(options);
        return false;
    }
    // Code 0, no unit, passes here and is handled as a header that does not say.
    if (collector.insunits > 0 && inchesPerInsunit(collector.insunits) == 0) {
        error = path + ": $INSUNITS " + std::to_string(collector.insunits) + " is a unit this reader does not know";
        return false;
    }
    const double unit = collector.unit();
    // The assumed unit is announced only when the user has not chosen one.
    if (!collector.unitsStated() && options.units == UnitChoice::formatRule)
        warnings.push_back(path + ": no $INSUNITS or $MEASUREMENT in the header: read in millimetres, as CAD "
                                  "programs draw today (--units in reads inches)");
    else if (collector.unitsStated() && options.units != UnitChoice::formatRule)
        warnings.push_back(path + ": the header states its units; --units is not used (--scale resizes)");
    if (skipped.total() > 0) warnings.push_back(path + ": not drawn: " + skipped.text());
    if (collector.missingLetters > 0)
        warnings.push_back(path + ": " + std::to_string(collector.missingLetters) +
                           " letters of its texts are not in the font, drawn as \"?\"");
    // Scaled to inches last, because the collector and its tolerance work in drawing units. The
    // caller's drawing gets its strokes only here, so a refused file leaves it unchanged.
    for (Stroke& s : collector.drawing.strokes) {
        for (Point3& p : s.points) p = {p.x * unit, p.y * unit, p.z * unit};
        drawing.strokes.push_back(std::move(s));
    }
    return true;
}

}  // namespace converter
