// An Outlook for Mac archive whose entry names and contents come from the input: each input line
// is one entry, "name" or "name<TAB>content" (a "\n" in the content stands for a line end). The
// archive store reads the entry list into its folder tree (accounts, plain folders, contact lists,
// calendars, mail folders) and every item folder is walked, as a backup does. Checked: the open
// and the walks end, and the tree has no folder twice.
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olm/OLMArchiveStore.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Each input is packed into a zip at this one path, opened as an archive store, and its folders
// are gathered by Visit before any items are read. The path is chosen once per process and the
// file is overwritten each run. If mkdtemp fails, the file goes straight into /tmp.
std::string WorkFile()
{
    static const std::string file = [] {
        char name[] = "/tmp/velmoor-fuzz-olmtree-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made != nullptr ? made : "/tmp") + "/archive.olm";
    }();
    return file;
}

// Writes the low byte first, as zip requires, and drops bits above 16: 0x0201 becomes 01 02.
void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, so 0x04034b50 comes out as 50 4B 03 04, the "PK" mark of a local
// header.
void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A zip archive of stored entries, laid out as the public zip format describes it.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Local entries go to out while the central directory grows beside it, because the directory
    // must follow all the entries yet needs the offset of each.
    std::string out;
    std::string directory;
    for (const auto& [name, content] : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        // Taken before the header is written, since the directory must point at the header's first
        // byte. A first entry "a" with content "xy" takes 30 + 1 + 2 bytes, so the second starts
        // at 33.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        // Compressed and uncompressed size are equal because the entry is stored with method 0.
        Put32(out, static_cast<uint32_t>(content.size()));
        Put32(out, static_cast<uint32_t>(content.size()));
        Put16(out, static_cast<uint32_t>(name.size()));
        Put16(out, 0);
        out += name + content;
        // The directory record repeats the CRC, sizes and name of the local header; a change to
        // one must be made in the other.
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(content.size()));
        Put32(directory, static_cast<uint32_t>(content.size()));
        Put16(directory, static_cast<uint32_t>(name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended, as the end record gives the place where it
    // starts.
    const uint32_t directoryStart = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice, for this disk and for the whole archive. Entries stops at 64, so it
    // fits 16 bits.
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryStart);
    Put16(out, 0);
    return out;
}

// Splits the input into lines and each line at its first tab; later tabs belong to the content.
// Repeated names are kept, so an archive can hold the same entry twice.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& input)
{
    std::vector<std::pair<std::string, std::string>> entries;
    size_t at = 0;
    while (at < input.size() && entries.size() < 64) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(at, end - at);
        // For a last line without a line end this moves past the input size, which ends the loop.
        at = end + 1;
        const size_t tab = line.find('\t');
        // Without a tab the position is npos, and substr then returns the whole line.
        std::string name = line.substr(0, tab);
        // Skipped lines do not count towards the 64 entries.
        if (name.empty() || name.size() > 1023)
            continue;
        std::string content;
        if (tab != std::string::npos) {
            const std::string raw = line.substr(tab + 1);
            for (size_t i = 0; i < raw.size(); ++i) {
                // Only a backslash followed by n is replaced. Any other backslash, including one
                // at the end of the line, stays as it is.
                if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
                    content += '\n';
                    ++i;
                } else {
                    content += raw[i];
                }
            }
        }
        entries.emplace_back(std::move(name), std::move(content));
    }
    return entries;
}

// Goes depth first and loads the subfolders of each folder before asking for them. The list all
// holds a reference to each visited folder, so no address in seen can be freed and reused by
// another folder, which would look like a repeat.
void Visit(const std::shared_ptr<IAssetFolder>& folder, size_t depth, std::set<const IAssetFolder*>& seen,
           std::vector<std::shared_ptr<IAssetFolder>>& all)
{
    // A 1023-character name has at most 512 non-empty parts between slashes, so 600 leaves room
    // for honest nesting.
    if (depth > 600 || !seen.insert(folder.get()).second)
        std::abort();  // a loop, or a folder linked twice
    folder->LoadSubFolders();
    all.push_back(folder);
    for (const auto& child : folder->GetSubFolders())
        Visit(child, depth + 1, seen, all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const auto entries = Entries(std::string(reinterpret_cast<const char*>(data), size));
    const std::string archive = StoredZip(entries);
    const std::string file = WorkFile();
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(archive.data(), 1, archive.size(), out);
        std::fclose(out);
    }
    auto store = std::make_shared<OLMArchiveStore>(DVPlatform::FromHostPath(file), u"", u"");
    // A refused archive is an accepted outcome, not a failure.
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return 0;
    std::set<const IAssetFolder*> seen;
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    if (auto root = store->GetRootFolder(0))
        Visit(root, 0, seen, folders);
    for (const auto& folder : folders) {
        folder->RefreshProperties();
        auto iterator = folder->GetAssetIterator(0, nullptr, nullptr, nullptr);
        // A folder that gives no iterator, or one that does not initialize, is passed over.
        if (!iterator || iterator->Initialize() != 0)
            continue;
        size_t steps = 0;
        // At most 256 items are read per folder, which bounds the time spent on one input.
        for (; iterator->IsValid() && steps < 256; iterator->Increment()) {
            ++steps;
            auto result = iterator->Dereference();
            if (result && result->GetAsset())
                result->GetAsset()->GetDisplayName();
        }
    }
    // Each iterator has gone out of scope by now, but folders still holds the folder objects while
    // the store closes.
    store->CloseStore(nullptr, nullptr);
    return 0;
}
