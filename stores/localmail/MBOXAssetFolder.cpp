#include "stores/localmail/MBOXAssetFolder.h"

#include <filesystem>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "core/files/SafeFileNames.h"
#include "assets/mime/LocalFileSeam.h"
#include "core/log/Logger.h"
#include "platform/HostPath.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"
#include "stores/localmail/LocalMailFiles.h"
#include "stores/localmail/MBOXAssetFolderIterator.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Writes an entry into the file as it is made, in pieces: every LF written reaches the file as
// CR LF, as a text-mode stream on Windows writes it. A piece the file does not take fails the
// stream and every later character.
class MBOXEntryAppendBuffer : public std::streambuf {
public:
    explicit MBOXEntryAppendBuffer(DVPlatform::LockedAppendFile& file) : file_(file) { piece_.reserve(kPiece + 2); }
    // Writes what is held; false once any piece was refused.
    bool Finish() { return sync() == 0; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (!Put(traits_type::to_char_type(c)))
            return traits_type::eof();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            if (!Put(s[i]))
                return i;
        return n;
    }
    int sync() override
    {
        if (!failed_ && !piece_.empty())
            failed_ = !file_.Append(piece_.data(), piece_.size());
        piece_.clear();
        return failed_ ? -1 : 0;
    }

private:
    static constexpr size_t kPiece = 64 * 1024;

    bool Put(char c)
    {
        if (c == '\n')
            piece_ += '\r';
        piece_ += c;
        return piece_.size() < kPiece || sync() == 0;
    }

    DVPlatform::LockedAppendFile& file_;
    std::string piece_;
    bool failed_ = false;
};

bool IsMailboxFileName(const std::u16string& name)
{
    if (name.size() != 4)
        return false;
    const std::u16string lower = {static_cast<char16_t>(name[0] | 0x20), static_cast<char16_t>(name[1] | 0x20),
                                  static_cast<char16_t>(name[2] | 0x20), static_cast<char16_t>(name[3] | 0x20)};
    return lower == u"mbox";
}

bool KindUsesSbdDirectories(int kind)
{
    return kind == 3 || kind == 4;
}

// Paths compared as a file system that ignores case does.
bool SamePathText(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] | 0x20) : a[i];
        const char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? static_cast<char16_t>(b[i] | 0x20) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

MBOXAssetFolder::MBOXAssetFolder(const std::u16string& path, const std::u16string& name, bool mailboxDirectory,
                                 std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent,
                                 bool subclassFlag)
    : AssetFolderBase(name.empty() ? LocalMailFiles::Stem(LocalMailFiles::FileName(path)) : name, path,
                      std::move(store), std::move(parent), subclassFlag),
      mboxFilePath_(mailboxDirectory ? LocalMailFiles::Join(path, u"mbox") : path)
{
    folderType = GetParentFolder() ? FolderTypeMail : FolderTypeRoot;
}

MBOXAssetFolder::~MBOXAssetFolder() = default;

int MBOXAssetFolder::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    uint64_t size = 0;
    if (LocalMailFiles::IsRegularFile(mboxFilePath_, &size))
        assetCount = size;
    return 0;
}

std::shared_ptr<IAssetIterator> MBOXAssetFolder::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                                  LoggerPtr logger)
{
    if (kind != AllAssets)
        return nullptr;
    auto self = std::dynamic_pointer_cast<MBOXAssetFolder>(shared_from_this());
    return std::make_shared<MBOXAssetFolderIterator>(std::move(progress), std::move(cancel), std::move(logger),
                                                     std::move(self));
}

std::shared_ptr<MBOXAssetFolder> MBOXAssetFolder::MakeSubFolder(const std::u16string& childPath,
                                                                const std::u16string& childName,
                                                                std::weak_ptr<IAssetStore> store,
                                                                std::weak_ptr<AssetFolderBase> parent,
                                                                bool subclassFlag)
{
    auto owner = store.lock();
    const int kind = owner ? owner->GetStoreType() : 6;
    const std::u16string filePath = KindUsesSbdDirectories(kind) ? childPath : childPath + u".mbox";
    return std::make_shared<MBOXAssetFolder>(filePath, childName, kind == 1, std::move(store), std::move(parent),
                                             subclassFlag);
}

std::u16string MBOXAssetFolder::MapFileName(const std::shared_ptr<IAsset>&)
{
    throw std::runtime_error("MBOXAssetFolder::MapFileName : Not implemented.");
}

