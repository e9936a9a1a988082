#include "sources/olk/OLKStore.h"

#include <cstdio>
#include <optional>
#include <filesystem>
#include <system_error>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKFile.h"
#include "sources/olk/OLKRecord.h"
#include "sources/olk/OLKWalk.h"
#include "streams/CacheData.h"
#include "streams/FileData.h"
#include "streams/fs/PathText.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

std::u16string AsciiToWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string LowerAsciiExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

struct OLKListTexts {
    const char* folder;
    const char* unableToSearch;
    const char* corruption;
    const char* unableToLookInside;
    const char* unableToList;
};

// Walks one of the two small record folders; `read` handles each file with its lowered extension.
template <class Read>
void WalkOLKListFolder(const std::u16string& root, const OLKListTexts& texts, Read read)
{
    std::u16string folder = root;
    DVFileSystem::PathText::Join(folder, AsciiToWide(texts.folder));
    const std::string host = DVPlatform::ToHostPath(folder);
    const std::string narrow = OLKNarrowPath(folder);
    std::error_code error;
    const fs::file_status status = fs::status(host, error);
    if (error || !fs::exists(status)) {
        DV_LOG(DraveneCommon::LogDiagnostic, texts.unableToSearch, narrow.c_str());
        return;
    }
    OLKWalkFiles(folder, texts.unableToLookInside, texts.unableToList, [&](const std::u16string& path) {
        try {
            read(LowerAsciiExtension(fs::path(DVPlatform::ToHostPath(path))), path);
        } catch (const std::exception&) {
            DV_LOG(DraveneCommon::LogError, texts.corruption, OLKNarrowPath(path).c_str());
        }
        return true;
    });
}

// Reads the id and, when present, the name of one category or account file.
template <int V>
bool ReadOLKListRecord(const std::u16string& path, uint32_t idProperty, uint32_t nameProperty, uint32_t& id,
                       bool& hasName, std::u16string& name)
{
    OLKPropertyFile<V> file(OpenOLKRecordStream(path), path);
    const OLKWrappedDataPtr idValue = file.FindProperty(idProperty);
    if (!idValue)
        return false;
    id = 0;
    idValue->Seek(0, DVSeekBegin);
    OLKStreamReadUInt32(*idValue, id);
    const OLKWrappedDataPtr nameValue = file.FindProperty(nameProperty);
    hasName = nameValue != nullptr;
    name.clear();
    if (nameValue)
        OLKReadWideText(*nameValue, name);
    return true;
}

const char* ContentFolder(OLKContentKind kind)
{
    switch (kind) {
    case OLKContentKind::MessageSource: return "Message Sources/";
    case OLKContentKind::Attachment: return "Message Attachments/";
    default: return "Images/";
    }
}

// The shared file stream asks the file system for the size on every call, and the windows of a
// record ask for it on every read and seek. The size is taken once and again after each reset
// (a record's reload resets its cache, which resets this).
class OLKFileSizeSnapshot : public DVDataReadable, public DVResetable {
public:
    explicit OLKFileSizeSnapshot(std::shared_ptr<DVFileDataShared> file) : file_(std::move(file)) {}
    void Lock() override { file_->Lock(); }
    void Unlock() override { file_->Unlock(); }
    uint64_t GetSize_UnLocked() override
    {
        if (!size_)
            size_ = file_->GetSize_UnLocked();
        return *size_;
    }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override { return file_->Read_UnLocked(buffer, count); }
    uint64_t Seek_UnLocked(int64_t offset, int origin) override
    {
        if (origin == DVSeekEnd)
            return file_->Seek_UnLocked(static_cast<int64_t>(GetSize_UnLocked()) + offset, DVSeekBegin);
        return file_->Seek_UnLocked(offset, origin);
    }
    void Reset_UnLocked() override
    {
        file_->Reset_UnLocked();
        size_.reset();
    }

private:
    std::shared_ptr<DVFileDataShared> file_;
    std::optional<uint64_t> size_;
};

}  // namespace

std::shared_ptr<DVDataReadable> OpenOLKRecordStream(const std::u16string& path)
{
    return std::make_shared<DVCacheData>(
        std::make_shared<OLKFileSizeSnapshot>(std::make_shared<DVFileDataShared>(path)), 4096);
}

OLKStore::OLKStore(std::u16string rootPath, uint64_t options) : rootPath_(std::move(rootPath)), options_(options) {}

