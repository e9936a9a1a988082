// The folder discovery of the IMAP store: one folder-list command, the tree of mailboxes with
// their special-use attributes, the INBOX, the hierarchy delimiter and the checksum of the status
// lines, then the status of every mailbox from the list's STATUS values or from the server.
#include <map>
#include <string>

#include "core/log/GlobalLog.h"
#include "core/text/CRC32.h"
#include "core/text/IMAPModifiedUTF7.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/OperationResultCode.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "sources/imap/IMAPResponseTokens.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::ICancelable;
using DraveneCommon::ILogger;
using DraveneCommon::IProgressPresenter;
using namespace DraveneCommon;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;

namespace {

// Deepest mailbox hierarchy taken into the tree; deeper names are reported and left out, so no
// server can make the tree walks recurse without bound.
constexpr size_t kMaxIMAPFolderLevels = 128;

using IMAPStatusMap = std::map<std::string, std::string>;

uint16_t ListAttributeBits(const DVIMAP::IMAPListEntry& entry)
{
    static const std::map<std::string, uint16_t> kBits = {
        {"\\all", IMAPAttributeAll},         {"\\inbox", IMAPAttributeInbox},
        {"\\archive", IMAPAttributeArchive}, {"\\drafts", IMAPAttributeDrafts},
        {"\\flagged", IMAPAttributeFlagged}, {"\\important", IMAPAttributeImportant},
        {"\\junk", IMAPAttributeJunk},       {"\\sent", IMAPAttributeSent},
        {"\\trash", IMAPAttributeTrash},     {"\\noselect", IMAPAttributeNoSelect},
        {"\\nonexistent", IMAPAttributeNoSelect},
    };
    uint16_t bits = 0;
    for (const auto& attribute : entry.attributes) {
        std::string lower = attribute;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const auto found = kBits.find(lower); found != kBits.end())
            bits |= found->second;
    }
    if (DVIMAP::EqualsIgnoringASCIICase(entry.name, "inbox"))
        bits |= IMAPAttributeInbox;
    return bits;
}

std::vector<std::string> SplitMailboxLevels(const std::string& name, const std::optional<std::string>& delimiter)
{
    if (!delimiter)
        return {name};
    std::vector<std::string> levels;
    size_t at = 0;
    while (at < name.size()) {
        const size_t end = std::min(name.find_first_of(*delimiter, at), name.size());
        if (end > at)
            levels.push_back(name.substr(at, end - at));
        at = end + 1;
    }
    return levels;
}

// Mailbox names compare byte for byte, except INBOX, which is one mailbox in any case
// ("Inbox" listed, "INBOX.Sent" below it).
bool SameMailboxPath(const std::u16string& a, const std::u16string& b, char16_t delimiter)
{
    if (a == b)
        return true;
    constexpr size_t kInbox = 5;
    if (a.size() != b.size() || a.size() < kInbox)
        return false;
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (size_t i = 0; i < kInbox; ++i) {
        if (upper(a[i]) != u"INBOX"[i] || upper(b[i]) != u"INBOX"[i])
            return false;
    }
    return (a.size() == kInbox || (delimiter != 0 && a[kInbox] == delimiter)) &&
           a.compare(kInbox, std::u16string::npos, b, kInbox, std::u16string::npos) == 0;
}

// The child that stands for the mailbox `path`: folder names compare without regard to case, the
// server's names do not, so "work" is not the folder of "Work".
std::shared_ptr<IMAPAssetFolder> ChildWithMailboxPath(IMAPAssetFolder& parent, const std::u16string& display,
                                                      const std::u16string& path, char16_t delimiter)
{
    auto named = std::dynamic_pointer_cast<IMAPAssetFolder>(parent.GetSubFolderByName(display));
    if (!named || SameMailboxPath(named->GetPath(), path, delimiter))
        return named;
    for (const auto& child : parent.GetSubFoldersMutable()) {
        if (SameMailboxPath(child->GetPath(), path, delimiter))
            return std::dynamic_pointer_cast<IMAPAssetFolder>(child);
    }
    return nullptr;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && DVIMAP::EqualsIgnoringASCIICase(text.substr(0, prefix.size()), prefix);
}

// The folders a run leaves alone. The ids come from an earlier run: a folder whose status was
// read then has the id "path.UIDVALIDITY", which a tree built afresh gives it only once it asked
// the server, so such a folder is known by its path; a folder of a name-based id by that id.
struct ExcludedFolders {
    explicit ExcludedFolders(const FolderIdSet& folderIds) : ids(folderIds)
    {
        for (const auto& id : ids) {
            const size_t dot = id.rfind('.');
            if (dot == std::string::npos || dot == 0)
                continue;
            const auto validity = DVIMAP::ParseIMAPNumber32(std::string_view(id).substr(dot + 1));
            if (validity && *validity != 0)
                validityOfPath.emplace(id.substr(0, dot), *validity);
        }
    }

