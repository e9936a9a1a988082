// The messaging level of the test builder: a message store with its name-to-id map, the root
// folder (its own parent), the top of the personal folders, N folders of M messages each with
// recipients and attachments, every folder with its hierarchy, contents and associated contents
// tables. The manifest says what was written, for comparison with what a reader finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/pstbuilder/NdbFileBuilder.h"

namespace VelmoorTest::PstBuilder {

struct RecipientSpec {
    std::string name;
    std::string address;
    uint32_t type = 1;  // 1 To, 2 Cc, 3 Bcc
};

struct AttachmentSpec {
    std::string filename;
    Bytes payload;
};

struct MessageSpec {
    std::string subject;
    std::string body;
    std::string senderName;
    std::string senderAddress;
    uint64_t deliveryTime = 0;  // FILETIME
    std::vector<RecipientSpec> recipients;
    std::vector<AttachmentSpec> attachments;
};

struct FolderSpec {
    std::string name;
    std::vector<MessageSpec> messages;
    std::vector<FolderSpec> subfolders;
    // The content count the folder's properties and its row in the parent's hierarchy table claim;
    // below 0, the number of its messages. Another value stands for a file whose counts went stale.
    int64_t storedContentCount = -1;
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
};

Bytes BuildStore(const StoreOptions& options, const std::vector<FolderSpec>& folders, StoreManifest* manifest = nullptr);

// Folders "Folder 01".."Folder N" of M messages each, deterministic from the seed. Every message
// has one or two recipients; every third one an attachment (every ninth a large one); every
// longBodyEvery-th (0: none) a body of 40,000 characters, long enough for an XBLOCK.
std::vector<FolderSpec> GenerateFolders(size_t folderCount, size_t messagesPerFolder, uint32_t seed = 1,
                                        size_t longBodyEvery = 5);

}  // namespace VelmoorTest::PstBuilder
