// Readable failure output for the item records.
#pragma once

#include <ostream>

#include "stores/viewcache/records/ViewCacheRecords.h"

namespace DraveneMIMEEngineCommon {

// Writes each item record as one line in braces, so a failed GoogleTest comparison shows field
// values instead of raw bytes. GoogleTest finds these overloads by argument-dependent lookup, so
// they must stay in the namespace of the record types and be visible where the records are
// compared.
inline void PrintTo(const ViewCacheEmailRecord& r, std::ostream* out)
{
    *out << "{folder " << r.FolderID << " time " << r.Time << " src '" << r.SourceID << "' bak '" << r.BackupID
         << "' subject '" << r.Subject << "' id '" << r.MessageID << "' text '" << r.Text << "' refs '" << r.References
         << "' size " << r.Size << " flags " << r.Flags << " sent " << r.DateSent << " received " << r.DateReceived
         << " hash " << r.AssetHash << " recipients [";
    // Each recipient prints as its numeric type and the quoted address text, such as 2:'bob@x'.
    for (const auto& e : r.Recipients)
        *out << e.Type << ":'" << e.AddressList << "' ";
    *out << "] attachments [";
    for (const auto& e : r.Attachments)
        *out << "'" << e.Name << "' " << e.Mime << " " << e.Kind << "; ";
    *out << "]}";
}

// Text fields stand in quotes so that empty values and stray spaces show up.
inline void PrintTo(const ViewCacheContactRecord& r, std::ostream* out)
{
    *out << "{folder " << r.FolderID << " src '" << r.SourceID << "' bak '" << r.BackupID << "' uid '" << r.UID
         << "' name '" << r.FullName << "' details '" << r.DisplayDetails << "' snippet '" << r.Snippet << "' size "
         << r.Size << " time " << r.Time << " flags " << r.Flags << " hash " << r.AssetHash << "}";
}

// The attendee list comes last because its length varies; an empty one prints as [].
inline void PrintTo(const ViewCacheCalendarRecord& r, std::ostream* out)
{
    *out << "{folder " << r.FolderID << " src '" << r.SourceID << "' bak '" << r.BackupID << "' uid '" << r.UID
         << "' subject '" << r.Subject << "' snippet '" << r.Snippet << "' size " << r.Size << " start " << r.Start
         << " time " << r.Time << " flags " << r.Flags << " recur " << r.IsRecur << " hash " << r.AssetHash
         << " organizer '" << r.OrganizerName << "' <" << r.OrganizerEmail << "> attendees [";
    for (const auto& e : r.Attendees)
        *out << "'" << e.Name << "' <" << e.Email << "> ";
    *out << "]}";
}

}  // namespace DraveneMIMEEngineCommon
