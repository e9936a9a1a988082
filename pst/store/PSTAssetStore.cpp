#include "pst/store/PSTAssetStore.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "pst/ndb/Exceptions.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTTemplateFile.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

constexpr const char16_t* kDefaultPSTDisplayName = u"Outlook Data File";
constexpr const char16_t* kStoreRootName = u"Store Root";

bool HasOSTExtension(const std::u16string& path)
{
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || path.size() - dot != 4)
        return false;
    if (path.find_first_of(u"\\/", dot) != std::u16string::npos)
        return false;
    const char16_t* ost = u".ost";
    for (size_t i = 0; i < 4; ++i) {
        char16_t c = path[dot + i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != ost[i])
            return false;
    }
    return true;
}

enum class PathState { Present, Missing, Unknown };

// Only a definite "not found" counts as missing: a file whose status cannot be read may well be
// a user's mail file behind a fault of the moment, and a new file must never take its place.
PathState StateOf(const std::u16string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(DVPlatform::ToHostPath(path), error);
    if (!error)
        return std::filesystem::exists(status) ? PathState::Present : PathState::Missing;
    return error == std::errc::no_such_file_or_directory ? PathState::Missing : PathState::Unknown;
}

// Why a file could not be opened, in words a user can act on: a file that is no PST or OST at all
// (another kind of file under a .pst name, an empty one), a damaged header, or the engine's word.
std::u16string OpenFailureReason(const std::u16string& path, const std::exception_ptr& failure)
{
    char magic[4] = {};
    std::ifstream file(DVPlatform::ToHostPath(path), std::ios::binary);
    if (!file.read(magic, sizeof magic) || std::memcmp(magic, "!BDN", sizeof magic) != 0)
        return u"it is not a PST or OST file";
    if (!failure)
        return u"it is a PST or OST file of a kind that is not known";
    try {
        std::rethrow_exception(failure);
    } catch (const pstsdk::crc_fail& e) {
        if (e.location() == 0)
            return u"its header is damaged (its checksum does not match)";
        return u"it is damaged (" + DraveneStringUtilities::UTF8ToWide(e.what()) + u")";
    } catch (const pstsdk::invalid_format&) {
        return u"it is a PST or OST file of a kind that is not known";
    } catch (const pstsdk::database_corrupt& e) {
        return u"it is damaged (" + DraveneStringUtilities::UTF8ToWide(e.what()) + u")";
    } catch (const std::exception& e) {
        return DraveneStringUtilities::UTF8ToWide(e.what());
    } catch (...) {
    }
    return u"the reason is not known";
}

struct DefaultFolder {
    const char16_t* name;
    int kind;
};

// The folder of each asset type and the container class kind it is created with.
DefaultFolder DefaultFolderFor(int assetType)
{
    switch (assetType) {
    case AssetTypeEmail: return {u"Inbox", 4};
    case AssetTypeContact: return {u"Contacts", 2};
    case AssetTypeCalendarEvent: return {u"Calendar", 1};
    case AssetTypeTask: return {u"Task", 6};
    case AssetTypeNote: return {u"Note", 5};
    case AssetTypeJournal: return {u"Journal", 3};
    default: return {nullptr, 0};
    }
}

std::u16string HexNodeId(pstsdk::node_id nid)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(nid));
    return DraveneStringUtilities::UTF8ToWide(text);
}

std::u16string Wide(const std::string& text)
{
    return DraveneStringUtilities::UTF8ToWide(text);
}

std::u16string Items(uint64_t count)
{
    return Wide(std::to_string(count)) + (count == 1 ? u" item" : u" items");
}

}  // namespace

PSTAssetStore::PSTAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                             DraveneStringUtilities::TextEncodingRef textEncoding, uint64_t sizeLimit,
                             const std::u16string& databasePath)
    : AssetStoreBase(storePath, displayName.empty() ? std::u16string(kDefaultPSTDisplayName) : displayName,
                     StoreTypePST, databasePath),
      m_textEncoding(std::move(textEncoding)), m_sizeLimit(sizeLimit)
{
    if (HasOSTExtension(storePath))
        storeType = StoreTypeOST;
}

PSTAssetStore::~PSTAssetStore()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    m_textEncoding.reset();
    m_deferredFolders.clear();
    m_pst.reset();
}

int PSTAssetStore::FailOpen(int result)
{
    cancelToken.reset();
    // A file object kept from a failed open would be taken up again by the next open, whatever
    // state the failure left it in.
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    m_deferredFolders.clear();
    m_nodeParents.reset();
    m_pst.reset();
    m_writable = false;
    return result;
}

int PSTAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<IProgressPresenter> progress,
                             std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger, bool create,
                             bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return OperationSuccess;
    try {
        const int base = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (base != OperationSuccess)
            return FailOpen(base);
        {
            std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
            m_logger = logger;
        }
        if (progress)
            progress->SetStatusText(storePath);
        bool created = false;
        switch (StateOf(storePath)) {
        case PathState::Present:
            break;
        case PathState::Missing: {
            if (!create)
                return FailOpen(OperationFailed);
            const int error = CreatePSTFromTemplate(storePath);
            if (error != 0) {
                LogError(u"[Error] The new PST file could not be created at: " + storePath + u" (" +
                         DraveneStringUtilities::UTF8ToWide(std::strerror(error)) + u")");
                return FailOpen(OperationFailed);
            }
            created = true;
            break;
        }
        case PathState::Unknown:
            if (create)
                LogError(u"[Error] Whether a file exists could not be determined; nothing was created at: " +
                         storePath);
            return FailOpen(OperationFailed);
        }
        {
            std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
            try {
                auto db = pstsdk::open_db_file(storePath, !create);
                if (!db)
                    throw pstsdk::invalid_format();
                m_pst = std::make_shared<pstsdk::pst>(std::move(db));
                m_writable = create;
            } catch (...) {
                if (logger)
                    logger->Log(u"Failed to open or recover data from following pst file: \r\n" +
                                    DVPlatform::ToUserPath(storePath) +
                                    u"It does not seem to be a valid pst file. Please contact us if you need "
                                    u"assistance.",
                                true, true);
                // The line above names no reason and, without a logger, reaches no one.
                LogError(u"[Error] " + DVPlatform::ToUserPath(storePath) + u" could not be opened: " +
                         OpenFailureReason(storePath, std::current_exception()) + u".");
                return FailOpen(OperationFailed);
            }
        }
        if (cancel && cancel->IsCancelled()) {
            NotifyStoreClosing(progress, nullptr);
            return FailOpen(OperationCancelled);
        }
        {
            std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
            if (!m_textEncoding)
                m_textEncoding = DraveneStringUtilities::EncodingForCodePage(1252);
            const auto& db = m_pst->get_db();
            if (db->client_version() != 12 && db->format_version() < 20)
                db->set_text_encoding(m_textEncoding);
        }
        if (progress)
            progress->SetDetailText(u"Loading Folders ...");
        std::lock_guard<std::recursive_mutex> folders(folderLock);
        if (created)
            WriteNewStoreName();
        BuildRootFolder();
        if (cancel && cancel->IsCancelled()) {
            SetRootFolder(nullptr);
            return FailOpen(OperationCancelled);
        }
        isOpen = true;
        PostStoreOpenNotification();
        return OperationSuccess;
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PSTAssetStore::OpenStore - %s\n", e.what());
    } catch (...) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PSTAssetStore::OpenStore - unknown failure\n");
    }
    // A store whose open failed shows no half-built folder tree.
    SetRootFolder(nullptr);
    return FailOpen(OperationFailed);
}

// A new file carries the store's display name; it is committed at once so that the file on disk
// is named even when nothing else is ever written into it.
void PSTAssetStore::WriteNewStoreName()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    const auto& db = m_pst->get_db();
    pstsdk::property_bag bag{pstsdk::node(db->open_node(pstsdk::nid_message_store))};
    bag.write_string_prop(pstsdk::tag_display_name, displayName);
    bag.save();
    db->commit(true);
}

