#include "pst/store/PSTAssetFolderIterator.h"

#include <cctype>

#include "assets/AssetQueryResults.h"
#include "assets/ItemReport.h"
#include "assets/AssetStoreBase.h"
#include "core/text/StringConversions.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTEmailAsset.h"
#include "pst/store/PSTItemAssets.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kTagMessageClass = 0x001A001F;

// MAPI compares message classes without regard to ASCII letter case.
bool StartsWithIgnoringCase(const std::u16string& text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = text[i], b = prefix[i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}

}  // namespace

PSTAssetFolderIterator::PSTAssetFolderIterator(std::shared_ptr<PSTAssetFolder> folder, ProgressPtr progress,
                                               CancelPtr cancel, LoggerPtr logger)
    : m_progress(std::move(progress)), m_cancel(std::move(cancel)), m_logger(std::move(logger)),
      m_folder(std::move(folder))
{
}

PSTAssetFolderIterator::~PSTAssetFolderIterator()
{
    if (!m_folder)
        return;
    // The message iterators hold the folder's tables, which go under the engine lock.
    std::lock_guard<std::recursive_mutex> engine(*m_folder->GetEngineLock());
    m_messages.reset();
    m_end.reset();
}

int PSTAssetFolderIterator::AssetTypeOf(const std::optional<std::u16string>& messageClass, int folderType)
{
    static const struct {
        std::u16string_view prefix;
        int assetType;
    } kPrefixes[] = {
        {u"IPM.Note", AssetTypeEmail},       {u"IPM.Appointment", AssetTypeCalendarEvent},
        {u"IPM.Contact", AssetTypeContact},  {u"IPM.Activity", AssetTypeJournal},
        {u"IPM.StickyNote", AssetTypeNote},  {u"IPM.Task", AssetTypeTask},
    };
    if (messageClass)
        for (const auto& entry : kPrefixes)
            if (StartsWithIgnoringCase(*messageClass, entry.prefix))
                return entry.assetType;
    // A folder without a known container class holds mail; the root's items have no kind.
    const int byFolder = AssetStoreBase::FolderTypeToAssetType(folderType == 7 ? 4 : folderType);
    return byFolder >= AssetTypeEmail && byFolder <= AssetTypeJournal ? byFolder : AssetTypePSTItem;
}

std::shared_ptr<IAsset> PSTAssetFolderIterator::MakeAsset(int assetType, const std::shared_ptr<PSTAssetStore>& store,
                                                          std::shared_ptr<pstsdk::message> message)
{
    switch (assetType) {
    case AssetTypeEmail:
        return std::make_shared<PSTEmailAsset>(store, std::move(message));
    case AssetTypeContact:
        return std::make_shared<PSTContactAsset>(store, std::move(message));
    case AssetTypeCalendarEvent:
        return std::make_shared<PSTCalendarAsset>(store, std::move(message));
    case AssetTypeTask:
        return std::make_shared<PSTTaskAsset>(store, std::move(message));
    case AssetTypeNote:
        return std::make_shared<PSTNoteAsset>(store, std::move(message));
    case AssetTypeJournal:
        return std::make_shared<PSTJournalAsset>(store, std::move(message));
    default:
        return std::make_shared<GenericPSTAsset>(store, std::move(message));
    }
}

int PSTAssetFolderIterator::Initialize()
{
    if (m_initialised)
        return 0;
    m_initialised = true;
    Increment();
    // A folder whose contents table cannot be read is reported as not read, never as empty.
    return m_failed ? 2 : 0;
}

std::string PSTAssetFolderIterator::Start()
{
    m_started = true;
    if ((m_nodes = m_folder->MessagesFoundByNode()))
        return {};
    auto pstFolder = m_folder->GetPSTFolder();
    try {
        auto first = std::make_shared<pstsdk::message_iterator>(pstFolder->message_begin());
        m_end = std::make_shared<pstsdk::message_iterator>(pstFolder->message_end());
        m_messages = std::move(first);
        return {};
    } catch (const std::exception& e) {
        return e.what()[0] != '\0' ? e.what() : "the contents table cannot be read";
    }
}

