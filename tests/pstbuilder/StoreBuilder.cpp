#include "tests/pstbuilder/StoreBuilder.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "pst/ndb/Crc.h"
#include "tests/pstbuilder/LtpWriter.h"

namespace VelmoorTest::PstBuilder {

namespace {

constexpr uint32_t kMessageStore = 0x21;
constexpr uint32_t kNameToIdMap = 0x61;
constexpr uint32_t kRootFolder = 0x122;
constexpr uint32_t kTopFolder = 0x8022;
constexpr uint32_t kSearchRoot = 0x8042;
constexpr uint32_t kNormalFolderTemplate = 0xA1;
constexpr uint32_t kSearchFolderTemplate = 0xC1;
constexpr uint32_t kSearchManagementQueue = 0x1E1;
constexpr uint32_t kSearchActivityList = 0x201;
constexpr uint32_t kSearchDomainObject = 0x261;
constexpr uint32_t kSpamSearchFolder = 0x2223;
constexpr uint32_t kFirstUserFolderIndex = 0x403;
constexpr uint32_t kFirstMessageIndex = 0x10000;
constexpr uint32_t kRecipientTable = 0x692;
constexpr uint32_t kAttachmentTable = 0x671;

// PidTag ids used by the builder.
enum : uint16_t {
    kMessageClass = 0x001A,
    kSubject = 0x0037,
    kSentRepresentingName = 0x0042,
    kSentRepresentingAddrType = 0x0064,
    kSentRepresentingEmail = 0x0065,
    kClientSubmitTime = 0x0039,
    kSenderName = 0x0C1A,
    kSenderAddrType = 0x0C1E,
    kSenderEmail = 0x0C1F,
    kRecipientType = 0x0C15,
    kDeliveryTime = 0x0E06,
    kMessageFlags = 0x0E07,
    kMessageSize = 0x0E08,
    kHasAttach = 0x0E1B,
    kAttachSize = 0x0E20,
    kRecordKey = 0x0FF9,
    kBody = 0x1000,
    kDisplayName = 0x3001,
    kAddrType = 0x3002,
    kEmailAddress = 0x3003,
    kContentCount = 0x3602,
    kUnreadCount = 0x3603,
    kSubfolders = 0x360A,
    kContainerClass = 0x3613,
    kIpmSubtree = 0x35E0,
    kWastebasket = 0x35E3,
    kFinder = 0x35E7,
    kAttachData = 0x3701,
    kAttachFilename = 0x3704,
    kAttachMethod = 0x3705,
    kAttachLongFilename = 0x3707,
    kRenderingPosition = 0x370B,
    kSmtpAddress = 0x39FE,
};

const Bytes kProviderUid = {0x56, 0x45, 0x4C, 0x4D, 0x4F, 0x4F, 0x52, 0x2D, 0x54, 0x45, 0x53, 0x54, 0x50, 0x53, 0x54, 0x31};

uint32_t Tag(uint16_t id, uint16_t type)
{
    return (uint32_t(id) << 16) | type;
}

Bytes EntryId(uint32_t nid)
{
    Bytes id(4, 0);
    id.insert(id.end(), kProviderUid.begin(), kProviderUid.end());
    id.insert(id.end(), {uint8_t(nid), uint8_t(nid >> 8), uint8_t(nid >> 16), uint8_t(nid >> 24)});
    return id;
}

Bytes LeBytes(uint64_t value, size_t width)
{
    Bytes b(width);
    Put(b.data(), width, value);
    return b;
}

class StoreWriter {
public:
    StoreWriter(const StoreOptions& options, StoreManifest& manifest)
        : options_(options), format_(NdbFormat::For(options.ndb.variant)), builder_(options.ndb), manifest_(manifest)
    {
        nextFolderIndex_ = std::max(nextFolderIndex_, (options.searchRootNid >> 5) + 1);
    }

