// Bytes become a Thunderbird profile folder: an mbox file and its Mork summary, whose message
// rows carry offsets, sizes and store tokens taken from the input (inside the file, past its end,
// near the 32-bit limits, or text). The store finds the folder, brings its rows up to date with the
// summary and cuts every message out of the mbox, as a backup does. Checked: the walks end, and no
// message cut from the mbox holds more bytes than the file.
//
// Layout: byte 0 the number of summary rows (0-15), then 12 bytes per row (key, offset word,
// size word, a choice byte and an offline-size byte), then the mbox file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/log/GlobalLog.h"
#include "sources/thunderbird/folder/TBMorkFolder.h"
#include "sources/thunderbird/store/TBAssetStore.h"
#include "streams/MimeLibrary.h"
#include "tests/sources/thunderbird/TBTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace TBTest;

namespace {

const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        char name[] = "/tmp/velmoor-fuzz-tbmbox-XXXXXX";
        const char* made = ::mkdtemp(name);
        return fs::path(made != nullptr ? made : "/tmp/velmoor-fuzz-tbmbox");
    }();
    return folder;
}

uint32_t Word(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// A number from the input: mostly inside (or just past) the file, sometimes as it stands.
uint64_t Place(uint32_t word, uint8_t choice, size_t fileSize)
{
    if (choice & 0x80)
        return word;
    return word % (fileSize + 16);
}

Header Row(const uint8_t* at, size_t fileSize, size_t index)
{
    Header h;
    h.key = at[0];
    const uint8_t choice = at[9];
    const uint64_t offset = Place(Word(at + 1), choice, fileSize);
    h.size = static_cast<uint32_t>(Place(Word(at + 5), static_cast<uint8_t>(choice << 1), fileSize));
    h.flags = (choice & 0x20) ? 0x80 : 0;  // some rows offline-only
    switch ((choice >> 2) & 3) {
    case 0: h.storeToken = std::to_string(offset); break;
    case 1: h.msgOffset = offset; break;
    case 2:
        h.storeToken = std::to_string(offset);
        h.msgOffset = at[10] * 7;
        break;
    default: h.storeToken = std::string(reinterpret_cast<const char*>(at + 10), 2); break;
    }
    if (choice & 0x40)
        h.offlineSize = at[11] * 13u;
    h.subject = "s" + std::to_string(index);
    h.messageId = "m" + std::to_string(index) + "@x";
    return h;
}

size_t WalkFolder(const std::shared_ptr<TBMorkFolder>& folder, int kind, size_t limit, size_t fileSize)
{
    auto iterator = folder->GetAssetIterator(kind, nullptr, nullptr, nullptr);
    if (!iterator || iterator->Initialize() != 0)
        return 0;
    size_t steps = 0;
    for (; iterator->IsValid(); iterator->Increment()) {
        if (++steps > limit)
            std::abort();  // more items than summary rows: the walk does not end
        auto result = iterator->Dereference();
        // A message cut from the mbox holds no more than the file; a placeholder (partial item) is
        // made of the summary's fields instead.
        if (auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(result ? result->GetAsset() : nullptr)) {
            if ((eml->GetFlags() & IAsset::PartialFlag) == 0 && eml->GetContent() &&
                eml->GetContent()->size() > fileSize)
                std::abort();
        }
    }
    return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const size_t rows = std::min<size_t>(data[0] % 16, (size - 1) / 12);
    const size_t mboxStart = 1 + rows * 12;
    const std::string mbox(reinterpret_cast<const char*>(data) + mboxStart, size - mboxStart);
    std::vector<Header> headers;
    for (size_t i = 0; i < rows; ++i)
        headers.push_back(Row(data + 1 + i * 12, mbox.size(), i));

    const fs::path profile = WorkFolder() / "profile";
    std::error_code ignored;
    fs::remove_all(profile, ignored);
    const fs::path inbox = profile / "Mail" / "Local Folders" / "Inbox";
    WriteBytes(inbox, mbox);
    fs::path summary = inbox;
    summary += ".msf";
    WriteBytes(summary, MorkSummary(headers));

    auto store = std::make_shared<TBAssetStore>(profile.u16string(), u"", u"", false, true);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return 0;
    std::shared_ptr<IAssetFolder> found = store->GetRootFolder(0);
    for (const char16_t* name : {u"Mail", u"Local Folders", u"Inbox"})
        found = found ? found->GetSubFolderByName(name) : nullptr;
    auto folder = std::dynamic_pointer_cast<TBMorkFolder>(found);
    if (!folder)
        return 0;
    folder->GetAssetCount();
    folder->SyncWithSummary(nullptr);
    WalkFolder(folder, 1, rows + 1, mbox.size());
    WalkFolder(folder, 0, rows + 1, mbox.size());
    for (const auto& id : folder->GetAssetIdList(nullptr, nullptr)) {
        std::shared_ptr<IAsset> asset;
        folder->RetrieveAsset(id, nullptr, nullptr, nullptr, &asset);
    }
    store->CloseStore(nullptr, nullptr);
    return 0;
}
