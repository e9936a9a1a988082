// The six kinds of items fetched from Exchange as assets: e-mail, contact, calendar event, task,
// note and journal entry. Each keeps the item's id, a copy of its XML and the store that made it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "ews/Items.h"

namespace DraveneMIMEEngineCommon {

class EMLEmailAsset;
class EWSAssetStore;

// The item's own Size (a value of an attachment does not count): 0 when empty; throws
// std::invalid_argument "invalid stoul argument" or std::out_of_range "stoul argument out of range".
uint64_t EWSItemSize(const ews::internal::xml_fragment& item);

class EWSEmailAsset : public EmailAssetBase {
public:
    EWSEmailAsset(ews::item item, std::shared_ptr<EWSAssetStore> store);
    ~EWSEmailAsset() override;

    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>& kinds) override;
    std::u16string GetSubject() override { return subject_; }
    int64_t GetSentDate() override;
    int64_t GetReceivedDate() override;
    std::vector<std::u16string> GetAttachmentNames() override;
    int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    // 2 with an "[Error]" line when the MimeContent is absent, empty or not base64.
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;
    uint64_t GetSize() override { return EWSItemSize(item_.xml()); }

    static std::u16string MailboxToText(const ews::mailbox& mailbox);
    const ews::item& GetItem() const { return item_; }

private:
    // The decoded MimeContent; null (with the log line written) when there is no usable content.
    std::shared_ptr<std::vector<uint8_t>> Content(const LoggerPtr& logger);
    // The RFC 822 item over that content, made once.
    std::shared_ptr<EMLEmailAsset> Message(const LoggerPtr& logger);

    ews::item item_;
    std::shared_ptr<EWSAssetStore> store_;
    std::u16string subject_;
    std::mutex messageLock_;
    std::shared_ptr<EMLEmailAsset> message_;
};

class EWSContactAsset : public ContactAssetBase {
public:
    EWSContactAsset(ews::item item, std::shared_ptr<EWSAssetStore> store);
    int ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTContact(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    uint64_t GetSize() override { return EWSItemSize(item_.xml()); }

private:
    ews::item item_;
    std::shared_ptr<EWSAssetStore> store_;
};

class EWSCalendarAsset : public CalendarAssetBase {
public:
    // Throws the date-time error when the item has no usable Start.
    EWSCalendarAsset(ews::item item, std::shared_ptr<EWSAssetStore> store);
    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTAppointment(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    uint64_t GetSize() override { return EWSItemSize(item_.xml()); }

private:
    ews::item item_;
    std::shared_ptr<EWSAssetStore> store_;
};

class EWSTaskAsset : public TaskAssetBase {
public:
    EWSTaskAsset(ews::item item, std::shared_ptr<EWSAssetStore> store);
    int ConvertToICS(std::ostream&, int, bool, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTTask(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPITask(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    uint64_t GetSize() override { return EWSItemSize(item_.xml()); }

private:
    ews::item item_;
    std::shared_ptr<EWSAssetStore> store_;
};

class EWSNoteAsset : public NoteAssetBase {
public:
    EWSNoteAsset(ews::item item, std::shared_ptr<EWSAssetStore> store);
    int ConvertToPlainText(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTNote(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPINote(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    uint64_t GetSize() override { return EWSItemSize(item_.xml()); }

private:
    ews::item item_;
    std::shared_ptr<EWSAssetStore> store_;
};

class EWSJournalAsset : public JournalAssetBase {
public:
    EWSJournalAsset(ews::item item, std::shared_ptr<EWSAssetStore> store);
    int ConvertToPSTJournal(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIJournal(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    uint64_t GetSize() override { return EWSItemSize(item_.xml()); }

private:
    ews::item item_;
    std::shared_ptr<EWSAssetStore> store_;
};

// The asset of an item kind (2 e-mail … 7 journal); null for any other kind.
// The item is moved in: copying its XML means printing and parsing it again.
std::shared_ptr<IAsset> MakeEWSItemAsset(int kind, ews::item item, std::shared_ptr<EWSAssetStore> store);

}  // namespace DraveneMIMEEngineCommon