    Bytes Build(const std::vector<FolderSpec>& folders)
    {
        const Variant v = options_.ndb.variant;
        manifest_.storeName = options_.storeName;
        manifest_.topFolderName = "Top of Personal Folders";

        std::vector<PropValue> storeProps = {BinaryProp(kRecordKey, kProviderUid),
                                             StringProp(kDisplayName, options_.storeName, v),
                                             BinaryProp(kIpmSubtree, EntryId(kTopFolder)),
                                             BinaryProp(kFinder, EntryId(options_.searchRootNid))};
        // The top's first sub-folder takes its own id or the first user folder index (AddFolderTree).
        if (options_.firstFolderIsWastebasket && !folders.empty()) {
            const uint32_t nid = folders[0].nid != 0 ? folders[0].nid : (nextFolderIndex_ << 5) | 0x02;
            storeProps.push_back(BinaryProp(kWastebasket, EntryId(nid)));
        }
        AddPc(kMessageStore, 0, std::move(storeProps));
        AddNameToIdMap();

        // The root folder is its own parent; it holds the top of the personal folders and the search root.
        std::vector<FolderChild> rootChildren = {{kTopFolder, manifest_.topFolderName, options_.topMessages.size(), true},
                                                 {options_.searchRootNid, "Search Root", 0, false}};
        // The spam search folder is the root's last row, so that the first sub-folder of the root
        // stays the top of the personal folders for readers that go by position.
        if (options_.mandatoryNodes)
            rootChildren.push_back({kSpamSearchFolder, "SPAM Search Folder 2", 0, false, ""});
        AddFolder(kRootFolder, kRootFolder, "", rootChildren, {}, 0);
        AddFolder(options_.searchRootNid, kRootFolder, "Search Root", {}, {}, 0);
        if (options_.tableTemplates)
            AddTableTemplates();
        if (options_.mandatoryNodes)
            AddMandatoryNodes();

        manifest_.folders.push_back({kTopFolder, kRootFolder, manifest_.topFolderName, "", options_.topMessages.size(),
                                     folders.size()});
        AddFolderTree(kTopFolder, manifest_.topFolderName, "", folders, options_.topMessages,
                      options_.topMessages.size());
        NdbManifest ndb;
        Bytes bytes = builder_.Build(&ndb);
        manifest_.ndb = std::move(ndb);
        return bytes;
    }

private:
    struct FolderChild {
        uint32_t nid;
        std::string name;
        size_t contentCount;
        bool hasSubfolders;
        std::string containerClass = "IPF.Note";
    };

    static Node NodeFrom(uint32_t nid, uint32_t parent, NodeContent content)
    {
        Node node;
        node.nid = nid;
        node.parent = parent;
        node.blocks = std::move(content.pages);
        node.subnodes = std::move(content.subnodes);
        return node;
    }

    static Subnode SubnodeFrom(uint32_t nid, NodeContent content)
    {
        Subnode subnode;
        subnode.nid = nid;
        subnode.blocks = std::move(content.pages);
        subnode.subnodes = std::move(content.subnodes);
        return subnode;
    }

    void AddPc(uint32_t nid, uint32_t parent, std::vector<PropValue> props)
    {
        builder_.AddNode(NodeFrom(nid, parent, BuildPropertyContext(std::move(props), format_)));
    }

    // Table nodes have no parent of their own.
    void AddTc(uint32_t nid, const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows)
    {
        builder_.AddNode(NodeFrom(nid, 0, BuildTableContext(columns, rows, format_)));
    }

    static std::vector<TableColumn> Tags(std::initializer_list<uint32_t> list)
    {
        std::vector<TableColumn> columns;
        for (uint32_t tag : list)
            columns.push_back({tag});
        return columns;
    }

    // The column sets of the published template tables of a folder.
    static std::vector<TableColumn> TemplateHierarchyColumns()
    {
        return Tags({0x0E300003, 0x0E330014, 0x0E340102, 0x0E380003, 0x3001001F, 0x36020003, 0x36030003, 0x360A000B,
                     0x3613001F, 0x66330003, 0x66340003, 0x66350003});
    }

    static std::vector<TableColumn> TemplateContentsColumns()
    {
        return Tags({0x00170003, 0x001A001F, 0x00360003, 0x0037001F, 0x00390040, 0x0042001F, 0x0057000B,
                     0x0058000B, 0x0070001F, 0x00710102, 0x0E03001F, 0x0E04001F, 0x0E060040, 0x0E070003,
                     0x0E080003, 0x0E170003, 0x0E300102, 0x0E330014, 0x0E340102, 0x0E380003, 0x0E3C0102,
                     0x0E3D0102, 0x10970003, 0x30070040, 0x30080040, 0x300B0102, 0x65C60003});
    }