void PSTAssetFolderIterator::Increment()
{
    m_valid = false;
    if (!m_folder || !m_folder->GetPSTFolder() || m_failed)
        return;
    std::unique_lock<std::recursive_mutex> engine(*m_folder->GetEngineLock());
    if (!m_started) {
        const std::string failure = Start();
        if (!failure.empty()) {
            // A folder whose items cannot be listed says so: its items are left out, not absent.
            // The folder reports it, without the engine lock.
            engine.unlock();
            const bool found = m_folder->FindMessagesThroughNodeIndex(failure);
            engine.lock();
            if (found)
                m_nodes = m_folder->MessagesFoundByNode();
            m_failed = !m_nodes;
        }
        m_valid = AtMessage();
        return;
    }
    if (m_nodes) {
        if (m_next < m_nodes->size())
            ++m_next;
        m_valid = AtMessage();
        return;
    }
    try {
        if (*m_messages != *m_end)
            ++*m_messages;
        m_valid = *m_messages != *m_end;
    } catch (const std::exception&) {
        // The walk ends here; the rows that were read stay read.
        m_failed = true;
        m_valid = false;
    }
}

bool PSTAssetFolderIterator::AtMessage() const
{
    if (!m_folder || !m_folder->GetPSTFolder())
        return false;
    if (m_nodes)
        return m_next < m_nodes->size();
    return m_messages && *m_messages != *m_end;
}

pstsdk::node_id PSTAssetFolderIterator::CurrentId() const
{
    return m_nodes ? (*m_nodes)[m_next] : m_messages->get_row_id();
}

std::shared_ptr<pstsdk::message> PSTAssetFolderIterator::OpenCurrent() const
{
    if (!m_nodes)
        return **m_messages;
    auto pstFolder = m_folder->GetPSTFolder();
    const auto& db = pstFolder->get_property_bag().get_node()->get_db();
    return pstsdk::open_message(pstsdk::node(db->open_node(CurrentId())), pstFolder);
}

std::shared_ptr<IAssetQueryResult> PSTAssetFolderIterator::Dereference()
{
    if (!m_folder)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    auto store = std::dynamic_pointer_cast<PSTAssetStore>(m_folder->GetStore());
    std::lock_guard<std::recursive_mutex> engine(*m_folder->GetEngineLock());
    if (!AtMessage())
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    try {
        auto message = OpenCurrent();
        std::optional<std::u16string> messageClass;
        const auto& bag = message->get_property_bag();
        if (bag.prop_exists(kTagMessageClass))
            messageClass = bag.read_string_prop(kTagMessageClass);
        auto asset = MakeAsset(AssetTypeOf(messageClass, m_folder->GetFolderType()), store, std::move(message));
        return std::make_shared<NewAssetQueryResult>(std::move(asset), 1, std::string(), 0);
    } catch (const std::exception& e) {
        // A message that cannot be read fails alone; the walk goes on with the next one. Its row
        // names it by its node id, so the run can say which item of which folder it left out and
        // why; a row that cannot even name it is named by its place in the table. Nothing here
        // may throw: the walk would end with the item unnamed.
        std::string id;
        std::u16string label;
        try {
            id = std::to_string(CurrentId());
            label = u"The item " + DraveneStringUtilities::UTF8ToWide(id);
        } catch (const std::exception&) {
            label = u"The item in row " + DraveneStringUtilities::UTF8ToWide(std::to_string(m_messages->get_row() + 1));
        }
        if (store)
            store->LogError(u"[Error] " + label + u" of the PST folder \"" + m_folder->GetFullName() +
                            u"\" cannot be read and is left out: " + DraveneStringUtilities::UTF8ToWide(e.what()));
        NoteItemReadFailure(e.what());
        return std::make_shared<NewAssetQueryResult>(nullptr, 1, id, 2);
    }
}

int PSTAssetFolderIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = m_folder ? m_folder->GetAssetCount() : 0;
    return 0;
}

IAssetIterator::AssetMetaInfo PSTAssetFolderIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!m_valid)
        return info;
    {
        std::lock_guard<std::recursive_mutex> engine(*m_folder->GetEngineLock());
        try {
            if (AtMessage())
                info.itemId = std::to_string(CurrentId());
        } catch (const std::exception&) {
            info.itemId.clear();
        }
    }
    info.folderId = m_folder->GetFolderId();
    info.assetType = AssetStoreBase::FolderTypeToAssetType(m_folder->GetFolderType());
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
