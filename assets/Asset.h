// The item interfaces: one item of a source, a backup or a target, whatever store produced it.
// Consumers decide by GetAssetType before they cast to a typed interface.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetForward.h"

namespace DraveneMIMEEngineCommon {

using CancelPtr = std::shared_ptr<DraveneCommon::ICancelable>;
using LoggerPtr = std::shared_ptr<DraveneCommon::ILogger>;
using PSTContextPtr = std::shared_ptr<pstsdk::pst>;

// Asset types.
enum AssetType : int {
    // Numbering starts at 1, so a zero-initialised value matches none of the types, not even
    // AssetTypeUnknown.
    AssetTypeUnknown = 1,
    AssetTypeEmail = 2,
    AssetTypeContact = 3,
    AssetTypeCalendarEvent = 4,
    AssetTypeTask = 5,
    AssetTypeNote = 6,
    AssetTypeJournal = 7,
    // None of the typed interfaces below reports this value, so it gives no hint of an interface
    // to cast to.
    AssetTypePSTItem = 8,
};

// The typed interfaces inherit this class virtually, so an item that reaches it by several paths
// still has one IAsset and one set of flags. C++ does not allow a static_cast down from a virtual
// base; going from IAsset to a typed interface takes a dynamic cast.
class IAsset {
public:
    // The content is a placeholder made from what the source held (headers only, empty file).
    static constexpr uint16_t PartialFlag = 0x4;
    // The item has been read at the source.
    static constexpr uint16_t ReadFlag = 0x8;

    // As a virtual base it is constructed by the most derived class. A concrete item that wants
    // initial flags must name IAsset in its own initialiser list; otherwise the default 0 applies,
    // whatever a class in between passes.
    explicit IAsset(uint16_t flags = 0) : flags_(flags) {}
    virtual ~IAsset() = default;

    virtual std::u16string GetDisplayName() = 0;
    // The file-name stem under which the item is saved as a file.
    virtual std::u16string GetSourcePath() = 0;
    virtual int GetAssetType() = 0;
    virtual uint16_t GetFlags() { return flags_; }
    virtual uint64_t GetSize() = 0;
    // The bases for e-mail, contact, calendar, task and journal items implement this by throwing
    // std::runtime_error, so a caller has to expect an exception as well as a result code.
    // NoteAssetBase leaves it to the concrete class.
    virtual int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) = 0;

    // For the producing store only, before it hands the item out.
    void AddFlags(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ | bits); }

private:
    // AddFlags only sets bits and never clears them: 0x4 followed by 0x8 gives 0xC. An override of
    // GetFlags that does not consult the base hides these bits.
    uint16_t flags_;
};

// Address kinds of an e-mail.
enum EmailAddressKind : int {
    // The numbers also fix the order of results, since GetAddresses returns kinds ascending: a
    // request for Cc and From yields the From entries (0) before the Cc entries (3).
    AddressFrom = 0,
    AddressSender = 1,
    AddressTo = 2,
    AddressCc = 3,
    AddressBcc = 4,
    AddressReplyTo = 5,
};

struct EmailAddressEntry {
    int kind = AddressFrom;
    std::u16string address;
};

// The asset id is declared in the e-mail, contact and calendar interfaces and not in IAsset, so
// code holding a task, note or journal has no id to ask for.
class IEmailAsset : public virtual IAsset {
public:
    int GetAssetType() override { return AssetTypeEmail; }

    virtual std::string GetAssetId() = 0;
    // Entries of the requested kinds, kinds ascending, header order within a kind.
    virtual std::vector<EmailAddressEntry> GetAddresses(const std::set<int>& kinds) = 0;
    // EmailAssetBase::GetSourcePath builds the file name from this and GetSentDate and keeps the
    // first non-empty result, so both should be final before the path is first requested.
    virtual std::u16string GetSubject() = 0;
    // Seconds since 1970-01-01 UTC; 0 when unknown.
    virtual int64_t GetSentDate() = 0;
    virtual int64_t GetReceivedDate() = 0;
    virtual std::vector<std::u16string> GetAttachmentNames() = 0;
    virtual int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                    LoggerPtr logger) = 0;
    virtual int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel,
                                     LoggerPtr logger) = 0;
};

class IContactAsset : public virtual IAsset {
public:
    int GetAssetType() override { return AssetTypeContact; }

    virtual std::string GetAssetId() = 0;
    virtual int ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual int ConvertToPSTContact(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                    LoggerPtr logger) = 0;
    virtual int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel,
                                     LoggerPtr logger) = 0;
};

class ICalendarEventAsset : public virtual IAsset {
public:
    int GetAssetType() override { return AssetTypeCalendarEvent; }

    virtual std::string GetAssetId() = 0;
    virtual int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual int ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                        LoggerPtr logger) = 0;
    virtual int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel,
                                     LoggerPtr logger) = 0;
};

class ITaskAsset : public virtual IAsset {
public:
    int GetAssetType() override { return AssetTypeTask; }

    virtual int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual int ConvertToPSTTask(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                 LoggerPtr logger) = 0;
    // The MAPI and PST conversions differ in name between item kinds, so a caller has to pick the
    // typed interface first; there is no common conversion to call through IAsset.
    virtual int ConvertToMAPITask(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) = 0;
};

class INoteAsset : public virtual IAsset {
public:
    int GetAssetType() override { return AssetTypeNote; }

    virtual int ConvertToPlainText(std::ostream& output, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual int ConvertToPSTNote(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                 LoggerPtr logger) = 0;
    virtual int ConvertToMAPINote(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) = 0;
};

class IJournalAsset : public virtual IAsset {
public:
    int GetAssetType() override { return AssetTypeJournal; }

    virtual int ConvertToPSTJournal(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                    LoggerPtr logger) = 0;
    virtual int ConvertToMAPIJournal(IMessage* target, IMAPISession* session, CancelPtr cancel,
                                     LoggerPtr logger) = 0;
};

}  // namespace DraveneMIMEEngineCommon