    static std::vector<TableColumn> TemplateAssociatedColumns()
    {
        return Tags({0x001A001F, 0x0E070003, 0x0E170003, 0x0E300102, 0x0E330014, 0x0E340102, 0x0E380003,
                     0x0E3C0102, 0x0E3D0102, 0x3001001F, 0x6800001F, 0x6803000B, 0x68051003, 0x70030003});
    }

    // Empty tables with the columns the writers of new folders and messages fill in.
    void AddTableTemplates()
    {
        AddTc(0x60D, TemplateHierarchyColumns(), {});
        const auto contents = TemplateContentsColumns();
        AddTc(0x60E, contents, {});
        AddTc(0x60F, TemplateAssociatedColumns(), {});
        AddTc(0x610, contents, {});
        AddTc(kAttachmentTable, Tags({0x0E200003, 0x3704001F, 0x37050003, 0x370B0003}), {});
        AddTc(kRecipientTable, Tags({0x0C150003, 0x0E0F000B, 0x0FF90102, 0x0FFE0003, 0x0FFF0102, 0x3001001F,
                                     0x3002001F, 0x3003001F, 0x300B0102, 0x39000003, 0x39FF001F, 0x3A40000B}),
              {});
    }

    // The other nodes every new PST holds: the templates of an empty folder and an empty search
    // folder, the search queues (empty), and the spam search folder below the root with its three
    // empty tables. The engine needs none of them; a mail client may.
    void AddMandatoryNodes()
    {
        const std::vector<PropValue> emptyFolder = {LongProp(kContentCount, 0), LongProp(kUnreadCount, 0),
                                                    BoolProp(kSubfolders, false)};
        AddPc(kNormalFolderTemplate, 0, emptyFolder);
        AddPc(kSearchFolderTemplate, 0, emptyFolder);
        for (uint32_t queue : {kSearchManagementQueue, kSearchActivityList, kSearchDomainObject})
            builder_.AddNode(Node{queue, 0, {}, {}, {}});
        std::vector<PropValue> spam = {StringProp(kDisplayName, "SPAM Search Folder 2", options_.ndb.variant)};
        spam.insert(spam.end(), emptyFolder.begin(), emptyFolder.end());
        AddPc(kSpamSearchFolder, kRootFolder, std::move(spam));
        AddTc((kSpamSearchFolder & ~0x1Fu) | 0x0D, TemplateHierarchyColumns(), {});
        AddTc((kSpamSearchFolder & ~0x1Fu) | 0x0E, TemplateContentsColumns(), {});
        AddTc((kSpamSearchFolder & ~0x1Fu) | 0x0F, TemplateAssociatedColumns(), {});
    }

