/*
 * Turns strokes into text records and gets them onto the disk under the final name only when they
 * are complete. formatDrawingFile walks the strokes, hands the text to a callback in pieces and
 * fills the summary on the way; writeDrawingFile supplies a callback that writes to a temporary
 * file, then sets its permissions, syncs, closes and renames it. Points are compared by their
 * printed text, not their values, because the text is what a reader of the file gets.
 */
#include "import/drawing_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "import/output_safety.h"

namespace converter {

namespace {

// Six decimals: a millionth of an inch, finer than any motor step.
std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    // -0.0000001 and 0 must print alike, or two ends that meet would look like a gap to the text
    // comparison.
    if (std::strcmp(text, "-0.000000") == 0) return "0.000000";
    return text;
}

std::string pointText(const Point3& p)
{
    return number(p.x) + " " + number(p.y) + " " + number(p.z);
}

// Adds one record to the summary: a run begins where the record does not start at the last end.
void count(DrawingSummary& summary, const Point3& from, const Point3& to, bool continues, const Point3& lastEnd)
{
    // Travel begins at the origin, and the box begins at a real point instead of at zero, which
    // the drawing may not touch.
    if (summary.records == 0) {
        summary.lowest = summary.highest = from;
        summary.travel = std::hypot(from.x, from.y);
    } else if (!continues) {
        summary.travel += std::hypot(from.x - lastEnd.x, from.y - lastEnd.y);
    }
    if (!continues) ++summary.runs;
    ++summary.records;
    for (const Point3& p : {from, to}) {
        summary.lowest = {std::min(summary.lowest.x, p.x), std::min(summary.lowest.y, p.y),
                          std::min(summary.lowest.z, p.z)};
        summary.highest = {std::max(summary.highest.x, p.x), std::max(summary.highest.y, p.y),
                           std::max(summary.highest.z, p.z)};
    }
}

}  // namespace

bool formatDrawingFile(const std::string& header, const Drawing& drawing, DrawingSummary& summary,
                       const std::function<bool(const std::string&)>& put)
{
    constexpr std::size_t piece = 1 << 20;
    summary = DrawingSummary{};
    std::string headerLine;
    for (char c : header) headerLine += static_cast<unsigned char>(c) < 32 ? ' ' : c;  // one line, no Ctrl-Z
    std::string text = headerLine + "\r\n";
    // Kept across strokes, so a stroke that starts where the one before ended, to six decimals,
    // continues its run.
    std::string lastEnd;
    Point3 lastEndPoint;
    for (const Stroke& stroke : drawing.strokes) {
        const std::string color = std::to_string(stroke.color);
        const auto record = [&](const std::string& from, const std::string& to, const Point3& start, const Point3& end) {
            count(summary, start, end, from == lastEnd, lastEndPoint);
            text += from + " " + to + " " + color + " 0 0 0\r\n";
            lastEnd = to;
            lastEndPoint = end;
        };
        if (stroke.points.size() == 1) {
            const std::string dot = pointText(stroke.points[0]);
            record(dot, dot, stroke.points[0], stroke.points[0]);
        }
        std::string from = stroke.points.empty() ? "" : pointText(stroke.points[0]);
        const Point3* start = stroke.points.empty() ? nullptr : &stroke.points[0];
        for (std::size_t i = 1; i < stroke.points.size(); ++i) {
            // A skipped point leaves from where it was, so steps too small to print add up: x at
            // 0, 0.0000004 and 0.0000008 gives one record from 0.000000 to 0.000001.
            std::string to = pointText(stroke.points[i]);
            if (to == from) continue;  // a zero-length chord would only lift and lower the tool
            record(from, to, *start, stroke.points[i]);
            from = std::move(to);
            start = &stroke.points[i];
        }
        // Tested between strokes, so a piece can exceed the megabyte by the text of a stroke.
        if (text.size() >= piece) {
            if (!put(text)) return false;
            text.clear();
        }
    }
    // The end record is not counted, so an empty drawing still shows 0 records in the summary.
    text += "0 0 0 0 0 0 0 0 0 0\r\n";
    return put(text);
}

std::string formatDrawingFile(const std::string& header, const Drawing& drawing, DrawingSummary& summary)
{
    std::string text;
    formatDrawingFile(header, drawing, summary, [&text](const std::string& piece) {
        text += piece;
        return true;
    });
    return text;
}

bool writeDrawingFile(const std::string& path, const std::string& header, const Drawing& drawing,
                      DrawingSummary& summary, std::string& error)
{
    std::string temporary;
    const int fd = createPartialFile(path, temporary);
    if (fd < 0) {
        error = path + ": cannot write beside it: " + std::strerror(errno);
        return false;
    }
    // Kept apart from errno, which later calls may overwrite before the message is made.
    int writeErrno = 0;
    const auto put = [fd, &writeErrno](const std::string& text) {
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that returns 0 sets no errno, so it is reported as an input/output
                // error.
                writeErrno = n < 0 ? errno : EIO;
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        return true;
    };
    const bool formatted = formatDrawingFile(header, drawing, summary, put);
    // The record count is known only after formatting. A failed write is left to the branch below,
    // which names its cause.
    if (formatted && summary.records == 0) {
        ::close(fd);
        removePartialFile(temporary);
        error = path + ": not written: the drawing has nothing to draw";
        return false;
    }
    // umask can only be read by setting it, so the old mask is put back at once. A mask of 022
    // gives the file 0644.
    const mode_t mask = umask(0);  // the permissions any new file of this user gets
    umask(mask);
    // The contents are synced before the rename, so the final name does not appear ahead of its
    // data.
    bool complete = formatted && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
    if (!complete && writeErrno == 0) writeErrno = errno;
    // The file is closed in either case, but a close error counts only when nothing failed before
    // it.
    if (::close(fd) != 0 && complete) {
        complete = false;
        writeErrno = errno;
    }
    if (!complete) {
        error = path + ": cannot write: " + std::strerror(writeErrno);
        removePartialFile(temporary);
        return false;
    }
    if (!renamePartialFile(temporary, path)) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace converter
