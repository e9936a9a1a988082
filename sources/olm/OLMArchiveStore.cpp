/*
 * Turns the flat list of entries in an archive into a tree of folders. PrepareFolders first scans
 * the entries into a tree of OLMArchiveEntry nodes, with attachment files set apart in an index by
 * name, and then builds the account, calendar, contact and mail folders from that tree. List files
 * are read and parsed while the folders are built; message files are only counted here. Where both
 * locks are held, storeLock is taken before folderLock, and new code must keep that order. Damage
 * found on the way is logged, and the rest of the archive is still used as far as it can be read.
 */
#include "sources/olm/OLMArchiveStore.h"

#include <stdexcept>

#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "sources/olm/OLMItemFolders.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Folds only A to Z, so the result does not depend on the locale. Both texts must end together:
// "LOCAL" equals "Local", but "Locals" does not.
bool EqualsIgnoringAsciiCaseOLM(const std::u16string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char16_t x = a[i];
        char16_t y = static_cast<unsigned char>(b[i]);
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::u16string OLMAscii(const char* text)
{
    // Widens char by char, which is right for ASCII only; a UTF-8 name has to go through
    // UTF8ToWide.
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string LastPathElement(const std::u16string& path)
{
    // Takes either kind of slash, whatever the platform. A path that ends in one gives an empty
    // name.
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

void ReplaceFirst(std::u16string& text, const std::u16string& what, const std::u16string& with)
{
    const size_t at = text.find(what);
    if (at != std::u16string::npos)
        text.replace(at, what.size(), with);
}

}  // namespace

OLMAssetFolder::OLMAssetFolder(std::shared_ptr<OLMArchiveEntry> entry, std::weak_ptr<IAssetStore> store,
                               std::shared_ptr<AssetFolderBase> parent, const std::u16string& name, int type)
    : AssetFolderBase(name, u"", std::move(store), parent, false), entry_(std::move(entry))
{
    // The root is made with 9, the "Local" branch with 8, and accounts and plain folders with 7.
    folderType = type;
}

std::shared_ptr<IAssetIterator> OLMAssetFolder::GetAssetIterator(int, ProgressPtr, CancelPtr, LoggerPtr)
{
    // A folder of this class has no items of its own to walk, so callers must be ready for null.
    return nullptr;
}

std::u16string OLMAssetFolder::MapFileName(const std::shared_ptr<IAsset>&)
{
    // Code that walks folders of several kinds must not ask an archive folder for this, or it has
    // to catch the exception.
    throw std::runtime_error("OLMAssetFolder::MapFileName : Not implemented.");
}

bool OLMAssetFolder::ShouldHandleThisFile(const std::u16string&)
{
    throw std::runtime_error("OLMAssetFolder::ShouldHandleThisFile : Not implemented.");
}

bool OLMAssetFolder::AddUniqueSubFolder(const std::shared_ptr<AssetFolderBase>& child)
{
    // The cast gives null when the store is gone or is of another kind; the child is then handed
    // to the base without a logger.
    const auto store = std::dynamic_pointer_cast<OLMArchiveStore>(GetStore());
    return AssetFolderBase::AddUniqueSubFolder(child, store ? store->PreparationLogger() : nullptr, u"OLM folder");
}

OLMArchiveStore::OLMArchiveStore(const std::u16string& path, const std::u16string& displayName,
                                 const std::u16string& databasePath)
    : AssetStoreBase(path, displayName.empty() ? LastPathElement(path) : displayName, 8, databasePath)
{
}

OLMArchiveStore::~OLMArchiveStore()
{
    // Lets go of the store's own references only. Whoever took the proxy or the tree through a
    // getter keeps it alive.
    fileProxy_.reset();
    rootEntry_.reset();
}

std::shared_ptr<OLMFileProxy> OLMArchiveStore::GetFileProxy()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return fileProxy_;
}

std::shared_ptr<const OLMAttachmentIndex> OLMArchiveStore::GetAttachmentIndex()
{
    // The caller gets a share of the current index. A later scan fills a new one and swaps the
    // pointer, so an index already handed out does not change under its reader.
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return attachmentIndex_;
}

std::shared_ptr<OLMArchiveEntry> OLMArchiveStore::GetRootEntry()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return rootEntry_;
}

int OLMArchiveStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                               std::shared_ptr<DraveneCommon::ICancelable> cancel,
                               std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt, StoreKey key,
                               std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    try {
        // Opening an open store succeeds at once and does not scan again.
        if (isOpen)
            return 0;
        // The base goes first, and its error code is passed on before a file proxy is made.
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (opened != 0)
            return opened;
        fileProxy_ = std::make_shared<OLMFileProxy>(storePath);
        if (progress)
            progress->SetStatusText(storePath);
        std::lock_guard<std::recursive_mutex> holdFolders(folderLock);
        if (!fileProxy_->Open())
            return 2;
        const int finished = FinishOpenStore(folderIds, progress, cancel, logger);
        // A failed finish must not leave a partly built folder tree reachable through the root.
        if (finished != 0)
            SetRootFolder(nullptr);
        return finished;
    } catch (...) {
        // Whatever is thrown above ends as code 2, with no root folder, and does not reach the
        // caller.
        SetRootFolder(nullptr);
        return 2;
    }
}

int OLMArchiveStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                    std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                    std::shared_ptr<DraveneCommon::ILogger> logger)
{
    // Needs the proxy that OpenStore makes; without it there is nothing to list.
    if (!fileProxy_ || !fileProxy_->Open())
        return 2;
    // Set before the scan, because the report on left-out entries and the reading of list files
    // both log through it.
    logger_ = logger;
    ScanArchive(progress, cancel);
    // shared_from_this needs a store that is already owned by a shared_ptr, so one built on the
    // stack could not be prepared.
    auto self = std::static_pointer_cast<AssetStoreBase>(shared_from_this());
    auto root = std::make_shared<OLMAssetFolder>(rootEntry_, self, nullptr, LastPathElement(storePath), 9);
    // The root has to be in place before BuildAccountFolders runs, since that method fetches it
    // from rootFolder and does nothing without it.
    SetRootFolder(root);
    BuildAccountFolders(cancel);
    return 0;
}

void OLMArchiveStore::ScanArchive(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                  const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    // Every scan starts a tree of its own from the archive's first entry.
    auto root = std::make_shared<OLMArchiveEntry>();
    root->name = u"Top of the folder";
    auto attachments = std::make_shared<OLMAttachmentIndex>();
    const std::u16string attachmentsFolder = OLMAscii(kAttachmentsFolder);
    fileProxy_->ResetEnumeration();
    OLMArchiveEntryInfo info;
    std::vector<OLMPathComponent> components;
    while (fileProxy_->GetNextEntry(info)) {
        // Cancelling ends the listing but is no error: the entries read so far still become the
        // tree, and PrepareFolders still returns 0.
        if (cancel && cancel->IsCancelled())
            break;
        const std::u16string name = DraveneStringUtilities::UTF8ToWide(info.name);
        // A name that ends in "/" is a directory entry whatever size its record claims.
        const bool directory = info.size == 0 || (!info.name.empty() && info.name.back() == '/');
        components.clear();
        // An entry of size 0 is passed as a directory too, whatever its name.
        SplitEntryPath(name, components, directory);
        if (components.empty())
            continue;
        // The directory record of an attachments folder is dropped, so it does not make a folder
        // node by itself.
        if (directory && components.back().name == attachmentsFolder)
            continue;
        // Attachment files are found by their full name, wherever they lie in the archive.
        if (components.size() >= 2 && components[components.size() - 2].name == attachmentsFolder) {
            (*attachments)[info.name] = info.locator;
            // The index is keyed by the raw name from the archive, not the widened one, so
            // look-ups must use the same bytes. When a name occurs twice the last entry wins,
            // whereas the tree keeps the first.
            continue;
        }
        AddEntryPath(root, components, info.locator);
        if (progress)
            progress->SetDetailText(OLMEntryDetailText(name));
    }
    // Put in place only after the loop, so folders that still hold nodes of an earlier tree see
    // them unchanged.
    rootEntry_ = root;
    attachmentIndex_ = attachments;
    NameWhatTheListingLeftOut();
}