void OLKStore::PrepareCategoryList()
{
    static const OLKListTexts texts{
        "Categories", "%s OLKStore::PrepareCategoryList - unable to search directory '%s'\n",
        "%s ERROR: OLKStore::PrepareCategoryList - Corruption in file :%s\n",
        "%s ERROR: OLKStore::PrepareCategoryList - Unable to look inside :%s\n",
        "%s ERROR: OLKStore::PrepareCategoryList - Unable to list directory '%s'\n"};
    WalkOLKListFolder(rootPath_, texts, [this](const std::string& extension, const std::u16string& path) {
        uint32_t id = 0;
        bool hasName = false;
        std::u16string name;
        bool found = false;
        if (extension == ".olk14category")
            found = ReadOLKListRecord<0>(path, 0x2000, 0x1F01, id, hasName, name);
        else if (extension == ".olk15category")
            found = ReadOLKListRecord<1>(path, 0x03000000, 0x1F000135, id, hasName, name);
        if (found && hasName)
            categories_[id] = name;
    });
}

void OLKStore::PrepareAccountList()
{
    static const OLKListTexts texts{
        "Mail Accounts", "%s OLKStore::PrepareAccountList - unable to search directory '%s'\n",
        "%s ERROR: OLKStore::PrepareAccountList - Corruption in file :%s\n",
        "%s ERROR: OLKStore::PrepareAccountList - Unable to look inside :%s\n",
        "%s ERROR: OLKStore::PrepareAccountList - Unable to list directory '%s'\n"};
    WalkOLKListFolder(rootPath_, texts, [this](const std::string& extension, const std::u16string& path) {
        uint32_t id = 0;
        bool hasName = false;
        std::u16string name;
        bool found = false;
        if (extension == ".olk14mailaccount")
            found = ReadOLKListRecord<0>(path, 0x2000, 0x1F10, id, hasName, name);
        else if (extension == ".olk15mailaccount")
            found = ReadOLKListRecord<1>(path, 0x03000000, 0x1F00012C, id, hasName, name);
        if (found)
            accounts_[id] = OLKAccount{name};
    });
}

std::u16string OLKStore::GetAccountName(uint32_t accountId) const
{
    const auto it = accounts_.find(accountId);
    return it == accounts_.end() ? std::u16string(u"[Root]") : it->second.name;
}

std::vector<std::u16string> OLKStore::GetCategoryNames(const std::vector<uint32_t>& ids) const
{
    std::vector<std::u16string> names;
    for (const uint32_t id : ids) {
        const auto it = categories_.find(id);
        if (it != categories_.end())
            names.push_back(it->second);
    }
    return names;
}

std::u16string OLKContentRelativePath(OLKContentKind kind, uint32_t n)
{
    static const char* const kPrefixes[] = {"K/x27_", "K/x26_", "K/x22_"};
    static const char* const kExtensions[] = {".olk14MsgSource", ".olk14MsgAttach", ".olk14Image"};
    const int index = static_cast<int>(kind);
    char text[160];
    std::snprintf(text, sizeof text, "%s0T/%uB/%uM/%u%s%u%s", ContentFolder(kind), (n / 1000000000u) % 1000u,
                  (n / 1000000u) % 1000u, (n / 1000u) % 1000u, kPrefixes[index], n, kExtensions[index]);
    return AsciiToWide(text);
}

std::u16string OLKContentRelativePath(OLKContentKind kind, const OLKSourceId& u)
{
    static const char* const kExtensions[] = {".olk15MsgSource", ".olk15MsgAttachment", ".olk15Image"};
    std::string text = ContentFolder(kind) + std::to_string(u[0]) + "/";
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < u.size(); ++i) {
        text.push_back(kHex[u[i] >> 4]);
        text.push_back(kHex[u[i] & 0xF]);
        if (i == 3 || i == 5 || i == 7 || i == 9)
            text.push_back('-');
    }
    text += kExtensions[static_cast<int>(kind)];
    return AsciiToWide(text);
}

