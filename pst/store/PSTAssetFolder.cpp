#include "pst/store/PSTAssetFolder.h"

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/text/StringConversions.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTAssetFolderIterator.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr const char16_t* kNamelessPSTFolder = u"-- No Name --";
constexpr uint32_t kTagContainerClass = 0x3613001F;
constexpr uint32_t kTagSubfolders = 0x360A000B;

// Only these exact classes say what a folder holds; any other keeps the base's type.
int FolderTypeOfContainerClass(const std::u16string& containerClass)
{
    static const struct {
        const char16_t* containerClass;
        int folderType;
    } kTypes[] = {
        {u"IPF.Note", 4}, {u"IPF.Imap", 4},        {u"IPF.Appointment", 1}, {u"IPF.Contact", 2},
        {u"IPF.Journal", 3}, {u"IPF.StickyNote", 5}, {u"IPF.Task", 6},
    };
    for (const auto& entry : kTypes)
        if (containerClass == entry.containerClass)
            return entry.folderType;
    return 0;
}

std::shared_ptr<std::recursive_mutex> EngineLockOf(const std::weak_ptr<IAssetStore>& store)
{
    if (auto pstStore = std::dynamic_pointer_cast<PSTAssetStore>(store.lock()))
        return pstStore->GetEngineLock();
    // A folder outside a PST store is used by one thread at a time; it still needs a lock.
    return std::make_shared<std::recursive_mutex>();
}

std::u16string PSTFolderName(const std::shared_ptr<pstsdk::folder>& folder, const std::u16string& given,
                             std::recursive_mutex& engineLock)
{
    if (!given.empty())
        return given;
    std::u16string name;
    if (folder) {
        std::lock_guard<std::recursive_mutex> engine(engineLock);
        name = folder->get_name();
    }
    return name.empty() ? std::u16string(kNamelessPSTFolder) : name;
}

std::u16string FolderLabel(const std::u16string& fullName, const std::u16string& name)
{
    return fullName.empty() || fullName == u"\\" ? name : fullName;
}

std::u16string ChildPath(std::u16string parentFullName, const std::u16string& name)
{
    if (parentFullName.empty() || parentFullName.back() != u'\\')
        parentFullName += u'\\';
    return parentFullName + name;
}

std::string CannotBeRead(const std::exception& e)
{
    const std::string why = e.what();
    return why.empty() ? "it cannot be read" : "it cannot be read (" + why + ")";
}

// A sub-folder left out, named by what its parent's hierarchy table says of it where that can be
// read: the folder's own node may be what cannot.
struct LeftOutFolder {
    pstsdk::node_id nid;
    std::string reason;
    std::u16string name;
    std::optional<uint32_t> itemCount;
};

LeftOutFolder LeftOutFolderOfRow(const pstsdk::folder_child_iterator& it, pstsdk::node_id nid, std::string reason)
{
    LeftOutFolder out{nid, std::move(reason), {}, {}};
    try {
        const auto row = it.row();
        if (row.prop_exists(pstsdk::tag_display_name))
            out.name = row.read_string_prop(pstsdk::tag_display_name);
        if (row.prop_exists(pstsdk::tag_content_count))
            out.itemCount = static_cast<uint32_t>(row.read_4byte_value(pstsdk::tag_content_count));
    } catch (const std::exception&) {
        out.name.clear();
        out.itemCount.reset();
    }
    return out;
}

}  // namespace

PSTAssetFolder::PSTAssetFolder(std::shared_ptr<pstsdk::folder> pstFolder, std::weak_ptr<IAssetStore> store,
                               std::weak_ptr<AssetFolderBase> parent, const std::u16string& name, size_t depth)
    : PSTAssetFolder(std::move(pstFolder), store, std::move(parent), name, depth, EngineLockOf(store))
{
}

PSTAssetFolder::PSTAssetFolder(std::shared_ptr<pstsdk::folder> pstFolder, std::weak_ptr<IAssetStore> store,
                               std::weak_ptr<AssetFolderBase> parent, const std::u16string& name, size_t depth,
                               std::shared_ptr<std::recursive_mutex> engineLock)
    : AssetFolderBase(PSTFolderName(pstFolder, name, *engineLock), u"", std::move(store), std::move(parent), true),
      m_pstFolder(std::move(pstFolder)), m_engineLock(std::move(engineLock)), m_depth(depth)
{
    // The root stays the root whatever its class says: the backup maps folders up to it.
    if (!m_pstFolder || folderType == FolderTypeRoot)
        return;
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    const auto& bag = m_pstFolder->get_property_bag();
    if (bag.prop_exists(kTagContainerClass))
        if (const int type = FolderTypeOfContainerClass(bag.read_string_prop(kTagContainerClass)))
            folderType = type;
}