    void AddNameToIdMap()
    {
        // The builder's own two entries: one numeric named property (PidLidReminderDelta of
        // PSETID_Common, a GUID of the GUID stream) and one string name: peers expect none of the
        // streams empty. Then the caller's entries, each also in its hash bucket.
        const Bytes common = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
        std::vector<NamedPropSpec> all = {{common, false, 0x8501, ""}, {common, true, 0, "velmoor"}};
        all.insert(all.end(), options_.namedProps.begin(), options_.namedProps.end());
        Bytes guids, entries, strings;
        std::map<uint32_t, Bytes> buckets;
        for (size_t k = 0; k < all.size(); ++k) {
            const auto& p = all[k];
            uint32_t wGuid = GuidIndex(p.guid);
            if (wGuid == 0) {
                for (size_t at = 0; at + 16 <= guids.size() && wGuid == 0; at += 16)
                    if (std::equal(p.guid.begin(), p.guid.end(), guids.begin() + std::ptrdiff_t(at)))
                        wGuid = uint32_t(at / 16 + 3);
                if (wGuid == 0) {
                    guids.insert(guids.end(), p.guid.begin(), p.guid.end());
                    wGuid = uint32_t(guids.size() / 16 + 2);
                }
            }
            uint32_t key = p.number;
            if (p.isString) {
                key = uint32_t(strings.size());
                const Bytes name = Utf16FromUtf8(p.name);
                const Bytes length = LeBytes(name.size(), 4);
                strings.insert(strings.end(), length.begin(), length.end());
                strings.insert(strings.end(), name.begin(), name.end());
                if (p.storedStringOffset >= 0)
                    key = uint32_t(p.storedStringOffset);
            }
            const uint32_t kind = (wGuid << 1) | (p.isString ? 1 : 0);
            const Bytes rest = LeBytes(kind | (uint32_t(k) << 16), 4);
            Bytes entry = LeBytes(key, 4);
            entry.insert(entry.end(), rest.begin(), rest.end());
            entries.insert(entries.end(), entry.begin(), entry.end());
            const uint32_t hash = NamedPropHash(p);
            if (options_.nameIdBucketCount != 0) {
                Bytes& bucket = buckets[(kind ^ hash) % options_.nameIdBucketCount];
                const Bytes record = LeBytes(hash, 4);
                bucket.insert(bucket.end(), record.begin(), record.end());
                bucket.insert(bucket.end(), rest.begin(), rest.end());
            }
        }
        std::vector<PropValue> props = {LongProp(0x0001, options_.nameIdBucketCount), BinaryProp(0x0002, guids),
                                        BinaryProp(0x0003, entries), BinaryProp(0x0004, strings)};
        for (auto& [bucket, records] : buckets)
            props.push_back(BinaryProp(uint16_t(0x1000 + bucket), records));
        AddPc(kNameToIdMap, 0, std::move(props));
    }

