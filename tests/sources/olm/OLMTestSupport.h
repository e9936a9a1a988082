// The archives of tests/sources/olm/make_olm_fixtures.py, built once per test program into a
// folder that lives as long as the program, and zipfile's own listing of an archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "assets/AssetFolder.h"
#include "core/text/CRC32.h"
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

// One archive of the given (name, data) entries, written by the fixture script's "zip" mode with
// its `options` ("--streamed", "--no-central", "--damage NAME"...).
inline std::filesystem::path BuildArchive(const std::filesystem::path& folder, const std::string& fileName,
                                          const std::vector<std::pair<std::string, std::string>>& entries,
                                          bool stored = false, const std::vector<std::string>& options = {})
{
    std::vector<std::string> argv {kPython, FixtureScript(), "zip", (folder / fileName).string()};
    if (stored)
        argv.push_back("--stored");
    argv.insert(argv.end(), options.begin(), options.end());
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

// How the local headers of an archive written by WriteDisagreeingArchive differ from its central
// directory, as archive writers leave them: the checksum and sizes left to a data descriptor after
// the data (general-purpose bit 3, zeros in the local header), the bit set in the central record
// only or in both with the local name in decomposed form (as the Mac file system spells it), or a
// local checksum never filled in. Zip64Records is no disagreement: every record in the ZIP64 form
// Outlook for Mac writes, which Python's zipfile does not: local headers with both sizes marked
// 0xFFFFFFFF and given in a ZIP64 record after an extended-timestamp record, central records with
// both sizes and the local header's offset marked and a 24-byte ZIP64 record holding all three
// ("version made by" 45), and an end record of 0xFFFF counts and a marked directory size and
// offset, which the ZIP64 end record and its locator give.
enum class LocalHeaderDisagreement { DescriptorFlagInCentralOnly, DecomposedLocalName, ZeroLocalChecksum, Zip64Records };

// The precomposed German letters of `name` written as base letter + combining diaeresis.
inline std::string Decomposed(const std::string& name)
{
    // The second byte of each letter's UTF-8 (after 0xC3) and its base letter.
    static const std::pair<unsigned char, char> kLetters[] = {{0x84, 'A'}, {0xA4, 'a'}, {0x96, 'O'},
                                                              {0xB6, 'o'}, {0x9C, 'U'}, {0xBC, 'u'}};
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char base = 0;
        if (static_cast<unsigned char>(name[i]) == 0xC3 && i + 1 < name.size())
            for (const auto& [second, letter] : kLetters)
                if (static_cast<unsigned char>(name[i + 1]) == second)
                    base = letter;
        if (base) {
            out += base;
            out += "\xCC\x88";
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

// `data` as raw deflate, the form a zip entry holds.
inline std::string RawDeflated(const std::string& data)
{
    z_stream z {};
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}

// A zip of stored (or deflated) entries, every name flagged UTF-8, whose local headers disagree
// with the central directory as `how` says; a name ending in "/" is a directory entry.
inline bool WriteDisagreeingArchive(const std::filesystem::path& path,
                                    const std::vector<std::pair<std::string, std::string>>& entries,
                                    LocalHeaderDisagreement how, bool deflated = false)
{
    std::string out, central;
    const auto put16 = [](std::string& to, uint32_t v) {
        to += static_cast<char>(v & 0xFF);
        to += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&](std::string& to, uint32_t v) {
        put16(to, v & 0xFFFF);
        put16(to, v >> 16);
    };
    const auto put64 = [&](std::string& to, uint64_t v) {
        put32(to, static_cast<uint32_t>(v));
        put32(to, static_cast<uint32_t>(v >> 32));
    };
    const bool zip64 = how == LocalHeaderDisagreement::Zip64Records;
    constexpr uint32_t kMarker = 0xFFFFFFFF;
    constexpr uint16_t kUtf8 = 1u << 11, kDescriptor = 1u << 3;
    const bool descriptor = how != LocalHeaderDisagreement::ZeroLocalChecksum && !zip64;
    const uint16_t centralFlags = kUtf8 | (descriptor ? kDescriptor : 0);
    const uint16_t localFlags = how == LocalHeaderDisagreement::DecomposedLocalName ? centralFlags : kUtf8;
    for (const auto& [name, data] : entries) {
        const uint32_t crc = DraveneStringUtilities::CRC32Update(0, data.data(), data.size());
        const uint32_t size = static_cast<uint32_t>(data.size());
        const std::string held = deflated ? RawDeflated(data) : data;
        const uint32_t heldSize = static_cast<uint32_t>(held.size());
        const uint16_t method = deflated ? 8 : 0;
        const std::string localName = how == LocalHeaderDisagreement::DecomposedLocalName ? Decomposed(name) : name;
        const uint32_t offset = static_cast<uint32_t>(out.size());
        std::string localExtra, centralExtra;
        if (zip64) {
            put16(localExtra, 0x5455);  // extended timestamp: modification time
            put16(localExtra, 5);
            localExtra += '\x01';
            put32(localExtra, 1617000000);
            put16(localExtra, 0x0001);
            put16(localExtra, 16);
            put64(localExtra, size);
            put64(localExtra, heldSize);
            put16(centralExtra, 0x0001);
            put16(centralExtra, 24);
            put64(centralExtra, size);
            put64(centralExtra, heldSize);
            put64(centralExtra, offset);
        }
        put32(out, 0x04034B50);
        put16(out, zip64 ? 45 : 20);
        put16(out, localFlags);
        put16(out, method);
        put32(out, 0x52A6305B);  // time and date
        put32(out, zip64 ? crc : 0);  // checksum: left out every way but the ZIP64 writer's
        put32(out, zip64 ? kMarker : descriptor ? 0 : heldSize);  // sizes
        put32(out, zip64 ? kMarker : descriptor ? 0 : size);
        put16(out, static_cast<uint32_t>(localName.size()));
        put16(out, static_cast<uint32_t>(localExtra.size()));
        out += localName + localExtra + held;
        if (descriptor) {
            put32(out, 0x08074B50);
            put32(out, crc);
            put32(out, heldSize);
            put32(out, size);
        }
        put32(central, 0x02014B50);
        put16(central, zip64 ? 45 : 0x031E);
        put16(central, zip64 ? 45 : 20);
        put16(central, centralFlags);
        put16(central, method);
        put32(central, 0x52A6305B);
        put32(central, crc);
        put32(central, zip64 ? kMarker : heldSize);
        put32(central, zip64 ? kMarker : size);
        put16(central, static_cast<uint32_t>(name.size()));
        put16(central, static_cast<uint32_t>(centralExtra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, !name.empty() && name.back() == '/' ? 0x10 : 0);
        put32(central, zip64 ? kMarker : offset);
        central += name + centralExtra;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    if (zip64) {
        const uint64_t endRecord = out.size();
        put32(out, 0x06064B50);
        put64(out, 44);  // the record's size after this field
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);  // this disk, the directory's disk
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, central.size());
        put64(out, centralOffset);
        put32(out, 0x07064B50);
        put32(out, 0);
        put64(out, endRecord);
        put32(out, 1);  // disks
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put32(out, zip64 ? kMarker : static_cast<uint32_t>(central.size()));
    put32(out, zip64 ? kMarker : centralOffset);
    put16(out, 0);
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file.flush());
}

// An archive of `entries` in Outlook for Mac's ZIP64 form (WriteDisagreeingArchive's Zip64Records)
// whose first central record has its extra field changed by `damage`, given the field's first byte:
// how a damaged ZIP64 record looks to a reader that lists the central directory.
inline bool WriteArchiveWithDamagedFirstRecord(const std::filesystem::path& path,
                                               const std::vector<std::pair<std::string, std::string>>& entries,
                                               const std::function<void(char* extra)>& damage)
{
    if (!WriteDisagreeingArchive(path, entries, LocalHeaderDisagreement::Zip64Records))
        return false;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    if (central == std::string::npos || central + 46 > bytes.size())
        return false;
    const size_t nameLength =
        static_cast<uint8_t>(bytes[central + 28]) | (static_cast<uint8_t>(bytes[central + 29]) << 8);
    damage(bytes.data() + central + 46 + nameLength);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// The two damaged forms: a ZIP64 record whose length runs past the extra field, and fields marked
// 0xFFFFFFFF with no ZIP64 record to give them (the record's id changed).
inline void OverrunZip64Record(char* extra)
{
    extra[2] = 32;
}
inline void DropZip64Record(char* extra)
{
    extra[0] = '\x99';
}

}  // namespace OLMTest