bool MBOXAssetFolder::ShouldHandleThisFile(const std::u16string& fileName)
{
    return LocalMailFiles::HasExtension(fileName, u".mbox");
}

bool MBOXAssetFolder::OpenForAppend(const LoggerPtr& logger)
{
    std::lock_guard<std::mutex> hold(appendLock_);
    if (appendFile_.IsOpen())
        return true;
    const std::u16string directory = LocalMailFiles::Parent(mboxFilePath_);
    if (!directory.empty() && !LocalMailFiles::IsDirectory(directory))
        DVFileSystem::CreateFolderTree(
            DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), directory));
    if (appendFile_.Open(mboxFilePath_))
        return true;
    if (logger)
        logger->Log(u"Error while opening file: " + DVPlatform::ToUserPath(mboxFilePath_), true, true);
    return false;
}

bool MBOXAssetFolder::CanMakeFile()
{
    std::lock_guard<std::mutex> hold(appendLock_);
    if (appendFile_.IsOpen() || LocalMailFiles::Exists(mboxFilePath_))
        return true;
    // The directories this probe makes, innermost first, so that it can take them away again.
    std::vector<std::u16string> missing;
    for (std::u16string directory = LocalMailFiles::Parent(mboxFilePath_);
         !directory.empty() && !LocalMailFiles::IsDirectory(directory) && missing.size() < 256;
         directory = LocalMailFiles::Parent(directory)) {
        if (!missing.empty() && missing.back() == directory)
            break;
        missing.push_back(directory);
    }
    if (!missing.empty())
        DVFileSystem::CreateFolderTree(
            DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), missing.front()));
    const bool opened = appendFile_.Open(mboxFilePath_);
    appendFile_.Close();
    std::error_code ignored;
    if (opened)
        std::filesystem::remove(LocalFiles::HostPath(mboxFilePath_), ignored);
    for (const auto& directory : missing)
        std::filesystem::remove(LocalFiles::HostPath(directory), ignored);
    return opened;
}

void MBOXAssetFolder::MappedAsTarget(const LoggerPtr& logger)
{
    if (GetFolderType() == FolderTypeMail)
        OpenForAppend(logger);
}

std::u16string MBOXAssetFolder::ChildDirectory()
{
    if (GetFolderType() == FolderTypeRoot)
        return LocalMailFiles::Parent(path);
    if (LocalMailFiles::IsDirectory(path) && !IsMailboxFileName(LocalMailFiles::FileName(mboxFilePath_)))
        return path;
    auto store = GetStore();
    // Thunderbird and Postbox keep the children of "a.b" in "a.b.sbd", whatever its name's dots.
    if (KindUsesSbdDirectories(store ? store->GetStoreType() : 6))
        return path + u".sbd";
    return LocalMailFiles::Join(LocalMailFiles::Parent(path), LocalMailFiles::Stem(LocalMailFiles::FileName(path)));
}

bool MBOXAssetFolder::ChildFilesTaken(const std::u16string& directory, const std::u16string& name, int kind)
{
    // A child's own file and the directory of its children; another child's must be neither.
    const std::u16string file = LocalMailFiles::Join(directory, name) + (KindUsesSbdDirectories(kind) ? u"" : u".mbox");
    const std::u16string children =
        KindUsesSbdDirectories(kind) ? file + u".sbd" : LocalMailFiles::Join(directory, name);
    for (const auto& sibling : GetSubFoldersMutable()) {
        auto other = std::dynamic_pointer_cast<MBOXAssetFolder>(sibling);
        if (!other)
            continue;
        const std::u16string otherFile = other->GetPath();
        const std::u16string otherChildren = other->ChildDirectory();
        for (const auto* claimed : {&file, &children}) {
            if (SamePathText(*claimed, otherFile) || SamePathText(*claimed, otherChildren))
                return true;
        }
    }
    return false;
}

