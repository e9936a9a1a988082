// A store of legacy (version 1 or 2) archives, as older writers left them, whose folder records
// (names, ids, parents, rename revisions, deletions) and filed mails come from the input: the
// store opens it, repairs the folder container as the re-index does, files the items into their
// folders and walks every folder with its iterator, as a backup or a restore does. Checked: the
// open, the repair and the walks end, and the tree has no folder twice.
//
// Layout: byte 0 the archive version (odd: 1, even: 2); byte 1 the number of folder records
// (0-11), 4 bytes each (name, id, parent, revision and deletion); then the number of mails
// (0-11), one byte each (the folder it is filed under).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveStore.h"
#include "streams/MimeLibrary.h"
#include "tests/stores/archive/LegacyArchiveBuilder.h"

using namespace DraveneMIMEEngineCommon;
using namespace ArchivedStorage;

namespace {

constexpr char kLocation[] = "0a1b2c3d-0000-4000-8000-00000000f023";

std::filesystem::path ScratchFolder()
{
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                           : std::filesystem::temp_directory_path();
    return base / ("velmoor-fuzz-legacy-repair-" + std::to_string(::getpid()));
}

std::vector<uint8_t> AddressValue(const ArchiveItemAddress& address)
{
    std::vector<uint8_t> bytes(sizeof(address));
    std::memcpy(bytes.data(), &address, sizeof(address));
    return bytes;
}

std::vector<uint8_t> FolderBlock(const std::u16string& name, const std::string& id)
{
    ArchiveFolderAsset folder(std::weak_ptr<ArchiveStore>(), nullptr, name, FolderTypeMail, id);
    return *folder.GetDataCopy();
}

ArchiveItemAddress FolderAt(uint32_t index)
{
    return ArchiveItemAddress {FolderRecord, ContentItem, index, 0};
}

// The parent a byte names: one of the records, the root address, or an address no record has.
ArchiveItemAddress ParentOf(uint8_t choice, uint32_t records)
{
    const uint32_t pick = choice % (records + 2);
    if (pick < records)
        return FolderAt(pick);
    return pick == records ? kRootFolderAddress : ArchiveItemAddress {FolderRecord, ContentItem, 999, 7};
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void Visit(const std::shared_ptr<IAssetFolder>& folder, size_t depth, std::set<const IAssetFolder*>& seen,
           std::vector<std::shared_ptr<IAssetFolder>>& all)
{
    if (depth > 64 || !seen.insert(folder.get()).second)
        std::abort();  // a loop, or a folder linked twice
    all.push_back(folder);
    for (const auto& child : folder->GetSubFolders())
        Visit(child, depth + 1, seen, all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const uint16_t version = (data[0] & 1) ? 1 : 2;
    const uint32_t records = static_cast<uint32_t>(std::min<size_t>(data[1] % 12, (size - 2) / 4));
    static const char16_t* const kNames[] = {u"root", u"A", u"A renamed", u"B", u"a", u""};
    ArchiveTest::LegacyArchiveBuilder folders(version, 0, FolderRecord);
    size_t at = 2;
    for (uint32_t i = 0; i < records; ++i, at += 4) {
        const uint8_t* b = data + at;
        ArchiveTest::LegacyItem item;
        const std::string id = b[1] % 6 == 0 ? std::string() : "id" + std::to_string(b[1] % 6);
        item.content = FolderBlock(kNames[b[0] % 6], id);
        item.stored = ArchiveTest::LegacyArchiveBuilder::ZstdFrame(item.content);
        item.parent = AddressValue(i == 0 && (b[2] & 0x80) ? kRootFolderAddress : ParentOf(b[2], records));
        if ((b[3] & 0x0F) < records + 1 && (b[3] & 0x0F) != 0)
            item.properties.push_back({PreviousRevision, AddressValue(FolderAt((b[3] & 0x0F) - 1))});
        if (b[3] & 0x80)
            item.properties.push_back({DeletionTime, std::vector<uint8_t>(8, 1)});
        folders.Add(item);
    }
    const size_t mails = at < size ? std::min<size_t>(data[at] % 12, size - at - 1) : 0;
    ArchiveTest::LegacyArchiveBuilder mailArchive(version, 0, Email);
    for (size_t i = 0; i < mails; ++i) {
        ArchiveTest::LegacyItem mail;
        mail.content = {'m', 'a', 'i', 'l', static_cast<uint8_t>('0' + i)};
        mail.stored = ArchiveTest::LegacyArchiveBuilder::ZstdFrame(mail.content);
        mail.parent = AddressValue(ParentOf(data[at + 1 + i], records));
        mailArchive.Add(mail);
    }

    const std::filesystem::path folder = ScratchFolder();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    WriteFile(folder / kLocation / "Folders" / "00.orv", folders.Finish());
    if (mails > 0)
        WriteFile(folder / kLocation / "Mails" / "00.orv", mailArchive.Finish());
    {
        auto location = MakeLocalStorageLocation(DVPlatform::FromHostPath(folder.string()), 0, 0, 2, kLocation, 0);
        auto store = std::make_shared<ArchiveStore>(UUIDBytes {}, location, ArchiveStore::kDefaultMaxArchiveSize, 1000,
                                                    u"", 18);
        if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) == 0) {
            store->RepairFolderContainer(nullptr, nullptr, nullptr);
            store->PrepareFolders([](FolderUpdateAction::FolderAction, std::shared_ptr<ArchiveFolderAsset>,
                                     std::shared_ptr<ArchiveFolderAsset>) {});
            store->AssignItemsToFolders();
            std::set<const IAssetFolder*> seen;
            std::vector<std::shared_ptr<IAssetFolder>> all;
            if (auto root = store->GetDefaultFolderLocked())
                Visit(root, 0, seen, all);
            for (const auto& each : all) {
                auto iterator = each->GetAssetIterator(0, nullptr, nullptr, nullptr);
                if (!iterator || iterator->Initialize() != 0)
                    continue;
                size_t steps = 0;
                for (; iterator->IsValid() && steps < 64; iterator->Increment()) {
                    ++steps;
                    auto result = iterator->Dereference();
                    if (result && result->GetAsset())
                        result->GetAsset()->GetSize();
                }
            }
            store->CloseStore(nullptr, nullptr);
        }
    }
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