PSTAssetFolder::~PSTAssetFolder()
{
    // The PST folder leaves its parent's bookkeeping as it goes, which another thread may be
    // reading under the engine lock.
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    m_pstFolder.reset();
}

std::shared_ptr<PSTAssetStore> PSTAssetFolder::GetPSTStore()
{
    return std::dynamic_pointer_cast<PSTAssetStore>(GetStore());
}

int PSTAssetFolder::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    uint64_t count = 0;
    if (m_pstFolder) {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        const auto& bag = m_pstFolder->get_property_bag();
        if (bag.prop_exists(pstsdk::tag_content_count))
            count = static_cast<uint32_t>(bag.read_4byte_value(pstsdk::tag_content_count));
    }
    assetCount = count;
    return 0;
}

uint16_t PSTAssetFolder::GetAttributes()
{
    const uint16_t attributes = AssetFolderBase::GetAttributes();
    return ContentsReadable() ? attributes : uint16_t(attributes | FolderAttributeError);
}

bool PSTAssetFolder::ContentsReadable()
{
    std::string failure;
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        if (m_contentsChecked || !m_pstFolder)
            return !m_contentsUnreadable;
        m_contentsChecked = true;
        // Opened apart from the folder's own table, so that asking keeps nothing in memory.
        try {
            const pstsdk::node_id id = (m_pstFolder->get_id() & ~pstsdk::node_id(0x1F)) | pstsdk::nid_type_contents_table;
            const auto& db = m_pstFolder->get_property_bag().get_node()->get_db();
            pstsdk::open_table(pstsdk::node(db->open_node(id)))->size();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!failure.empty())
        FindMessagesThroughNodeIndex(failure);
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return !m_contentsUnreadable;
}

bool PSTAssetFolder::FindMessagesThroughNodeIndex(const std::string& reason)
{
    auto store = GetPSTStore();
    pstsdk::node_id id = 0;
    std::optional<uint32_t> itemCount;
    std::vector<pstsdk::node_id> nodes;
    bool complete = false;
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        if (m_messagesByNode)
            return true;
        if (m_contentsUnreadable || !m_pstFolder || !store)
            return false;
        id = m_pstFolder->get_id();
        nodes = store->NodesNamingParent(id, pstsdk::nid_type_message, complete);
        try {
            const auto& bag = m_pstFolder->get_property_bag();
            if (bag.prop_exists(pstsdk::tag_content_count))
                itemCount = static_cast<uint32_t>(bag.read_4byte_value(pstsdk::tag_content_count));
        } catch (const std::exception&) {
            itemCount.reset();
        }
        if (!nodes.empty()) {
            m_contentsChecked = true;
            m_messagesByNode = nodes;
        }
    }
    if (nodes.empty()) {
        NoteContentsUnreadable(reason);
        return false;
    }
    store->ReportItemsFoundByNode(id, FolderLabel(GetFullName(), GetName()), reason, nodes.size(), itemCount, complete);
    return true;
}

std::optional<std::vector<pstsdk::node_id>> PSTAssetFolder::MessagesFoundByNode()
{
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    return m_messagesByNode;
}

void PSTAssetFolder::NoteContentsUnreadable(const std::string& reason)
{
    pstsdk::node_id id = 0;
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        if (m_contentsUnreadable || m_messagesByNode || !m_pstFolder)
            return;
        m_contentsChecked = true;
        m_contentsUnreadable = true;
        id = m_pstFolder->get_id();
    }
    if (auto store = GetPSTStore())
        store->ReportFolderItemsUnreadable(id, FolderLabel(GetFullName(), GetName()), reason);
}