std::u16string OLKFindExistingPath(const std::u16string& root, const std::u16string& relative)
{
    std::u16string exact = root;
    DVFileSystem::PathText::Join(exact, relative);
    std::error_code error;
    if (fs::exists(DVPlatform::ToHostPath(exact), error))
        return exact;
    // One component at a time, each matched without regard to ASCII case.
    fs::path current = DVPlatform::ToHostPath(root);
    if (!fs::is_directory(current, error))
        return {};
    const fs::path rest = DVPlatform::ToHostPath(relative);
    for (const auto& component : rest.relative_path()) {
        const std::string wanted = component.string();
        if (wanted.empty())
            continue;
        fs::path match;
        fs::directory_iterator it(current, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            if (EqualsIgnoringAsciiCase(it->path().filename().string(), wanted)) {
                match = it->path();
                break;
            }
        }
        if (match.empty())
            return {};
        current = match;
    }
    return DVPlatform::FromHostPath(current.native());
}

std::u16string OLKStore::GetMessageSourcePath(uint32_t reference) const
{
    if (reference == 0xFFFFFFFFu)
        return {};
    std::u16string path = rootPath_;
    DVFileSystem::PathText::Join(path, OLKContentRelativePath(OLKContentKind::MessageSource, reference));
    return path;
}

std::u16string OLKStore::GetMessageSourcePath(const OLKSourceId& reference) const
{
    if (reference == OLKSourceId{})
        return {};
    std::u16string path = rootPath_;
    DVFileSystem::PathText::Join(path, OLKContentRelativePath(OLKContentKind::MessageSource, reference));
    return path;
}

template <class Reference>
std::shared_ptr<DVDataReadable> OLKStore::OpenContent(OLKContentKind kind, const Reference& reference) const
{
    constexpr int V = std::is_same_v<Reference, uint32_t> ? 0 : 1;
    bool noSource = false;
    if (kind == OLKContentKind::MessageSource) {
        if constexpr (V == 0)
            noSource = reference == 0xFFFFFFFFu;
        else
            noSource = reference == OLKSourceId{};
    }
    std::u16string path;
    if (!noSource)
        path = OLKFindExistingPath(rootPath_, OLKContentRelativePath(kind, reference));
    if (path.empty()) {
        if (kind != OLKContentKind::MessageSource || (options_ & MessageSources) == 0)
            return nullptr;
        const auto& relocated = [this]() -> const auto& {
            if constexpr (V == 0)
                return relocatedV0_;
            else
                return relocatedV1_;
        }();
        const auto it = relocated.find(reference);
        if (it == relocated.end())
            return nullptr;
        std::error_code error;
        if (!fs::exists(DVPlatform::ToHostPath(it->second), error))
            return nullptr;
        path = it->second;
    }
    try {
        OLKDataFile<V> file(OpenOLKRecordStream(path), path);
        return file.GetDataStream();
    } catch (const std::exception&) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Corruption in file :%s\n", OLKNarrowPath(path).c_str());
        return nullptr;
    }
}

std::shared_ptr<DVDataReadable> OLKStore::OpenMessageSource(uint32_t reference) const
{
    return OpenContent(OLKContentKind::MessageSource, reference);
}

std::shared_ptr<DVDataReadable> OLKStore::OpenMessageSource(const OLKSourceId& reference) const
{
    return OpenContent(OLKContentKind::MessageSource, reference);
}

std::shared_ptr<DVDataReadable> OLKStore::OpenAttachmentData(uint32_t reference) const
{
    return OpenContent(OLKContentKind::Attachment, reference);
}

std::shared_ptr<DVDataReadable> OLKStore::OpenAttachmentData(const OLKSourceId& reference) const
{
    return OpenContent(OLKContentKind::Attachment, reference);
}

std::shared_ptr<DVDataReadable> OLKStore::OpenImageData(uint32_t reference) const
{
    return OpenContent(OLKContentKind::Image, reference);
}

std::shared_ptr<DVDataReadable> OLKStore::OpenImageData(const OLKSourceId& reference) const
{
    return OpenContent(OLKContentKind::Image, reference);
}

bool CheckFolderClass(const std::shared_ptr<OLKContainer>& container)
{
    uint32_t folderClass = 0;
    if (auto* folder = dynamic_cast<OLKFolder<0>*>(container.get()))
        return folder->GetFolderClass(folderClass) && folderClass == 0x6C634664;
    if (auto* folder = dynamic_cast<OLKFolder<1>*>(container.get()))
        return folder->GetFolderClass(folderClass) && folderClass == 0x6C634664;
    return true;
}

}  // namespace olkintp
