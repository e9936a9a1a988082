// One opened Outlook item as an asset: e-mail (and every item of a folder that holds neither
// contacts nor calendar items), contact, calendar item. Each owns its message from construction,
// reads a few properties at once and the rest on demand, and releases the message on the MAPI task
// queue. Content goes through the converters.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "platform/mapi/MAPIInterfaces.h"
#include "sources/mapi/MAPIQueue.h"

namespace DraveneMIMEEngineCommon {

class MAPIAssetStore;

class MAPIEmailAsset : public EmailAssetBase {
public:
    // Takes over `message` (may be null: then nothing is read).
    MAPIEmailAsset(IMessage* message, std::weak_ptr<MAPIAssetStore> store);

    uint64_t GetSize() override { return size_; }
    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>& kinds) override;
    std::u16string GetSubject() override;
    int64_t GetSentDate() override;
    int64_t GetReceivedDate() override;
    std::vector<std::u16string> GetAttachmentNames() override;
    int ConvertToMBOX(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTMessage(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    // An Outlook item is not copied into Outlook again.
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    // Unix seconds of the first of the times the message has; 0 when it has none.
    int64_t FirstTime(std::initializer_list<ULONG> tags);

    MAPIObjectPtr<IMessage> message_;
    std::weak_ptr<MAPIAssetStore> store_;
    uint64_t size_ = 0;
};

class MAPIContactAsset : public ContactAssetBase {
public:
    MAPIContactAsset(IMessage* message, std::weak_ptr<MAPIAssetStore> store);

    uint64_t GetSize() override { return size_; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    // The card's UID is the hexadecimal text of the contact's entry id (empty when it has none).
    int ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTContact(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    MAPIObjectPtr<IMessage> message_;
    std::weak_ptr<MAPIAssetStore> store_;
    uint64_t size_ = 0;
};

class MAPICalendarAsset : public CalendarAssetBase {
public:
    MAPICalendarAsset(IMessage* message, std::weak_ptr<MAPIAssetStore> store);

    uint64_t GetSize() override { return size_; }
    // Throws "MAPICalendarAsset::ConvertToXML NOT implemented.".
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) override;
    // Throws "MAPICalendarAsset::ConvertToPSTAppointment NOT implemented.".
    int ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                LoggerPtr logger) override;
    // A copy of the whole item into the target; 0, or 2 when MAPI refused it.
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;

private:
    MAPIObjectPtr<IMessage> message_;
    std::weak_ptr<MAPIAssetStore> store_;
    uint64_t size_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