    static uint32_t GuidIndex(const Bytes& guid)
    {
        static const Bytes mapi = {0x28, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
        static const Bytes publicStrings = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
        if (guid == mapi)
            return 1;
        if (guid == publicStrings)
            return 2;
        return 0;
    }

    std::vector<TableColumn> HierarchyColumns() const
    {
        const uint16_t str = options_.ndb.variant == Variant::Ansi ? PT_STRING8 : PT_UNICODE;
        return {{Tag(kDisplayName, str)}, {Tag(kContentCount, PT_LONG)}, {Tag(kUnreadCount, PT_LONG)},
                {Tag(kSubfolders, PT_BOOLEAN)}, {Tag(kContainerClass, str)}};
    }

    std::vector<TableColumn> ContentsColumns() const
    {
        const uint16_t str = options_.ndb.variant == Variant::Ansi ? PT_STRING8 : PT_UNICODE;
        return {{Tag(kMessageClass, str)}, {Tag(kSubject, str)}, {Tag(kSenderName, str)},
                {Tag(kDeliveryTime, PT_SYSTIME)}, {Tag(kMessageFlags, PT_LONG)}, {Tag(kMessageSize, PT_LONG)}};
    }

    static size_t StoredContentCount(const FolderSpec& folder)
    {
        return folder.storedContentCount < 0 ? folder.messages.size() : size_t(folder.storedContentCount);
    }

    void AddFolder(uint32_t nid, uint32_t parent, const std::string& name, const std::vector<FolderChild>& children,
                   const std::vector<std::pair<uint32_t, const MessageSpec*>>& messages, size_t contentCount,
                   const std::string& containerClass = "IPF.Note")
    {
        const Variant v = options_.ndb.variant;
        std::vector<PropValue> props = {StringProp(kDisplayName, name, v), LongProp(kContentCount, uint32_t(contentCount)),
                                        LongProp(kUnreadCount, 0), BoolProp(kSubfolders, !children.empty())};
        if (!containerClass.empty())
            props.push_back(StringProp(kContainerClass, containerClass, v));
        AddPc(nid, parent, props);
        std::vector<TableRow> hierarchy;
        for (const auto& child : children) {
            hierarchy.push_back({child.nid,
                                 {{true, StringProp(0, child.name, v).value},
                                  {true, LeBytes(child.contentCount, 4)},
                                  {true, LeBytes(0, 4)},
                                  {true, Bytes{uint8_t(child.hasSubfolders ? 1 : 0)}},
                                  {!child.containerClass.empty(), StringProp(0, child.containerClass, v).value}}});
        }
        AddTc((nid & ~0x1Fu) | 0x0D, HierarchyColumns(), hierarchy);
        std::vector<TableRow> contents;
        for (const auto& [mid, m] : messages) {
            contents.push_back({mid,
                                {{!m->messageClass.empty(), StringProp(0, m->messageClass, v).value},
                                 {true, StringProp(0, m->subject, v).value},
                                 {true, StringProp(0, m->senderName, v).value},
                                 {true, LeBytes(m->deliveryTime, 8)},
                                 {true, LeBytes(1, 4)},
                                 {true, LeBytes(m->body.size(), 4)}}});
        }
        AddTc((nid & ~0x1Fu) | 0x0E, ContentsColumns(), contents);
        AddTc((nid & ~0x1Fu) | 0x0F, ContentsColumns(), {});
    }

    void AddFolderTree(uint32_t nid, const std::string& name, const std::string& path,
                       const std::vector<FolderSpec>& subfolders, const std::vector<MessageSpec>& messages,
                       size_t contentCount, const std::string& containerClass = "IPF.Note")
    {
        std::vector<FolderChild> children;
        std::vector<uint32_t> childNids;
        for (const auto& sub : subfolders) {
            const uint32_t childNid = sub.nid != 0 ? sub.nid : (nextFolderIndex_++ << 5) | 0x02;
            childNids.push_back(childNid);
            children.push_back({childNid, sub.name, StoredContentCount(sub), !sub.subfolders.empty(), sub.containerClass});
        }
        std::vector<std::pair<uint32_t, const MessageSpec*>> placed;
        for (const auto& m : messages) {
            const uint32_t mid = (nextMessageIndex_++ << 5) | 0x04;
            placed.push_back({mid, &m});
            AddMessage(mid, nid, m);
            manifest_.messages.push_back({mid, nid, m});
        }
        AddFolder(nid, nid == kTopFolder ? kRootFolder : parentOf_, name, children, placed, contentCount,
                  containerClass);
        for (size_t i = 0; i < subfolders.size(); ++i) {
            const auto& sub = subfolders[i];
            const std::string subPath = path.empty() ? sub.name : path + "/" + sub.name;
            manifest_.folders.push_back({childNids[i], nid, sub.name, subPath, sub.messages.size(), sub.subfolders.size()});
            const uint32_t saved = parentOf_;
            parentOf_ = nid;
            AddFolderTree(childNids[i], sub.name, subPath, sub.subfolders, sub.messages, StoredContentCount(sub),
                          sub.containerClass);
            parentOf_ = saved;
        }
    }

    void AddMessage(uint32_t mid, uint32_t folder, const MessageSpec& m)
    {
        NodeContent content = MessageContent(m);
        Node node = NodeFrom(mid, folder, NodeContent{std::move(content.pages), {}});
        node.subnodes = std::move(content.subnodes);
        builder_.AddNode(std::move(node));
    }

    // A message's property context with its recipient and attachment tables and attachments as
    // sub-nodes; an embedded message becomes a sub-node of its attachment's sub-node.
    NodeContent MessageContent(const MessageSpec& m)
    {
        const Variant v = options_.ndb.variant;
        const uint16_t str = v == Variant::Ansi ? PT_STRING8 : PT_UNICODE;

        // Recipients: a table in a sub-node of the message.
        std::vector<TableRow> recipients;
        for (size_t i = 0; i < m.recipients.size(); ++i) {
            const auto& r = m.recipients[i];
            recipients.push_back({uint32_t(i),
                                  {{true, LeBytes(r.type, 4)},
                                   {true, StringProp(0, r.name, v).value},
                                   {true, StringProp(0, "SMTP", v).value},
                                   {true, StringProp(0, r.address, v).value},
                                   {true, StringProp(0, r.address, v).value}}});
        }
        NodeContent recipientTable = BuildTableContext(
            {{Tag(kRecipientType, PT_LONG)}, {Tag(kDisplayName, str)}, {Tag(kAddrType, str)},
             {Tag(kEmailAddress, str)}, {Tag(kSmtpAddress, str)}},
            recipients, format_);
        std::vector<Subnode> extra;
        if (!m.withoutRecipientTable)
            extra.push_back(SubnodeFrom(kRecipientTable, std::move(recipientTable)));
        if (!m.attachments.empty()) {
            std::vector<TableRow> rows;
            for (size_t i = 0; i < m.attachments.size(); ++i) {
                const auto& a = m.attachments[i];
                const uint32_t anid = (uint32_t(i + 1) << 5) | 0x05;
                rows.push_back({anid,
                                {{true, LeBytes(a.payload.size(), 4)},
                                 {!a.withoutFilenames, StringProp(0, a.filename, v).value},
                                 {true, LeBytes(a.method, 4)},
                                 {true, LeBytes(0xFFFFFFFF, 4)}}});
                // The attachment's own properties; a payload larger than a heap item goes into a
                // sub-node of the attachment's sub-node.
                std::vector<PropValue> props = {LongProp(kAttachMethod, a.method),
                                                LongProp(kAttachSize, uint32_t(a.payload.size())),
                                                LongProp(kRenderingPosition, 0xFFFFFFFF)};
                if (!a.withoutFilenames) {
                    props.insert(props.begin(), StringProp(kAttachLongFilename, a.filename, v));
                    props.insert(props.begin(), StringProp(kAttachFilename, a.filename, v));
                }
                std::vector<Subnode> embedded;
                if (a.embedded) {
                    NodeContent inner = MessageContent(*a.embedded);
                    Subnode sub;
                    sub.nid = kEmbeddedMessageSubnode;
                    sub.blocks = std::move(inner.pages);
                    sub.subnodes = std::move(inner.subnodes);
                    embedded.push_back(std::move(sub));
                    // PT_OBJECT: the sub-node's id and the object's size.
                    Bytes object = LeBytes(kEmbeddedMessageSubnode, 4);
                    const Bytes size = LeBytes(0, 4);
                    object.insert(object.end(), size.begin(), size.end());
                    props.push_back({kAttachData, 0x000D, object});
                } else if (a.method == 6) {
                    Subnode storage;
                    storage.nid = kObjectStorageSubnode;
                    storage.data = a.payload;
                    embedded.push_back(std::move(storage));
                    Bytes object = LeBytes(kObjectStorageSubnode, 4);
                    const Bytes size = LeBytes(a.payload.size(), 4);
                    object.insert(object.end(), size.begin(), size.end());
                    props.push_back({kAttachData, 0x000D, object});
                } else {
                    props.push_back(BinaryProp(kAttachData, a.payload));
                }
                props = WithExtras(std::move(props), a.extraProps);
                NodeContent pc = BuildPropertyContext(std::move(props), format_);
                for (auto& e : embedded)
                    pc.subnodes.push_back(std::move(e));
                extra.push_back(SubnodeFrom(anid, std::move(pc)));
            }
            NodeContent table = BuildTableContext(
                {{Tag(kAttachSize, PT_LONG)}, {Tag(kAttachFilename, str)}, {Tag(kAttachMethod, PT_LONG)},
                 {Tag(kRenderingPosition, PT_LONG)}},
                rows, format_);
            extra.push_back(SubnodeFrom(kAttachmentTable, std::move(table)));
        }

        std::vector<PropValue> props = {
            StringProp(kSubject, m.subject, v),
            StringProp(kSenderName, m.senderName, v),       StringProp(kSenderEmail, m.senderAddress, v),
            StringProp(kSenderAddrType, "SMTP", v),         StringProp(kBody, m.body, v),
            // The sender again as the one the message was sent for, which readpst shows as From.
            StringProp(kSentRepresentingName, m.senderName, v),
            StringProp(kSentRepresentingAddrType, "SMTP", v),
            StringProp(kSentRepresentingEmail, m.senderAddress, v),
            TimeProp(kDeliveryTime, m.deliveryTime),        TimeProp(kClientSubmitTime, m.deliveryTime),
            LongProp(kMessageFlags, m.messageFlags),        LongProp(kMessageSize, uint32_t(m.body.size())),
            BoolProp(kHasAttach, !m.attachments.empty()),
        };
        if (!m.messageClass.empty())
            props.insert(props.begin(), StringProp(kMessageClass, m.messageClass, v));
        if (m.withoutBody)
            std::erase_if(props, [](const PropValue& p) { return p.id == kBody; });
        NodeContent content = BuildPropertyContext(WithExtras(std::move(props), m.extraProps), format_);
        for (auto& s : extra)
            content.subnodes.push_back(std::move(s));
        return content;
    }

    static std::vector<PropValue> WithExtras(std::vector<PropValue> props, const std::vector<PropValue>& extras)
    {
        for (const auto& e : extras) {
            std::erase_if(props, [&](const PropValue& p) { return p.id == e.id; });
            props.push_back(e);
        }
        return props;
    }

    const StoreOptions& options_;
    const NdbFormat& format_;
    NdbFileBuilder builder_;
    StoreManifest& manifest_;
    uint32_t nextFolderIndex_ = kFirstUserFolderIndex;
    uint32_t nextMessageIndex_ = kFirstMessageIndex;
    uint32_t parentOf_ = kTopFolder;
};

}  // namespace

uint32_t NamedPropHash(const NamedPropSpec& p)
{
    if (!p.isString)
        return p.number;
    const Bytes name = Utf16FromUtf8(p.name);
    return PSTComputeCRC(name.data(), name.size());
}

Bytes BuildStore(const StoreOptions& options, const std::vector<FolderSpec>& folders, StoreManifest* manifest)
{
    StoreManifest local;
    StoreWriter writer(options, manifest != nullptr ? *manifest : local);
    return writer.Build(folders);
}

Bytes BuildEmptyTemplate(StoreManifest* manifest)
{
    StoreOptions options;
    options.ndb.variant = Variant::Unicode;
    options.ndb.crypt = Crypt::Permute;
    options.ndb.clientVersion = 19;
    options.storeName = "Outlook Data File";
    options.firstFolderIsWastebasket = true;
    options.searchRootNid = 0x8062;
    options.tableTemplates = true;
    options.mandatoryNodes = true;
    FolderSpec deleted;
    deleted.name = "Deleted Items";
    deleted.nid = 0x8042;
    return BuildStore(options, {deleted}, manifest);
}

std::vector<FolderSpec> GenerateFolders(size_t folderCount, size_t messagesPerFolder, uint32_t seed, size_t longBodyEvery)
{
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<FolderSpec> folders;
    for (size_t f = 0; f < folderCount; ++f) {
        char name[32];
        std::snprintf(name, sizeof(name), "Folder %02zu", f + 1);
        FolderSpec folder{name, {}, {}};
        for (size_t m = 0; m < messagesPerFolder; ++m) {
            MessageSpec msg;
            char subject[64];
            std::snprintf(subject, sizeof(subject), "Message %zu of %s", m + 1, name);
            msg.subject = subject;
            msg.senderName = "Sender " + std::to_string(next() % 100);
            msg.senderAddress = "sender" + std::to_string(m) + "@example.org";
            msg.deliveryTime = 132000000000000000ull + uint64_t(f) * 1000000000ull + uint64_t(m) * 10000000ull;
            msg.body = "Body of " + msg.subject + ".\r\n";
            if (longBodyEvery != 0 && m % longBodyEvery == longBodyEvery - 1) {
                // Long enough to need an XBLOCK in every variant's string form.
                while (msg.body.size() < 40000)
                    msg.body += "Line " + std::to_string(msg.body.size()) + " of a long body.\r\n";
            }
            msg.recipients.push_back({"Recipient " + std::to_string(m), "to" + std::to_string(m) + "@example.org", 1});
            if (m % 2 == 1)
                msg.recipients.push_back({"Copy " + std::to_string(m), "cc" + std::to_string(m) + "@example.org", 2});
            if (m % 3 == 2) {
                AttachmentSpec a;
                a.filename = "file" + std::to_string(m) + ".bin";
                a.payload.resize(m % 9 == 8 ? 20000 : 300);
                for (auto& b : a.payload)
                    b = uint8_t(next());
                msg.attachments.push_back(std::move(a));
            }
            folder.messages.push_back(std::move(msg));
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

AttachmentSpec PictureObject(size_t size)
{
    AttachmentSpec object;
    object.method = 6;
    object.withoutFilenames = true;
    object.payload.resize(size);
    for (size_t i = 0; i < size; ++i)
        object.payload[i] = uint8_t(i * 7 + i / 251);
    object.extraProps = {StringProp(0x3001, "Picture (Device Independent Bitmap)", Variant::Unicode)};
    return object;
}

}  // namespace VelmoorTest::PstBuilder