void OLMArchiveStore::NameWhatTheListingLeftOut()
{
    // The lines are collected before any is logged, so that the whole report can be compared with
    // the last one.
    std::vector<std::u16string> lines;
    // Each entry the listing had to pass over is named; the entries after it are still read.
    entriesLeftOut_ = {};
    for (const std::string& refused : fileProxy_->RefusedEntries()) {
        const std::u16string name = DraveneStringUtilities::UTF8ToWide(refused);
        entriesLeftOut_.Add(name);
        lines.push_back(u"[Error] The archive entry \"" + name +
                        u"\" is left out: its central record's ZIP64 extra field is damaged.");
    }
    // The proxy may count more refused entries than it names: 120 counted with 100 named leaves 20
    // for the summary line. The count must not be below the number of names, as the subtraction is
    // unsigned.
    const uint64_t unnamed = fileProxy_->RefusedEntryCount() - fileProxy_->RefusedEntries().size();
    entriesLeftOut_.count += static_cast<size_t>(unnamed);
    if (unnamed > 0)
        lines.push_back(u"[Error] " + DraveneStringUtilities::UTF8ToWide(std::to_string(unnamed)) +
                        u" more archive entries are left out: their central records' ZIP64 extra fields are damaged.");
    // A walk of the local headers that met damage cannot know what lay beyond it.
    const OLMFileProxy::ListingStop& stop = fileProxy_->ListingCutShort();
    // An empty reason means the listing was not cut short. Otherwise the number of lost entries is
    // unknown, which is why a flag is set rather than a count.
    if (!stop.reason.empty()) {
        entriesLeftOut_.cutShort = true;
        const std::u16string at = DraveneStringUtilities::UTF8ToWide(std::to_string(stop.offset));
        const std::u16string reason = DraveneStringUtilities::UTF8ToWide(stop.reason);
        if (!stop.entry.empty()) {
            const std::u16string name = DraveneStringUtilities::UTF8ToWide(stop.entry);
            entriesLeftOut_.Add(name);
            lines.push_back(u"[Error] The archive entry \"" + name + u"\" at byte " + at +
                            u" and every entry after it are left out: " + reason + u".");
        } else {
            lines.push_back(u"[Error] Every archive entry from byte " + at + u" on is left out: " + reason + u".");
        }
    }
    // A run prepares the folders more than once: the same log hears of the same damage once.
    if (!logger_ || (logger_ == leftOutLoggedTo_ && lines == leftOutLines_))
        return;
    // Reached when the logger or the report differs from last time, so a new logger gets the full
    // list even if the damage is already known.
    for (const std::u16string& line : lines)
        logger_->Log(line, true, true);
    leftOutLoggedTo_ = logger_;
    leftOutLines_ = std::move(lines);
}

IAssetStore::LeftOutNames OLMArchiveStore::GetEntriesLeftOut()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return entriesLeftOut_;
}

void AddEntryPath(const std::shared_ptr<OLMArchiveEntry>& start, const std::vector<OLMPathComponent>& components,
                  uint64_t locator)
{
    std::shared_ptr<OLMArchiveEntry> node = start;
    for (const OLMPathComponent& component : components) {
        if (component.isFolder) {
            // The look-up makes an empty slot for a new name, which is filled at once. Entries
            // with the same parents therefore meet in one node: "a/b/1.xml" and "a/b/2.xml" share
            // a single "b".
            auto& child = node->folders[component.name];
            if (!child) {
                child = std::make_shared<OLMArchiveEntry>();
                child->name = component.name;
                // A name that holds entries is a folder: a record of it as a file is no item.
                node->files.erase(component.name);
            }
            node = child;
        } else {
            // The counterpart of the erase above: a name that is already a folder is not added as
            // a file. Whichever record comes first, the folder wins.
            if (node->folders.count(component.name) != 0)
                return;
            auto file = std::make_shared<OLMArchiveEntry>();
            file->name = component.name;
            file->isFolder = false;
            file->locator = locator;
            // emplace does not overwrite, so of two files with the same path the first one listed
            // stays.
            node->files.emplace(component.name, file);
            // A file ends the path (only the last component is one).
            return;
        }
    }
}

