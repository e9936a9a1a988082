// Runs the independent PST readers (readpst, lspst, pffexport, pffinfo, pypff) on builder files.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace VelmoorTest {

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs a shell command line built only from fixed words and paths of the test's own temporary
// folder; standard error is dropped.
inline CommandResult RunCommand(const std::string& commandLine)
{
    CommandResult result;
    FILE* pipe = ::popen((commandLine + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

inline bool HaveTool(const std::string& path)
{
    return std::filesystem::exists(path);
}

// A pypff script: "F <TAB> path <TAB> messages <TAB> sub-folders" for every folder below the
// root, the path made of the names joined by '/'.
inline constexpr const char* kPypffFolderTreeScript =
    "import sys, pypff\n"
    "f = pypff.file(); f.open(sys.argv[1])\n"
    "def walk(folder, path):\n"
    "    for i in range(folder.number_of_sub_folders):\n"
    "        sub = folder.get_sub_folder(i)\n"
    "        p = path + '/' + sub.name if path else sub.name\n"
    "        print('F\\t%s\\t%d\\t%d' % (p, sub.number_of_sub_messages, sub.number_of_sub_folders))\n"
    "        walk(sub, p)\n"
    "walk(f.get_root_folder(), '')\n";

// What lspst shows of a file: the names of the folders below the top, except empty ones (no
// messages, no sub-folders), and the number of messages.
struct FolderListing {
    std::multiset<std::string> folders;
    size_t messages = 0;
};

inline FolderListing ListWithLspst(const std::filesystem::path& file)
{
    FolderListing listing;
    std::istringstream lines(RunCommand("/usr/bin/lspst " + Quoted(file)).output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Folder \"", 0) == 0)
            listing.folders.insert(line.substr(8, line.size() - 9));
        else if (line.find("Subject: ") != std::string::npos)
            ++listing.messages;
    }
    return listing;
}

// The same from lines "F <TAB> path <TAB> messages <TAB> sub-folders" whose paths begin with the
// top folder.
template <typename Lines>
FolderListing ListingOfTreeLines(const Lines& treeLines)
{
    FolderListing listing;
    for (const std::string& line : treeLines) {
        std::istringstream fields(line);
        std::string tag, path, messages, subfolders;
        std::getline(fields, tag, '\t');
        std::getline(fields, path, '\t');
        std::getline(fields, messages, '\t');
        std::getline(fields, subfolders, '\t');
        listing.messages += std::stoul(messages);
        if (path.find('/') != std::string::npos && (messages != "0" || subfolders != "0"))
            listing.folders.insert(path.substr(path.rfind('/') + 1));
    }
    return listing;
}

// The properties pffexport -d writes for one item (its ItemValues.txt): tag -> raw bytes.
inline std::map<uint32_t, std::vector<uint8_t>> ParseItemValues(const std::filesystem::path& path)
{
    std::map<uint32_t, std::vector<uint8_t>> values;
    std::istringstream lines(ReadFile(path));
    uint32_t id = 0, type = 0;
    std::vector<uint8_t>* current = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Entry type:", 0) == 0) {
            id = uint32_t(std::stoul(line.substr(line.find("0x")), nullptr, 16));
            current = nullptr;
        } else if (line.rfind("Value type:", 0) == 0) {
            type = uint32_t(std::stoul(line.substr(line.find("0x")), nullptr, 16));
        } else if (line.rfind("Value:", 0) == 0) {
            current = &values[(id << 16) | type];
        } else if (current && line.rfind("0x", 0) == 0 && line.size() > 12) {
            std::istringstream hex(line.substr(12, 49));
            for (std::string byte; hex >> byte;)
                current->push_back(uint8_t(std::stoul(byte, nullptr, 16)));
        } else if (line.empty()) {
            current = nullptr;
        }
    }
    return values;
}

}  // namespace VelmoorTest
