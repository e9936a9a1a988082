// An Apple Mail data folder made from the input: directories, files (".emlx" messages and
// anything else) and an Envelope Index whose mailbox, message, label and property rows come from
// the input. The data folder's kind is detected, and each Apple Mail store (the Envelope Index
// store and both mailbox-directory stores) opens it and walks every mailbox as a backup does.
// Checked: the opens and the walks end, and no folder is met twice in a tree.
//
// Input lines: "D <path>" a directory, "F <path>\t<content>" a file ("\n" in the content is a
// line end), "I <dir>" an Envelope Index at <dir>/MailData/Envelope Index, then rows of the last
// index: "M <rowid>\t<url>\t<source>", "S <rowid>\t<mailbox>\t<message id>\t<size>\t<subject>",
// "L <message>\t<mailbox>", "P <key>\t<value>". Paths are below the data folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "fuzz/FileTreeFuzzing.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleMailDBStoreSQLITE.h"
#include "stores/localmail/AppleMailDBStoreV1.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "streams/MimeLibrary.h"
#include "tests/stores/localmail/EnvelopeIndexBuilder.h"

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

// In memory when the system has such a folder: each row written to the index waits for the disk.
const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        std::string name = std::string(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
                           "/velmoor-fuzz-applemail-XXXXXX";
        const char* made = ::mkdtemp(name.data());
        return fs::path(made != nullptr ? made : "/tmp/velmoor-fuzz-applemail");
    }();
    return folder;
}

int64_t Number(const std::vector<std::string>& fields, size_t index)
{
    if (index >= fields.size())
        return 0;
    try {
        return std::stoll(fields[index]);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string Field(const std::vector<std::string>& fields, size_t index)
{
    return index < fields.size() ? fields[index] : std::string();
}

void Build(const fs::path& root, const std::string& input)
{
    std::unique_ptr<VelmoorAppleMailTest::EnvelopeIndexBuilder> index;
    size_t count = 0;
    for (const std::string& line : SplitFuzzText(input, '\n')) {
        if (line.size() < 2 || line[1] != ' ' || ++count > 200)
            continue;
        const std::string rest = line.substr(2);
        const auto fields = SplitFuzzText(rest, '\t');
        fs::path path;
        try {
            switch (line[0]) {
            case 'D':
            case 'F': BuildFuzzTreeLine(root, line); break;
            case 'I':
                if (FuzzPathInside(root, rest, path)) {
                    index.reset();
                    index = std::make_unique<VelmoorAppleMailTest::EnvelopeIndexBuilder>(path / "MailData" /
                                                                                         "Envelope Index");
                }
                break;
            case 'M':
                if (index)
                    index->Mailbox(Number(fields, 0), Field(fields, 1), Number(fields, 2));
                break;
            case 'S':
                if (index)
                    index->Message(Number(fields, 0), Number(fields, 1), Number(fields, 2), 1700000000, 1700000100,
                                   "a@example.com", "Ann", Field(fields, 4), Number(fields, 3));
                break;
            case 'L':
                if (index)
                    index->Label(Number(fields, 0), Number(fields, 1));
                break;
            case 'P':
                if (index)
                    index->Property(Field(fields, 0), Field(fields, 1));
                break;
            default: break;
            }
        } catch (const std::runtime_error&) {
            // A row the index's constraints refuse (a repeated row id or url) is left out.
        }
    }
}

void Visit(const std::shared_ptr<IAssetFolder>& folder, size_t depth, std::set<const IAssetFolder*>& seen,
           std::vector<std::shared_ptr<IAssetFolder>>& all)
{
    if (depth > 300 || !seen.insert(folder.get()).second)
        std::abort();  // a loop, or a folder linked twice
    all.push_back(folder);
    for (const auto& child : folder->GetSubFolders())
        Visit(child, depth + 1, seen, all);
}

void Walk(const std::shared_ptr<AssetStoreBase>& store)
{
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return;
    std::set<const IAssetFolder*> seen;
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    if (auto root = store->GetRootFolder(0))
        Visit(root, 0, seen, folders);
    for (const auto& folder : folders) {
        folder->RefreshProperties();
        for (int kind : {1, 0}) {
            std::shared_ptr<IAssetIterator> iterator;
            try {
                iterator = folder->GetAssetIterator(kind, nullptr, nullptr, nullptr);
            } catch (const std::runtime_error&) {
                continue;  // a plain folder of the tree (the root) holds no items to walk
            }
            if (!iterator || iterator->Initialize() != 0)
                continue;
            size_t steps = 0;
            for (; iterator->IsValid() && steps < 256; iterator->Increment()) {
                ++steps;
                auto result = iterator->Dereference();
                if (auto email = std::dynamic_pointer_cast<IEmailAsset>(result ? result->GetAsset() : nullptr))
                    email->GetSubject();
            }
        }
    }
    store->CloseStore(nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const fs::path root = WorkFolder() / "Mail";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root, ignored);
    Build(root, std::string(reinterpret_cast<const char*>(data), size));

    const std::u16string path = DVPlatform::FromHostPath(root.string());
    int kind = 255;
    AppleMailStoreHelper::DetermineStoreType(path, nullptr, kind);
    int version = 0;
    std::u16string indexPath;
    AppleMailStoreHelper::DeterminEnvelopIndexInfo(path, version, indexPath);
    Walk(std::make_shared<AppleMailDBStoreSQLITE>(path, u"", 0, u""));
    Walk(std::make_shared<AppleMailDBStoreV1>(path, u"", u""));
    Walk(std::make_shared<AppleMailDBStoreV2>(path, u"", u""));
    return 0;
}