    // Whether the run leaves `folder` alone; a folder known by its path takes its old id.
    bool LeavesAlone(IMAPAssetFolder& folder) const
    {
        if (ids.count(folder.GetFolderId()))
            return true;
        const auto found = validityOfPath.find(WideToUTF8(folder.GetPath()));
        if (found == validityOfPath.end())
            return false;
        folder.AdoptUIDValidity(found->second);
        return true;
    }

    const FolderIdSet& ids;
    std::map<std::string, uint32_t> validityOfPath;
};

int PrepareIMAPFolderContent(const std::shared_ptr<IMAPAssetFolder>& folder, const IMAPStatusMap& statuses,
                             const ExcludedFolders& excluded, const std::shared_ptr<IProgressPresenter>& progress,
                             const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<ILogger>& logger)
{
    if (progress)
        progress->SetSecondaryText(u"Reading folder -  \"" + folder->GetName() + u"\"");
    const auto status = statuses.find(WideToUTF8(folder->GetPath()));
    const std::string text = status == statuses.end() ? std::string() : status->second;
    int result = excluded.LeavesAlone(*folder) ? 0 : folder->RefreshFolderStatus(cancel, logger, text);
    if (cancel && cancel->IsCancelled())
        return OperationCancelled;
    if (result == OperationFailed)
        result = OperationDoneWithWarnings;
    else if (result != OperationSuccess)
        return result;
    for (const auto& child : folder->GetSubFolders()) {
        auto imapChild = std::dynamic_pointer_cast<IMAPAssetFolder>(child);
        if (!imapChild)
            continue;
        const int childResult = PrepareIMAPFolderContent(imapChild, statuses, excluded, progress, cancel, logger);
        if (childResult == OperationFailed || childResult == OperationDoneWithWarnings) {
            result = OperationDoneWithWarnings;
        } else if (childResult != OperationSuccess) {
            result = childResult;
            break;
        }
    }
    return result;
}

}  // namespace

void IMAPAssetFolder::AdoptUIDValidity(uint32_t validity)
{
    uidValidity_ = validity;
    SetFolderId(MakeFolderId());
    for (const auto& child : GetSubFoldersMutable()) {
        if (auto imapChild = std::dynamic_pointer_cast<IMAPAssetFolder>(child))
            imapChild->SetFolderId(imapChild->MakeFolderId());
    }
}

std::string IMAPFolderListCommand(uint16_t capabilities)
{
    return (capabilities & DVIMAP::IMAPCapabilitySpecialUse)
               ? "LIST \"\" * RETURN (STATUS (UIDNEXT MESSAGES UIDVALIDITY) SPECIAL-USE)"
               : "LIST \"\" * RETURN (STATUS (UIDNEXT MESSAGES UIDVALIDITY))";
}

uint32_t IMAPStatusLinesChecksum(std::string_view answer, bool* any)
{
    uint32_t checksum = 0;
    bool found = false;
    DVIMAP::IMAPResponse response;
    while (DVIMAP::NextIMAPResponse(answer, response)) {
        if (StartsWithIgnoringCase(response.raw, "* STATUS")) {
            checksum = DraveneStringUtilities::CRC32Update(checksum, response.raw.data(), response.raw.size());
            found = true;
        }
    }
    if (any)
        *any = found;
    return checksum;
}

int IMAPAssetStore::PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<IProgressPresenter> progress,
                                   std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger)
{
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    std::lock_guard<std::recursive_mutex> holdTree(folderLock);
    int result = PrepareFoldersLocked(folderIds, progress, cancel, logger);
    if (cancel && cancel->IsCancelled())
        result = OperationCancelled;
    return result;
}