int PSTAssetFolder::LoadSubFolders()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (childrenLoaded)
        return 0;
    childrenLoaded = true;
    auto store = GetPSTStore();
    // The nameless folder above a top folder holds only what the store linked under it.
    if (!m_pstFolder || !store)
        return 0;

    std::vector<std::shared_ptr<pstsdk::folder>> found;
    std::vector<LeftOutFolder> leftOut;
    std::string failure;
    size_t foundByNode = 0;
    bool indexComplete = false;
    bool saysItHasSubFolders = true;
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        // One sub-folder by its node id: kept, or left out with the reason. A folder found through
        // the node index that the tree holds already is in the tree, not left out.
        const auto take = [&](pstsdk::node_id nid, const std::function<std::shared_ptr<pstsdk::folder>()>& open,
                              const pstsdk::folder_child_iterator* row) {
            std::string reason;
            if (m_depth + 1 >= PSTAssetStore::kMaxFolderDepth) {
                reason = "the folder tree is too deep";
            } else if (!store->ClaimFolderNode(nid)) {
                if (!row)
                    return false;
                reason = "the folder hierarchy names it again (a cycle)";
            } else {
                try {
                    found.push_back(open());
                    return true;
                } catch (const std::exception& e) {
                    reason = CannotBeRead(e);
                }
            }
            leftOut.push_back(row ? LeftOutFolderOfRow(*row, nid, reason) : LeftOutFolder{nid, reason, {}, {}});
            return false;
        };
        std::set<pstsdk::node_id> listed;
        try {
            const auto range = m_pstFolder->child_folders();
            for (auto it = range.begin(); it != range.end(); ++it) {
                const pstsdk::node_id nid = it.get_row_id();
                listed.insert(nid);
                take(nid, [&] { return *it; }, &it);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // A list that cannot be read, whole or in part: the folders that name this one as their
        // parent in the file's node index are its sub-folders too.
        if (!failure.empty()) {
            const pstsdk::node_id self = m_pstFolder->get_id();
            for (const pstsdk::node_id nid : store->NodesNamingParent(self, pstsdk::nid_type_normal_folder, indexComplete))
                if (!listed.count(nid) && take(nid, [&] { return m_pstFolder->open_child(nid); }, nullptr))
                    ++foundByNode;
            try {
                const auto& bag = m_pstFolder->get_property_bag();
                if (bag.prop_exists(kTagSubfolders))
                    saysItHasSubFolders = bag.read_1byte_value(kTagSubfolders) != 0;
            } catch (const std::exception&) {
                saysItHasSubFolders = true;
            }
        }
    }
    const std::u16string label = FolderLabel(GetFullName(), GetName());
    // Nothing is missing when the whole index was read and found sub-folders, or the folder says
    // it has none; otherwise folders may be left out unseen.
    if (!failure.empty()) {
        if (indexComplete && (foundByNode > 0 || !found.empty() || !saysItHasSubFolders))
            store->ReportSubFoldersFoundByNode(label, failure, foundByNode);
        else
            store->ReportSubFoldersUnreadable(label, failure);
    }
    for (const auto& item : leftOut)
        store->ReportFolderLeftOut(item.nid, label, item.reason,
                                   item.name.empty() ? std::u16string() : ChildPath(GetFullName(), item.name),
                                   item.itemCount);

    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    for (auto& pstChild : found) {
        std::shared_ptr<PSTAssetFolder> child;
        pstsdk::node_id nid = 0;
        std::string reason;
        try {
            {
                std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
                nid = pstChild->get_id();
            }
            child = std::make_shared<PSTAssetFolder>(pstChild, GetStore(), self, u"", m_depth + 1);
            child->RefreshProperties();
        } catch (const std::exception& e) {
            child.reset();
            reason = CannotBeRead(e);
        }
        {
            // A PST folder that no asset folder took goes here, under the engine lock.
            std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
            pstChild.reset();
        }
        if (!child) {
            store->ReportFolderLeftOut(nid, label, reason);
            continue;
        }
        // A sibling of the same name is listed under a unique name, so that its items are backed
        // up too; the name in the file stays as it is.
        AddUniqueSubFolder(child, store->CurrentLogger(), u"PST folder");
    }
    return 0;
}

std::shared_ptr<IAssetIterator> PSTAssetFolder::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                                 LoggerPtr logger)
{
    // Changes alone are not offered: the caller then asks for every item.
    if (kind != 0)
        return {};
    return std::make_shared<PSTAssetFolderIterator>(
        std::static_pointer_cast<PSTAssetFolder>(shared_from_this()), std::move(progress), std::move(cancel),
        std::move(logger));
}

}  // namespace DraveneMIMEEngineCommon
