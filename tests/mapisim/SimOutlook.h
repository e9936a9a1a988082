// A fake Outlook over the in-memory MAPI: the program found installed (or not), profiles with
// their sections and search keys, logon, message stores with their folder trees, and the
// switches that make chosen calls fail. Built on a Provider that is installed already; while an
// Outlook lives, MAPILogonEx and MAPIAdminProfiles answer from it. Test support only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mapi/MAPIInterfaces.h"
#include "tests/mapisim/SimValue.h"

namespace mapisim {

// What the machine-wide App Paths entry of OUTLOOK.exe leads to.
enum class Install {
    None,          // no entry
    EmptyValue,    // an entry whose value is empty
    ThirtyTwoBit,  // a 32-bit OUTLOOK.exe
    SixtyFourBit,  // a 64-bit OUTLOOK.exe
    Junk,          // a file that is no executable
};

// The calls FailNext can make fail.
enum class Op {
    Logon,
    OpenStore,
    OpenEntry,
    QueryRows,
    GetProps,
    CreateMessage,
    SaveChanges,
    Advise,
};

struct OutlookModel;

class Outlook {
public:
    // Needs a Provider installed; answers as a 64-bit Outlook until SetInstall says otherwise.
    Outlook();
    ~Outlook();
    Outlook(const Outlook&) = delete;
    Outlook& operator=(const Outlook&) = delete;

    void SetInstall(Install install);

    // ---- Set-up -------------------------------------------------------------------------------
    // A profile with the search key of its own section (bytes); its index comes back.
    size_t AddProfile(const std::string& name, bool isDefault, const std::string& searchKey);
    void RenameProfile(size_t profile, const std::string& name);
    // A profile whose services cannot be administered (AdminServices fails).
    void SetAdministrable(size_t profile, bool administrable);
    // A store in the profile with a root, a top of information store and an Inbox that is its
    // receive folder. Its index comes back.
    size_t AddStore(size_t profile, const std::u16string& displayName);
    // A folder below `parentEntryId` (hex; empty: the top of information store); its entry id
    // (hex) comes back.
    std::string AddFolder(size_t store, const std::string& parentEntryId, const std::u16string& name,
                          const std::u16string& containerClass = {});
    // Sets a property of a folder (PT_BINARY, hex bytes) as Outlook would, without notifying.
    void SetFolderBinary(size_t store, const std::string& folderEntryId, ULONG tag, const std::string& hexBytes);

    // A saved message in a folder (hex entry id); its entry id (hex) comes back.
    std::string AddMessage(size_t store, const std::string& folderEntryId, const std::u16string& subject,
                           const std::u16string& messageClass = u"IPM.Note");
    // A message in the JSON form of SimJson.h saved in a folder; its entry id (hex) comes back,
    // or the empty text with the reason in `error`.
    std::string LoadMessageInto(size_t store, const std::string& folderEntryId, const std::string& json,
                                std::string& error);
    // The message or folder (with everything below it) is gone, as if deleted behind the
    // program's back: opening it finds nothing.
    void Vanish(size_t store, const std::string& entryId);

    // ---- Outside changes, each notified to the advise connections that want it --------------
    std::string CreateMessageOutside(size_t store, const std::string& folderEntryId, const std::u16string& subject,
                                     const std::u16string& messageClass = u"IPM.Note");
    std::string NewMail(size_t store, const std::string& folderEntryId, const std::u16string& subject);
    // A new subject and a later modification time on the fake clock.
    void ModifyMessage(size_t store, const std::string& entryId, const std::u16string& subject);
    void DeleteMessage(size_t store, const std::string& entryId);
    // The message's entry id afterwards comes back: the same one, or a new one when not kept.
    std::string MoveMessage(size_t store, const std::string& entryId, const std::string& toFolderEntryId, bool keepId);
    std::string CopyMessageTo(size_t store, const std::string& entryId, const std::string& toFolderEntryId);
    std::string CreateFolderOutside(size_t store, const std::string& parentEntryId, const std::u16string& name);
    void RenameFolder(size_t store, const std::string& folderEntryId, const std::u16string& name);
    void DeleteFolder(size_t store, const std::string& folderEntryId);

    // ---- Delivery of notifications, on a thread of the fake's own -----------------------------
    void Pause();
    void Resume();
    void DropNext(int count = 1);
    // Every queued notification delivered and its OnNotify returned; false when that did not
    // happen in time (delivery paused, or a sink that never returns).
    bool WaitIdle();
    std::thread::id DeliveryThread() const;
    size_t LiveConnections() const;
    // The fake's own objects alive now, by interface name ("IMAPIFolder", …); the provider's
    // LeakReport counts them with its own.
    std::map<std::string, long> LiveObjectsByInterface() const;
    // A store without long-term ids: its tables and notifications give short-term ones only.
    void SetShortTermIdsOnly(size_t store, bool shortTermOnly);
    // Notifications carry short-term parent ids (OpenEntry takes them as well).
    void SetShortTermParentIds(bool shortTerm);

    // ---- Inspection ---------------------------------------------------------------------------
    std::string StoreEntryId(size_t store) const;
    std::string TopEntryId(size_t store) const;
    std::string InboxEntryId(size_t store) const;
    // The entry ids of the folders directly below `parentEntryId` named `name`.
    std::vector<std::string> FoldersNamed(size_t store, const std::string& parentEntryId, const std::u16string& name) const;
    // A folder's property; null when it has none.
    const Value* FolderProp(size_t store, const std::string& folderEntryId, ULONG tag) const;
    size_t LogonCount() const;
    // The entry ids (hex) of the saved messages of a folder.
    std::vector<std::string> MessagesIn(size_t store, const std::string& folderEntryId) const;
    // A saved message in the JSON form of SimJson.h; empty when there is none.
    std::string DumpSavedMessage(size_t store, const std::string& entryId) const;

    // ---- Faults and options -------------------------------------------------------------------
    // The next `times` calls of `op` fail with `code`.
    void FailNext(Op op, HRESULT code, int times = 1);
    // The store never opens (OpenMsgStore fails with `code`).
    void FailStoreOpen(size_t store, HRESULT code);
    // Whether contents tables carry PR_LONGTERM_ENTRYID_FROM_TABLE (they do unless switched off).
    void SetLongTermIdsInTables(bool present);
    // Whether contents tables carry PR_LAST_MODIFICATION_TIME (they do unless switched off).
    void SetModificationTimesInTables(bool present);
    // The profile table's default columns in the other order (default flag first).
    void SetProfileColumnsReversed(bool reversed);
    // Records every logon, open and final release made off the MAPI task queue.
    void SetStrictThreads(bool strict);
    std::vector<std::string> OffQueueCalls() const;

    // For the fake's objects.
    std::shared_ptr<OutlookModel> Model() const { return model_; }

private:
    std::shared_ptr<OutlookModel> model_;
    std::filesystem::path installFolder_;
};

}  // namespace mapisim
