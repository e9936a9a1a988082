// Shared by the fuzz targets that build a folder tree from the input: lines split by a character,
// input paths kept below the tree's root, and files written with "\n" standing for line ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> SplitFuzzText(const std::string& text, char by)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(by, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return parts;
        at = end + 1;
    }
}

// A relative path of the input below `root`: no absolute paths, no "..", at most 512 bytes.
inline bool FuzzPathInside(const std::filesystem::path& root, const std::string& relative, std::filesystem::path& out)
{
    if (relative.empty() || relative.size() > 512)
        return false;
    const std::filesystem::path path = std::filesystem::path(relative).lexically_normal();
    if (path.is_absolute() || path.empty())
        return false;
    for (const auto& part : path) {
        if (part == "..")
            return false;
    }
    out = root / path;
    return true;
}

// Handles a line "D <path>" (a directory) or "F <path>\t<content>" (a file; "\n" in the content
// is a line end); false for any other line.
inline bool BuildFuzzTreeLine(const std::filesystem::path& root, const std::string& line)
{
    if (line.size() < 2 || line[1] != ' ' || (line[0] != 'D' && line[0] != 'F'))
        return false;
    std::error_code ignored;
    const std::string rest = line.substr(2);
    std::filesystem::path path;
    if (line[0] == 'D') {
        if (FuzzPathInside(root, rest, path))
            std::filesystem::create_directories(path, ignored);
        return true;
    }
    const size_t tab = rest.find('\t');
    if (!FuzzPathInside(root, rest.substr(0, tab), path))
        return true;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::string content = tab == std::string::npos ? std::string() : rest.substr(tab + 1);
    for (size_t at = 0; (at = content.find("\\n", at)) != std::string::npos; ++at)
        content.replace(at, 2, "\n");
    std::ofstream(path, std::ios::binary) << content;
    return true;
}