int MBOXAssetFolder::CreateAssetFolder(const std::u16string& requested, int folderType, const std::string& folderId,
                                       CancelPtr cancel, LoggerPtr logger,
                                       std::shared_ptr<IAssetFolderMutable>& created)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Names from other stores ("..", "Q1/Q2") never leave the store's directories.
    std::u16string wanted = requested;
    Utilities::SanitizeFileName(wanted, u'_');
    // A folder asked for again (an export maps every item) is the one made the first time, also
    // when it was made under another name.
    if (const auto made = madeFor_.find(wanted); made != madeFor_.end()) {
        if (auto child = made->second.lock(); child && FindSubFolderMutableById(child->GetFolderId()) == child) {
            created = child;
            return 0;
        }
        madeFor_.erase(made);
    }
    if (auto existing = FindSubFolderMutableByName(wanted); existing && !renamed_.count(existing.get())) {
        created = existing;
        return 0;
    }
    auto store = GetStore();
    const int kind = store ? store->GetStoreType() : 6;
    const std::u16string directory = ChildDirectory();
    // "Y.mbox" beside "Y" (whose children live in "Y"), or "X.sbd" beside "X": the second takes a
    // name of its own rather than write into the other's files.
    std::u16string name = UniqueSubFolderName(
        wanted, [&](const std::u16string& candidate) { return ChildFilesTaken(directory, candidate, kind); });
    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    auto child = MakeSubFolder(LocalMailFiles::Join(directory, name), name, store, self, false);
    if (!child->CanMakeFile()) {
        std::u16string safe = Utilities::MakeSafeFileName(name, 0);
        if (safe.empty())
            safe = u"_";
        if (auto existing = FindSubFolderMutableByName(safe)) {
            created = existing;
            return 0;
        }
        name = safe;
        child = MakeSubFolder(LocalMailFiles::Join(directory, name), name, store, self, false);
    }
    if (name != wanted) {
        renamed_.insert(child.get());
        if (logger)
            logger->Log(u"[Warning] The folder \"" + requested + u"\" is written as \"" + name +
                            u"\": its files would be another folder's.",
                        true, true);
    }
    madeFor_[wanted] = child;
    created = child;
    AddSubFolder(child);
    AssetFolderBase::CreateAssetFolder(name, folderType, folderId, cancel, logger, created);
    if (folderType == FolderTypeFolder || folderType == 8)
        child->folderType = folderType;
    // The file comes with the first item, or when the folder itself is mapped: a folder made
    // only on the way to a child is a directory for the child, not an empty mailbox.
    return 0;
}

bool MBOXAssetFolder::AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                               LoggerPtr logger)
{
    const bool added = AssetFolderBase::AddAsset(asset, progress, cancel, logger);
    if (GetFolderType() == FolderTypeMail)
        OpenForAppend(logger);
    return added;
}

void MBOXAssetFolder::NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                           LoggerPtr logger)
{
    {
        std::lock_guard<std::mutex> hold(appendLock_);
        appendFile_.Close();
    }
    AssetFolderBase::NotifyContentUpdated(asset, progress, cancel, logger);
}

AssetCopyResult MBOXAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                             LoggerPtr logger, const std::string&)
{
    if (asset && asset->GetAssetType() != AssetTypeEmail) {
        if (logger)
            logger->Log(u"[Error] Can not copy following item as it is not an email:\n" + asset->GetDisplayName(),
                        true, true);
        return AssetCopyResult(1, {});
    }
    if (!OpenForAppend(logger))
        return AssetCopyResult(3, {});
    auto email = std::dynamic_pointer_cast<IEmailAsset>(asset);
    if (!email)
        return AssetCopyResult(3, {});
    // The entry goes into the file as it is made, under the lock, so that another writer can never
    // land inside it and a large entry is never held whole; one that fails half-way is cut off.
    std::lock_guard<std::mutex> hold(appendLock_);
    if (!appendFile_.Lock(appendLockWait_)) {
        if (logger)
            logger->Log(u"[Error] The file is in use by another program: " + DVPlatform::ToUserPath(mboxFilePath_),
                        true, true);
        return AssetCopyResult(3, {});
    }
    const long long start = appendFile_.Size();
    int converted = 3;
    bool written = false;
    {
        MBOXEntryAppendBuffer entry(appendFile_);
        std::ostream out(&entry);
        try {
            if (start >= 0)
                converted = email->ConvertToMBOX(out, cancel, logger);
        } catch (...) {
            appendFile_.Truncate(start);
            appendFile_.Unlock();
            throw;
        }
        written = entry.Finish();
    }
    if (converted == 0 && written) {
        appendFile_.Unlock();
        return AssetCopyResult(0, {});
    }
    if (start >= 0 && !appendFile_.Truncate(start) && logger)
        logger->Log(u"[Error] A message that failed could not be taken out of the file again: " +
                        DVPlatform::ToUserPath(mboxFilePath_),
                    true, true);
    appendFile_.Unlock();
    return AssetCopyResult(converted == 4 ? 6 : 3, {});
}

}  // namespace DraveneMIMEEngineCommon