// The top PST folder: in files of client version 19 the first normal sub-folder of the root
// folder (the top of the personal folders), in others the root folder itself. A top folder that
// holds items itself goes under a nameless root, so that its items get a folder of their own.
void PSTAssetStore::BuildRootFolder()
{
    std::shared_ptr<pstsdk::folder> top;
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        m_folderNodes.clear();
        m_reportedNodes.clear();
        m_unreadableHierarchies = 0;
        m_nodeParents.reset();
        auto root = m_pst->open_root_folder();
        if (m_pst->get_db()->client_version() == 19) {
            const auto children = root->child_folders();
            if (children.begin() == children.end())
                throw std::runtime_error("the root folder has no normal sub-folder");
            top = *children.begin();
        } else {
            top = root;
        }
        m_folderNodes.insert(top->get_id());
    }
    auto self = shared_from_this();
    auto storeRoot = std::make_shared<PSTAssetFolder>(top, self, std::weak_ptr<AssetFolderBase>(), kStoreRootName);
    const int refreshed = storeRoot->RefreshProperties();
    if (refreshed != OperationSuccess)
        throw std::runtime_error("the top folder could not be read");
    if (storeRoot->GetAssetCount() < 1) {
        SetRootFolder(storeRoot);
        return;
    }
    auto nameless = std::make_shared<PSTAssetFolder>(nullptr, self, std::weak_ptr<AssetFolderBase>(), u"");
    SetRootFolder(nameless);
    auto topFolder = std::make_shared<PSTAssetFolder>(top, self, nameless, u"", 1);
    if (topFolder->RefreshProperties() != OperationSuccess)
        throw std::runtime_error("the top folder could not be read");
    nameless->AddSubFolder(topFolder);
}

void PSTAssetStore::NoteDeferredFolder(const std::shared_ptr<pstsdk::folder>& folder)
{
    folder->set_saves_deferred(true);
    m_deferredFolders.emplace(folder->get_id(), folder);
}

void PSTAssetStore::SaveDeferredFolders()
{
    for (const auto& [id, folder] : m_deferredFolders)
        folder->save();
    m_deferredFolders.clear();
}

int PSTAssetStore::CloseStore(std::shared_ptr<IProgressPresenter> progress, std::shared_ptr<ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    int result = OperationSuccess;
    if (isOpen) {
        if (progress)
            progress->SetDetailText(u"Closing PST Store.");
        {
            std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
            if (m_writable && m_pst) {
                // What the folders saved reaches the file only with a commit.
                try {
                    SaveDeferredFolders();
                    m_pst->get_db()->commit(true);
                } catch (const std::exception& e) {
                    result = OperationFailed;
                    LogError(u"[Error] The PST file could not be written when it was closed: " +
                             DVPlatform::ToUserPath(GetStorePath()) +
                             u" (" + DraveneStringUtilities::UTF8ToWide(e.what()) + u")");
                } catch (...) {
                    result = OperationFailed;
                    LogError(u"[Error] The PST file could not be written when it was closed: " +
                             DVPlatform::ToUserPath(GetStorePath()));
                }
            }
            m_deferredFolders.clear();
            m_nodeParents.reset();
            m_pst.reset();
            m_writable = false;
        }
        AssetStoreBase::CloseStore(progress, cancel);
    }
    return result;
}

int PSTAssetStore::GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<ICancelable> cancel,
                                           std::shared_ptr<ILogger> logger, std::shared_ptr<IAssetFolderMutable>& folder)
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    auto root = rootFolder;
    const DefaultFolder wanted = DefaultFolderFor(assetType);
    if (root && wanted.name) {
        if (create)
            root->CreateAssetFolder(wanted.name, wanted.kind, "TBD-UID", cancel, logger, folder);
        else
            folder = root->FindSubFolderMutableByName(wanted.name);
    }
    return folder ? OperationSuccess : OperationFailed;
}

bool PSTAssetStore::IsUnicode()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return m_pst && m_pst->get_db()->format_version() > 19;
}

DraveneStringUtilities::TextEncodingRef PSTAssetStore::GetTextEncoding()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return m_textEncoding;
}

int PSTAssetStore::SetTextEncoding(DraveneStringUtilities::TextEncodingRef encoding)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return OperationFailed;
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    m_textEncoding = std::move(encoding);
    return OperationSuccess;
}

bool PSTAssetStore::IsWritable()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return m_writable && m_pst;
}

bool PSTAssetStore::IsFileSizeLimitReached()
{
    if (m_sizeLimit == 0)
        return false;
    return std::filesystem::file_size(DVPlatform::ToHostPath(GetStorePath())) >= m_sizeLimit;
}

std::shared_ptr<pstsdk::pst> PSTAssetStore::GetPSTFile()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return m_pst;
}

bool PSTAssetStore::ClaimFolderNode(pstsdk::node_id nid)
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return m_folderNodes.insert(nid).second;
}

