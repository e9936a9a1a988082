// The item records of the view cache: what one e-mail, contact or calendar event contributes to
// the detail tables, and what its meta-zip text carries. Plain values; the row id of the item's
// detail row travels beside a record, never inside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Also the RECIPIENTTYPE values of MessageRecipients.
enum RecipientType : int32_t {
    RecipientFrom = 0,
    RecipientSender = 1,
    RecipientTo = 2,
    RecipientCC = 3,
    RecipientBCC = 4,
    RecipientReplyTo = 5,
};

struct RecipientEntry {
    // The decoded header value: one or more addresses and groups.
    std::string AddressList;
    int32_t Type = RecipientFrom;

    bool operator==(const RecipientEntry&) const = default;
};

struct AttachmentEntry {
    std::string Name;
    // type/subtype
    std::string Mime;
    // 0 shown inline, 1 given as an attachment (ATTACHMENTPARTTYPE).
    int32_t Kind = 0;

    bool operator==(const AttachmentEntry&) const = default;
};

struct ViewCacheEmailRecord {
    int64_t FolderID = 0;
    int64_t Time = 0;
    std::string SourceID;
    std::string BackupID;
    std::string Subject;
    std::string MessageID;
    std::string Text;
    std::string References;
    uint64_t Size = 0;
    int64_t Flags = 0;
    int64_t DateSent = 0;
    int64_t DateReceived = 0;
    std::vector<RecipientEntry> Recipients;
    // Inline parts first, then attachments.
    std::vector<AttachmentEntry> Attachments;
    uint32_t AssetHash = 0;

    bool operator==(const ViewCacheEmailRecord&) const = default;
};

struct ViewCacheContactRecord {
    int64_t FolderID = 0;
    std::string SourceID;
    std::string BackupID;
    std::string UID;
    std::string FullName;
    std::string DisplayDetails;
    std::string Snippet;
    int64_t Size = 0;
    int64_t Time = 0;
    int64_t Flags = 0;
    uint32_t AssetHash = 0;

    bool operator==(const ViewCacheContactRecord&) const = default;
};

struct AttendeeEntry {
    std::string Name;
    std::string Email;

    bool operator==(const AttendeeEntry&) const = default;
};

struct ViewCacheCalendarRecord {
    int64_t FolderID = 0;
    std::string SourceID;
    std::string BackupID;
    std::string UID;
    std::string Subject;
    std::string Snippet;
    int64_t Size = 0;
    int64_t Start = 0;
    int64_t Time = 0;
    int64_t Flags = 0;
    int32_t IsRecur = 0;
    uint32_t AssetHash = 0;
    std::string OrganizerName;
    std::string OrganizerEmail;
    std::vector<AttendeeEntry> Attendees;

    bool operator==(const ViewCacheCalendarRecord&) const = default;
};

}  // namespace DraveneMIMEEngineCommon