int IMAPAssetStore::PrepareFoldersLocked(const FolderIdSet& folderIds, std::shared_ptr<IProgressPresenter> progress,
                                         std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger)
{
    LogIMAPLine(logger, "Preparing folders.");
    if (progress)
        progress->SetSecondaryText(u"Reading list of folders from server ...");
    const auto self = std::static_pointer_cast<IAssetStore>(shared_from_this());
    auto root = IMAPAssetFolder::Make(u"", storePath, self, {}, true);
    SetRootFolder(root);
    root->SetAttributes(IMAPAttributeNoSelect, cancel, logger);
    inbox_.reset();

    const uint16_t capabilities = GetCapabilities();
    std::string answer;
    const IMAPCommandBody listBody = [capabilities, &answer](AutoCurlLock& lock) {
        answer.clear();
        // A line without an end (or of gigabytes) names no mailbox a user has: it is left out,
        // and the mailboxes around it are listed.
        if (capabilities & DVIMAP::IMAPCapabilityListStatus) {
            lock.Request().customRequest = IMAPFolderListCommand(capabilities);
            return PerformCollecting(lock, &DVIMAP::IMAPRequest::headerSink, answer, kMaxIMAPAnswerLineBytes,
                                     kMaxIMAPListAnswerBytes, IMAPOverlongLine::LeaveOut, "LIST");
        }
        return PerformCollecting(lock, &DVIMAP::IMAPRequest::bodySink, answer, kMaxIMAPAnswerLineBytes,
                                 kMaxIMAPListAnswerBytes, IMAPOverlongLine::LeaveOut, "LIST");
    };
    int result = RunCommand(listBody, "", cancel, logger);

    IMAPStatusMap statuses;
    if (result == OperationSuccess) {
        uint32_t checksum = 0;
        bool anyStatus = false;
        std::string_view rest = answer;
        DVIMAP::IMAPResponse response;
        while (DVIMAP::NextIMAPResponse(rest, response)) {
            if (const auto entry = DVIMAP::ParseListResponse(response)) {
                if (entry->delimiter && connection_->hierarchyDelimiter.load() == 0)
                    connection_->hierarchyDelimiter = entry->delimiter->front();
                const auto levels = SplitMailboxLevels(entry->name, entry->delimiter);
                if (levels.empty())
                    continue;
                if (levels.size() > kMaxIMAPFolderLevels) {
                    DV_LOG(DraveneCommon::LogError,
                           "%s ERROR: IMAPAssetStore::PrepareFolders - Mailbox nested deeper than %zu levels left "
                           "out\n",
                           kMaxIMAPFolderLevels);
                    continue;
                }
                std::shared_ptr<IMAPAssetFolder> current = root;
                std::string pathSoFar;
                bool listed = true;
                for (const auto& level : levels) {
                    // A name that is not valid modified UTF-7 is shown as the server sent it.
                    std::u16string display = ::DecodeIMAPModifiedUTF7(level);
                    if (display.empty())
                        display = UTF8ToWide(level);
                    const std::string levelPath = pathSoFar + level;
                    auto child = ChildWithMailboxPath(
                        *current, display, UTF8ToWide(levelPath),
                        entry->delimiter && !entry->delimiter->empty()
                            ? static_cast<char16_t>(static_cast<unsigned char>(entry->delimiter->front()))
                            : u'\0');
                    if (!child) {
                        // "work" beside "Work" is listed under a name of its own; its commands
                        // keep the server's name, the folder's path.
                        child = IMAPAssetFolder::Make(display, UTF8ToWide(levelPath), self,
                                                      std::static_pointer_cast<AssetFolderBase>(current), false);
                        child->SetAttributes(IMAPAttributeNoSelect, nullptr, nullptr);
                        if (!current->AddUniqueSubFolder(child, logger)) {
                            listed = false;
                            break;
                        }
                    }
                    current = child;
                    pathSoFar = levelPath + entry->delimiter.value_or("");
                }
                if (!listed)
                    continue;
                const uint16_t bits = ListAttributeBits(*entry);
                current->SetAttributes(bits, nullptr, nullptr);
                if (bits & IMAPAttributeInbox)
                    inbox_ = current;
                continue;
            }
            if (StartsWithIgnoringCase(response.raw, "* STATUS")) {
                if (const auto entry = DVIMAP::ParseStatusResponse(response))
                    statuses[entry->mailbox] = entry->statusText;
            } else if (StartsWithIgnoringCase(response.raw, "* LIST")) {
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: IMAPAssetStore::PrepareFolders - Unable to parse LIST output from imap, [%.*s]\n",
                       static_cast<int>(std::min<size_t>(response.raw.size(), 1024)), response.raw.data());
            }
        }
        checksum = IMAPStatusLinesChecksum(answer, &anyStatus);
        connection_->statusChecksum = anyStatus ? checksum : 0;
    }
    if (logger && result != OperationCancelled)
        LogIMAPLine(logger, result == OperationSuccess ? "\n[Success] Preparing folders" : "[Failed] Preparing folders");
    if (result != OperationSuccess)
        return result;
    LogIMAPLine(logger, "Preparing content for IMAP Folders.");
    result = PrepareIMAPFolderContent(root, statuses, ExcludedFolders(folderIds), progress, cancel, logger);
    if (result == OperationSuccess || result == OperationDoneWithWarnings)
        LogIMAPLine(logger, "[Success] Preparing content.");
    else if (result != OperationCancelled)
        LogIMAPLine(logger, "[Failed] Preparing content.");
    return result;
}

}  // namespace DraveneMIMEEngineCommon