void PSTAssetStore::ReportFolderLeftOut(pstsdk::node_id nid, const std::u16string& parentName, const std::string& reason,
                                       const std::u16string& path, std::optional<uint32_t> itemCount)
{
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        if (!m_reportedNodes.insert(nid).second)
            return;
    }
    if (path.empty()) {
        LogError(u"[Error] The PST folder " + HexNodeId(nid) + u" below \"" + parentName + u"\" is left out: " +
                 Wide(reason) + u".");
        return;
    }
    std::u16string held;
    if (itemCount)
        held = *itemCount == 0 ? u" (it holds no items)" : u" with its " + Items(*itemCount);
    LogError(u"[Error] The PST folder \"" + path + u"\" (node " + HexNodeId(nid) + u") is left out" + held + u": " +
             Wide(reason) + u".");
}

void PSTAssetStore::ReportFolderItemsUnreadable(pstsdk::node_id nid, const std::u16string& folderName,
                                                const std::string& reason)
{
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        if (!m_reportedNodes.insert(nid).second)
            return;
    }
    LogError(u"[Error] The items of the PST folder \"" + folderName + u"\" cannot be read and are left out: " +
             DraveneStringUtilities::UTF8ToWide(reason));
}

void PSTAssetStore::ReportSubFoldersUnreadable(const std::u16string& folderName, const std::string& reason)
{
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        ++m_unreadableHierarchies;
    }
    LogError(u"[Error] The sub-folders of the PST folder \"" + folderName + u"\" cannot be read: " +
             DraveneStringUtilities::UTF8ToWide(reason));
}

std::vector<pstsdk::node_id> PSTAssetStore::NodesNamingParent(pstsdk::node_id parent, uint16_t type, bool& complete)
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    complete = false;
    if (!m_pst)
        return {};
    if (!m_nodeParents)
        m_nodeParents = std::make_unique<pstsdk::node_parent_index>(*m_pst->get_db());
    complete = m_nodeParents->complete();
    return m_nodeParents->children(parent, type);
}

void PSTAssetStore::ReportSubFoldersFoundByNode(const std::u16string& folderName, const std::string& reason,
                                                size_t found)
{
    LogInfo(u"[Info] The list of sub-folders of the PST folder \"" + folderName + u"\" cannot be read (" + Wide(reason) +
            u"): its " + Wide(std::to_string(found)) + (found == 1 ? u" sub-folder was" : u" sub-folders were") +
            u" found through the file's node index.");
}

void PSTAssetStore::ReportItemsFoundByNode(pstsdk::node_id nid, const std::u16string& folderName,
                                           const std::string& reason, size_t found, std::optional<uint32_t> itemCount,
                                           bool complete)
{
    const std::u16string listed = u"The list of items of the PST folder \"" + folderName + u"\" cannot be read (" +
                                  Wide(reason) + u"): " + Items(found) + (found == 1 ? u" was" : u" were") +
                                  u" found through the file's node index";
    // The folder's own count says how many it holds; without one, only a whole index does.
    if (itemCount ? found >= *itemCount : complete) {
        LogInfo(u"[Info] " + listed + u".");
        return;
    }
    std::string indexFailure;
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        if (!m_reportedNodes.insert(nid).second)
            return;
        if (m_nodeParents)
            indexFailure = m_nodeParents->failure();
    }
    if (itemCount) {
        const uint64_t missing = *itemCount - found;
        LogError(u"[Error] " + listed + u", " + Wide(std::to_string(missing)) + u" of its " + Items(*itemCount) +
                 (missing == 1 ? u" cannot be found and is" : u" cannot be found and are") + u" left out.");
        return;
    }
    LogError(u"[Error] " + listed + u"; the index cannot be read whole (" + Wide(indexFailure) +
             u"), so others may be left out.");
}

size_t PSTAssetStore::CountFoldersLeftOut()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return m_reportedNodes.size() + m_unreadableHierarchies;
}

std::shared_ptr<ILogger> PSTAssetStore::CurrentLogger()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return m_logger.lock();
}

void PSTAssetStore::LogInfo(const std::u16string& text)
{
    if (const auto logger = CurrentLogger()) {
        logger->Log(text, true, true);
        return;
    }
    DV_LOG(DraveneCommon::LogDiagnostic, "%s INFO: PSTAssetStore - %s\n", DraveneStringUtilities::WideToUTF8(text).c_str());
}

void PSTAssetStore::LogError(const std::u16string& text)
{
    if (const auto logger = CurrentLogger()) {
        logger->Log(text, true, true);
        return;
    }
    DV_LOG(DraveneCommon::LogError, "%s ERROR: PSTAssetStore - %s\n", DraveneStringUtilities::WideToUTF8(text).c_str());
}

}  // namespace DraveneMIMEEngineCommon
