// The archives of tests/sources/olm/make_olm_fixtures.py, built once per test program into a
// folder that lives as long as the program, and zipfile's own listing of an archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "core/text/StringConversions.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

namespace OLMTest {

inline const char* const kPython = "/usr/bin/python3";

inline std::string FixtureScript()
{
    return VELMOOR_OLM_TEST_DIR "/make_olm_fixtures.py";
}

inline bool HavePython()
{
    return std::filesystem::exists(kPython);
}

// The folder of built archives; empty when python3 is missing or the script failed.
inline std::filesystem::path Fixtures()
{
    static std::unique_ptr<VelmoorTest::TempDir> dir;
    static bool built = false;
    if (!dir) {
        dir = std::make_unique<VelmoorTest::TempDir>();
        built = HavePython() && VelmoorTest::RunCommand({kPython, FixtureScript(), "build", dir->Path().string()});
    }
    return built ? dir->Path() : std::filesystem::path();
}

inline std::u16string FixturePath(const std::string& name)
{
    return VelmoorTest::SystemPath(Fixtures() / name);
}

// One archive of the given (name, data) entries, written by the fixture script's "zip" mode.
inline std::filesystem::path BuildArchive(const std::filesystem::path& folder, const std::string& fileName,
                                          const std::vector<std::pair<std::string, std::string>>& entries,
                                          bool stored = false)
{
    std::vector<std::string> argv {kPython, FixtureScript(), "zip", (folder / fileName).string()};
    if (stored)
        argv.push_back("--stored");
    for (const auto& [name, data] : entries) {
        argv.push_back(name);
        argv.push_back(data);
    }
    return VelmoorTest::RunCommand(argv) ? folder / fileName : std::filesystem::path();
}

// A folder tree as "name(count)" lines, indented two spaces per level.
inline void DescribeFolder(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder, int depth,
                           std::string& out)
{
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + DraveneStringUtilities::WideToUTF8(folder->GetName()) +
           "(" + std::to_string(folder->GetAssetCount()) + ")\n";
    for (const auto& child : folder->GetSubFolders())
        DescribeFolder(child, depth + 1, out);
}

// The first folder of the name, depth first from `folder` itself.
inline std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> FindFolder(
    const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder, const std::u16string& name)
{
    if (folder->GetName() == name)
        return folder;
    for (const auto& child : folder->GetSubFolders())
        if (auto found = FindFolder(child, name))
            return found;
    return nullptr;
}

struct ListedEntry {
    std::string name;
    uint64_t size = 0;
    uint32_t crc = 0;
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    if (hex == "-")
        return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// zipfile.infolist() with every entry's read() bytes.
inline std::vector<ListedEntry> ListWithZipfile(const std::filesystem::path& archive)
{
    std::vector<ListedEntry> entries;
    VelmoorTest::ChildProcess python({kPython, FixtureScript(), "list", archive.string()});
    std::string line;
    while (python.ReadLine(line)) {
        char name[4096], data[65536];
        unsigned long long size = 0;
        unsigned long crc = 0;
        if (std::sscanf(line.c_str(), "%4095s %llu %lu %65535s", name, &size, &crc, data) != 4)
            continue;
        const std::vector<uint8_t> nameBytes = FromHex(name);
        entries.push_back(ListedEntry {std::string(nameBytes.begin(), nameBytes.end()), size,
                                       static_cast<uint32_t>(crc), FromHex(data)});
    }
    return entries;
}

}  // namespace OLMTest
