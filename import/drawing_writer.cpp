#include "import/drawing_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace converter {

namespace {

// Six decimals: a millionth of an inch, finer than any motor step.
std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    if (std::strcmp(text, "-0.000000") == 0) return "0.000000";
    return text;
}

std::string pointText(const Point3& p)
{
    return number(p.x) + " " + number(p.y) + " " + number(p.z);
}

}  // namespace

std::string formatDrawingFile(const std::string& header, const Drawing& drawing)
{
    std::string headerLine;
    for (char c : header) headerLine += static_cast<unsigned char>(c) < 32 ? ' ' : c;  // one line, no Ctrl-Z
    std::string text = headerLine + "\r\n";
    for (const Stroke& stroke : drawing.strokes) {
        const std::string color = std::to_string(stroke.color);
        const auto record = [&](const std::string& from, const std::string& to) {
            text += from + " " + to + " " + color + " 0 0 0\r\n";
        };
        if (stroke.points.size() == 1) {
            const std::string dot = pointText(stroke.points[0]);
            record(dot, dot);
            continue;
        }
        std::string from = stroke.points.empty() ? "" : pointText(stroke.points[0]);
        for (std::size_t i = 1; i < stroke.points.size(); ++i) {
            std::string to = pointText(stroke.points[i]);
            if (to == from) continue;  // a zero-length chord would only lift and lower the tool
            record(from, to);
            from = std::move(to);
        }
    }
    text += "0 0 0 0 0 0 0 0 0 0\r\n";
    return text;
}

bool writeDrawingFile(const std::string& path, const std::string& header, const Drawing& drawing,
                      std::string& error)
{
    const std::string text = formatDrawingFile(header, drawing);
    std::string temporary = path + ".partial-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = path + ": cannot write beside it: " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const mode_t mask = umask(0);  // the permissions any new file of this user gets
    umask(mask);
    const bool complete = written == text.size() && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
    const int writeErrno = errno;
    if (::close(fd) != 0 || !complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": cannot write: " + std::strerror(complete ? errno : writeErrno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace converter