bool IsMessageFile(const OLMArchiveEntry& file)
{
    const std::u16string& name = file.name;
    // The name must be longer than the extension, so a file called just ".xml" is no message. Case
    // is ignored here.
    return !file.isFolder && name.size() > 4 && EqualsIgnoringAsciiCaseOLM(name.substr(name.size() - 4), ".xml");
}

uint64_t CountMessageFiles(const OLMArchiveEntry& node)
{
    // Counts the files directly in this node; those in its sub-folders are not included.
    uint64_t count = 0;
    for (const auto& [name, file] : node.files)
        if (IsMessageFile(*file))
            ++count;
    return count;
}

std::u16string OLMEntryDetailText(std::u16string name)
{
    // Only the first match of each text is replaced: "x/com.microsoft.__Messages/Inbox/1.xml"
    // becomes "x/Inbox/1". The parameter is a copy, so the name used for the tree keeps its full
    // form.
    ReplaceFirst(name, u"com.microsoft.__Messages/", u"");
    ReplaceFirst(name, u"__message_attachment__", u"Email-");
    ReplaceFirst(name, u".xml", u"");
    return name;
}

void OLMArchiveStore::BuildAccountFolders(const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    // Same order as in OpenStore, so the two cannot block each other. The mutexes are recursive,
    // so a thread that already holds them may come in again.
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    std::lock_guard<std::recursive_mutex> holdFolders(folderLock);
    auto root = std::dynamic_pointer_cast<OLMAssetFolder>(rootFolder);
    if (!root)
        return;
    auto self = std::static_pointer_cast<AssetStoreBase>(shared_from_this());
    for (const auto& [name, node] : rootEntry_->folders) {
        // Asked between top-level folders only; the branches linked before a cancel stay.
        if (cancel && cancel->IsCancelled())
            return;
        if (EqualsIgnoringAsciiCaseOLM(name, "Local")) {
            auto local = std::make_shared<OLMAssetFolder>(node, self, root, u"On My Computer", 8);
            PopulateFolder(local, node);
            // A branch without any sub-folder is not linked, so it does not show up under the
            // root.
            if (local->GetSubFolderCount() > 0)
                root->AddUniqueSubFolder(local);
        } else if (EqualsIgnoringAsciiCaseOLM(name, "Accounts")) {
            // "Accounts" gets no folder of its own: each folder inside it is linked directly under
            // the root. Top-level names other than these two are passed over.
            for (const auto& [accountName, accountNode] : node->folders) {
                auto account = std::make_shared<OLMAssetFolder>(accountNode, self, root, accountName, 7);
                PopulateFolder(account, accountNode);
                if (account->GetSubFolderCount() > 0)
                    root->AddUniqueSubFolder(account);
            }
        }
    }
}

void OLMArchiveStore::PopulateFolder(const std::shared_ptr<OLMAssetFolder>& folder,
                                     const std::shared_ptr<OLMArchiveEntry>& node)
{
    // This call goes down through all levels, while the next looks only at the messages folder
    // directly inside `node`.
    BuildSubFolders(folder, node);
    BuildMailFolders(folder, node);
}

