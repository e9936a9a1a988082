// The messaging level of the test builder: a message store with its name-to-id map, the root
// folder (its own parent), the top of the personal folders, N folders of M messages each with
// recipients and attachments, every folder with its hierarchy, contents and associated contents
// tables. The manifest says what was written, for comparison with what a reader finds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/pstbuilder/LtpWriter.h"
#include "tests/pstbuilder/NdbFileBuilder.h"

namespace VelmoorTest::PstBuilder {

struct RecipientSpec {
    std::string name;
    std::string address;
    uint32_t type = 1;  // 1 To, 2 Cc, 3 Bcc
};

struct MessageSpec;

struct AttachmentSpec {
    std::string filename;
    Bytes payload;
    // 5: the embedded message below, stored in a sub-node of the attachment; 6: an OLE object whose
    // storage (the payload) is a sub-node of the attachment, named by a PT_OBJECT data value.
    uint32_t method = 1;
    std::shared_ptr<MessageSpec> embedded {};
    std::vector<PropValue> extraProps {};
    // Leaves out both file-name properties (the table's column too), e.g. for a name by path only.
    bool withoutFilenames = false;
};

struct MessageSpec {
    std::string subject;
    std::string body;
    // Leaves out the plain body (for a message whose only body is another form).
    bool withoutBody = false;
    std::string senderName;
    std::string senderAddress;
    uint64_t deliveryTime = 0;  // FILETIME
    std::vector<RecipientSpec> recipients;
    // Writes no recipient table at all (as some writers do for a message without recipients).
    bool withoutRecipientTable = false;
    std::vector<AttachmentSpec> attachments;
    uint32_t messageFlags = 1;
    // PR_MESSAGE_CLASS in the message and its contents-table row; empty: none written.
    std::string messageClass = "IPM.Note";
    // Written as they are, after the builder's own properties (same id: these win).
    std::vector<PropValue> extraProps;
};

// An entry of the named-property map. guid: 16 bytes as stored; fixed indices 1 (PS_MAPI) and 2
// (PS_PUBLIC_STRINGS) are used for those two sets, others go into the GUID stream.
struct NamedPropSpec {
    Bytes guid;
    bool isString = false;
    uint32_t number = 0;
    std::string name;  // UTF-8
    // Damage: a string entry that names this string-stream offset instead of its own name's.
    int64_t storedStringOffset = -1;
};

// The sub-node id an embedded message is stored under, inside its attachment's sub-node.
inline constexpr uint32_t kEmbeddedMessageSubnode = (0x40u << 5) | 0x04;
// The sub-node id an OLE object's storage is stored under, inside its attachment's sub-node.
inline constexpr uint32_t kObjectStorageSubnode = (0x41u << 5) | 0x1F;

struct FolderSpec {
    std::string name;
    std::vector<MessageSpec> messages;
    std::vector<FolderSpec> subfolders;
    // The content count the folder's properties and its row in the parent's hierarchy table claim;
    // below 0, the number of its messages. Another value stands for a file whose counts went stale.
    int64_t storedContentCount = -1;
    // PR_CONTAINER_CLASS of the folder and of its hierarchy-table row; empty: none written.
    std::string containerClass = "IPF.Note";
    // The folder's node id; 0: the next free one.
    uint32_t nid = 0;
};

struct MessageRecord {
    uint32_t nid = 0;
    uint32_t folderNid = 0;
    MessageSpec spec;
};

struct FolderRecord {
    uint32_t nid = 0;
    uint32_t parentNid = 0;
    std::string name;
    std::string path;  // names from the top of the personal folders, joined by '/'
    size_t messageCount = 0;
    size_t subfolderCount = 0;
};

struct StoreManifest {
    NdbManifest ndb;
    std::string storeName;
    std::string topFolderName;
    std::vector<FolderRecord> folders;  // the top folder first, then the given folders depth first
    std::vector<MessageRecord> messages;
};

struct StoreOptions {
    NdbOptions ndb;
    std::string storeName = "Velmoor Test Store";
    // Messages of the top of the personal folders itself (normally it holds none).
    std::vector<MessageSpec> topMessages;
    // Named properties after the builder's own two (ids 0x8000 and 0x8001); entry k is id 0x8000 + k.
    std::vector<NamedPropSpec> namedProps;
    uint32_t nameIdBucketCount = 251;
    // The message store names the first given folder as its wastebasket.
    bool firstFolderIsWastebasket = false;
    // The search root's node id (a folder below the root, after the top of the personal folders).
    uint32_t searchRootNid = 0x8042;
    // The table templates a new folder's and message's tables are copied from (hierarchy 0x60D,
    // contents 0x60E, associated contents 0x60F, search contents 0x610, attachments 0x671,
    // recipients 0x692), each without rows.
    bool tableTemplates = false;
    // The other special nodes a new PST holds: the empty folder and search folder templates 0xA1
    // and 0xC1, the empty search queues 0x1E1, 0x201 and 0x261, and "SPAM Search Folder 2" 0x2223
    // (a search folder, the root's last row) with its three tables.
    bool mandatoryNodes = false;
};

// The program's empty PST, from which its new files start: Unicode, client version 19, permutation
// encoding, "Deleted Items" (0x8042) under the top of the personal folders as the wastebasket, the
// search root 0x8062, the table templates and the other special nodes. Deterministic: fixed record
// key, no time stamps.
Bytes BuildEmptyTemplate(StoreManifest* manifest = nullptr);

// The hash bucket index and value of a named property, as the published layout computes them.
uint32_t NamedPropHash(const NamedPropSpec& p);

Bytes BuildStore(const StoreOptions& options, const std::vector<FolderSpec>& folders, StoreManifest* manifest = nullptr);

// An OLE object (attach method 6) named by its display name only, as Outlook keeps a pasted
// picture: a storage of `size` bytes that follow no simple period.
AttachmentSpec PictureObject(size_t size = 21504);

// Folders "Folder 01".."Folder N" of M messages each, deterministic from the seed. Every message
// has one or two recipients; every third one an attachment (every ninth a large one); every
// longBodyEvery-th (0: none) a body of 40,000 characters, long enough for an XBLOCK.
std::vector<FolderSpec> GenerateFolders(size_t folderCount, size_t messagesPerFolder, uint32_t seed = 1,
                                        size_t longBodyEvery = 5);

}  // namespace VelmoorTest::PstBuilder
