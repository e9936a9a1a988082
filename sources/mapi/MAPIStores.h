// The message stores of a logged-on session, their folder trees and their default folders. The
// opens run on the MAPI task queue; the folders and stores handed out belong to the caller, one
// reference each.
#pragma once

#include <string>
#include <vector>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

struct MAPIMessageStoreInfo {
    IMsgStore* store = nullptr;
    std::u16string displayName;
};

// Opens every message store of `session` in the order of its message-store table and appends one
// record per store. A store that cannot be opened is skipped with an "[Error]" line naming it and
// its name goes to `skipped`, so that the others still back up and the caller can report it. 2
// when the table itself cannot be read.
int EnumerateMessageStores(IMAPISession* session, std::vector<MAPIMessageStoreInfo>& stores,
                           std::vector<std::u16string>* skipped = nullptr);

// Opens the top of the store's information store with `flags` (callers pass MAPI_BEST_ACCESS).
int OpenIPMSubtree(IMsgStore* store, ULONG flags, IMAPIFolder** folder);

// Opens the store's default folder for the asset kind (2 e-mail: the Inbox, 3 contact, 4
// calendar event, 5 task, 6 note, 7 journal). When Outlook names none: with `create`, makes it
// under the top of the information store and records it on the Inbox as Outlook's default;
// without, answers 0 and leaves `folder` empty (not found). Other kinds have no default folder.
int OpenDefaultFolder(IMsgStore* store, int assetKind, bool create, IMAPIFolder** folder);

// Creates, or opens when it exists, the folder `name` under `parent` and gives it the container
// class of `classKind` (1 "IPF.Appointment", 2 "IPF.Contact", 3 "IPF.Journal", 4 "IPF.Note",
// 5 "IPF.StickyNote", 6 "IPF.Task"; other kinds set none). An empty name becomes Outlook's own
// "-- NO NAME --".
int CreateFolderWithClass(IMAPIFolder* parent, const std::u16string& name, int classKind, IMAPIFolder** folder);

// The upper-case hexadecimal text of the object's entry id; empty when it cannot be read.
std::string GetEntryIdHex(IMAPIProp* object);

}  // namespace DraveneMIMEEngineCommon