void OLMArchiveStore::BuildSubFolders(const std::shared_ptr<OLMAssetFolder>& folder,
                                      const std::shared_ptr<OLMArchiveEntry>& node)
{
    // Plain folders nest as deep as the entry names do; entry names are at most 1023 bytes, so
    // the recursion stays below about 512 levels.
    auto self = std::static_pointer_cast<AssetStoreBase>(shared_from_this());
    for (const auto& [name, child] : node->folders) {
        // Left to BuildMailFolders; otherwise the mail folders would appear a second time as plain
        // ones.
        if (EqualsIgnoringAsciiCaseOLM(name, kMessagesFolder))
            continue;
        auto sub = std::make_shared<OLMAssetFolder>(child, self, folder, name, 7);
        // Linked before its own sub-folders are built, and let go again when it stays empty:
        // every link re-derives the ids of all folders below, so linking a built branch would
        // cost the cube of the depth.
        folder->AddUniqueSubFolder(sub);
        BuildSubFolders(sub, child);
        // Calendar and contact folders added by the recursion count as well, so a folder is let go
        // only when nothing at all was built below it.
        if (sub->GetSubFolderCount() == 0)
            folder->RemoveSubFolderById(sub->GetFolderId());
    }
    for (const auto& [name, file] : node->files) {
        // The length test keeps the subtraction from wrapping. Unlike IsMessageFile, this match is
        // exact, so "A.XML" is not read as a list file.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, u".xml") == 0)
            AddItemListFolders(folder, file);
    }
}

void OLMArchiveStore::AddItemListFolders(const std::shared_ptr<OLMAssetFolder>& folder,
                                         const std::shared_ptr<OLMArchiveEntry>& file)
{
    std::vector<uint8_t> bytes;
    const bool read = fileProxy_->ReadEntry(file->locator, bytes);
    // A failed read is logged, but an entry that reads as empty is passed over in silence. In both
    // cases the other list files are still tried.
    if (!read || bytes.empty()) {
        if (!read && logger_)
            logger_->Log(u"[Error] Can not read the list file of the archive: " + file->name, true, true);
        return;
    }
    auto document = std::make_shared<pugi::xml_document>();
    // pugixml keeps the nodes it parsed before an error, so a damaged list can still give a folder
    // with the items up to the damage.
    const pugi::xml_parse_result parsed = LoadOLMDocument(*document, bytes.data(), bytes.size());
    if (!parsed && logger_)
        logger_->Log(u"[Error] The list file of the archive is damaged, read as far as it goes: " + file->name +
                         u" (" + DraveneStringUtilities::UTF8ToWide(parsed.description()) + u")",
                     true, true);
    auto self = std::static_pointer_cast<AssetStoreBase>(shared_from_this());
    // The root element decides the kind, not the file's name, and a file with neither element
    // gives no folder. The folder receives the parsed document, so the list is not parsed again
    // for it here.
    if (document->child("appointments"))
        folder->AddUniqueSubFolder(std::make_shared<OLMCalendarFolder>(document, self, folder, file));
    if (document->child("contacts"))
        folder->AddUniqueSubFolder(std::make_shared<OLMContactsFolder>(document, self, folder, file));
}

void OLMArchiveStore::BuildMailFolders(const std::shared_ptr<OLMAssetFolder>& folder,
                                       const std::shared_ptr<OLMArchiveEntry>& node)
{
    auto self = std::static_pointer_cast<AssetStoreBase>(shared_from_this());
    for (const auto& [name, messages] : node->folders) {
        // The loop goes on after a match, so messages folders whose names differ only in case are
        // all used.
        if (!EqualsIgnoringAsciiCaseOLM(name, kMessagesFolder))
            continue;
        // Only folders directly inside the messages folder become mail folders here; files lying
        // beside them are not looked at.
        for (const auto& [mailName, mailNode] : messages->folders) {
            auto mail =
                std::make_shared<OLMEmailFolder>(mailNode, self, folder, mailName, CountMessageFiles(*mailNode));
            folder->AddUniqueSubFolder(mail);
            mail->RefreshProperties();
        }
    }
}

}  // namespace DraveneMIMEEngineCommon
