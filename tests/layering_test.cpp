// The system's folders call only downward: each may include itself and the folders of the layers
// below it, nothing else. Inside the platform, each backend is a folder of its own (a room) that
// includes only itself and the platform's top, and nothing outside the platform includes a room.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// Bottom to top; the folders of one layer may not include each other.
const std::vector<std::vector<std::string>> layers = {
    {"platform"}, {"screen"}, {"config"}, {"machine"}, {"motion"}, {"plot", "threeaxis"}, {"ui"}, {"apps"},
};

// Programs beside the controllers: each includes only itself, and no layer includes them.
const std::vector<std::string> standalone = {"import"};

// The platform's backends: every folder inside platform/.
constexpr const char* platformFolder = "platform";

int layerOf(const std::string& folder)
{
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (const std::string& f : layers[i])
            if (f == folder) return static_cast<int>(i);
    return -1;
}

// The quoted name of an include line ("#include", spaces allowed around the "#"), or "".
std::string includedName(const std::string& line)
{
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    const std::size_t open = line.find('"', i + 7);
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) return "";
    return line.substr(open + 1, close - open - 1);
}

// The folder a path inside the tree belongs to: "platform/ROOM" for a backend's files, else its
// first component.
std::string folderOf(const fs::path& root, const fs::path& relative)
{
    auto part = relative.begin();
    if (part == relative.end()) return "";
    const std::string first = part->string();
    if (first != platformFolder || ++part == relative.end()) return first;
    const fs::path room = fs::path(first) / *part;
    return fs::is_directory(root / room) ? room.string() : first;
}

bool isRoom(const std::string& folder) { return folder.rfind(std::string(platformFolder) + "/", 0) == 0; }

bool includeAllowed(const std::string& folder, const std::string& target)
{
    if (target == folder) return true;
    if (isRoom(folder)) return target == platformFolder;
    const int targetLayer = layerOf(target);
    return targetLayer >= 0 && targetLayer < layerOf(folder);
}

// Every "#include" of a system folder's sources that names a folder the layering forbids, as
// "file: included".
std::vector<std::string> forbiddenIncludes(const fs::path& root)
{
    std::vector<std::string> found;
    std::vector<std::vector<std::string>> checked = layers;
    checked.push_back(standalone);
    for (const auto& layer : checked) {
        for (const std::string& folder : layer) {
            if (!fs::is_directory(root / folder)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
                const std::string extension = entry.path().extension().string();
                if (extension != ".h" && extension != ".cpp") continue;
                const fs::path file = fs::relative(entry.path(), root);
                const std::string fileFolder = folderOf(root, file);
                std::ifstream in(entry.path());
                std::string line;
                while (std::getline(in, line)) {
                    const std::string included = includedName(line);
                    if (included.empty()) continue;
                    const std::string target =
                        included.find('/') == std::string::npos ? "" : folderOf(root, fs::path(included).parent_path());
                    if (!includeAllowed(fileFolder, target)) found.push_back(file.string() + ": " + included);
                }
            }
        }
    }
    return found;
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    writeFileBytes(path, text);
}

}  // namespace

TEST(Layering, NoFolderIncludesOneAboveItOrBesideIt)
{
    const std::vector<std::string> found = forbiddenIncludes(SOURCE_DIR);
    std::string list;
    for (const std::string& f : found) list += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "includes against the layer order:" << list;
}

TEST(Layering, TheCheckFindsUpwardSidewaysUnknownStandaloneAndBackendIncludes)
{
    const TemporaryDirectory directory("layering");
    ASSERT_FALSE(directory.path().empty());
    const fs::path root = directory.path();
    writeFile(root / "machine/a.cpp", "#include \"machine/a.h\"\n#include \"config/b.h\"\n#include \"ui/c.h\"\n");
    writeFile(root / "plot/d.cpp", "#include \"motion/e.h\"\n  #  include \"threeaxis/f.h\"\n");
    writeFile(root / "screen/g.h", "#include \"platform/h.h\"\n#include \"tests/i.h\"\n#include \"j.h\"\n");
    writeFile(root / "import/k.cpp", "#include \"import/l.h\"\n#include \"config/m.h\"\n");
    // Backends: each its own room over the shared top, which includes no backend.
    writeFile(root / "platform/sim/n.cpp", "#include \"platform/sim/o.h\"\n#include \"platform/p.h\"\n"
                                           "#include \"platform/terminal/q.h\"\n#include \"screen/r.h\"\n");
    writeFile(root / "platform/terminal/q.h", "#include \"platform/p.h\"\n");
    writeFile(root / "platform/p.h", "#include \"platform/s.h\"\n#include \"platform/sim/o.h\"\n");
    writeFile(root / "ui/t.cpp", "#include \"platform/p.h\"\n#include \"platform/terminal/q.h\"\n");

    std::vector<std::string> found = forbiddenIncludes(root);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected{"import/k.cpp: config/m.h",
                                            "machine/a.cpp: ui/c.h",
                                            "platform/p.h: platform/sim/o.h",
                                            "platform/sim/n.cpp: platform/terminal/q.h",
                                            "platform/sim/n.cpp: screen/r.h",
                                            "plot/d.cpp: threeaxis/f.h",
                                            "screen/g.h: j.h",
                                            "screen/g.h: tests/i.h",
                                            "ui/t.cpp: platform/terminal/q.h"};
    EXPECT_EQ(found, expected);
}
