// The assets of an Outlook for Mac archive's items: each wraps one item of the OLM item model and
// the store's archive reader, works out its names and (for mail) its date once, and hands every
// conversion to the OLM converters (OLMConversionHooks).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMContact.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"

namespace DraveneMIMEEngineCommon {

class OLMContactAsset : public ContactAssetBase {
public:
    OLMContactAsset(std::shared_ptr<OLMContact> contact, std::shared_ptr<OLMFileProxy> reader);

    uint64_t GetSize() override { return 0; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    // Only a whole card reaches `output`.
    int ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTContact(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                            LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;

    const std::shared_ptr<OLMContact>& GetContact() const { return contact_; }

private:
    std::shared_ptr<OLMContact> contact_;
    std::shared_ptr<OLMFileProxy> reader_;
};

class OLMCalendarAsset : public CalendarAssetBase {
public:
    OLMCalendarAsset(std::shared_ptr<OLMAppointment> appointment, std::shared_ptr<OLMFileProxy> reader);

    uint64_t GetSize() override { return 0; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;

    const std::shared_ptr<OLMAppointment>& GetAppointment() const { return appointment_; }

private:
    std::shared_ptr<OLMAppointment> appointment_;
    std::shared_ptr<OLMFileProxy> reader_;
};

class OLMEmailAsset : public EmailAssetBase {
public:
    OLMEmailAsset(std::shared_ptr<OLMEmailMessage> message, std::shared_ptr<OLMFileProxy> reader);

    // The display text, the file name and the mbox separator line of a message without a stored
    // source are fixed at construction but formatted on first use: a backup that never shows
    // them never pays for the transliteration and the date formats.
    std::u16string GetDisplayName() override;
    std::u16string GetSourcePath() override;
    uint64_t GetSize() override { return message_ ? message_->GetXMLSize() : 0; }
    // Kind 0 (From) comes from the message's From address and kind 1 (Sender) from its Sender
    // address; kinds 2 to 5 from the recipient lists, in their order.
    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>& kinds) override;
    std::u16string GetSubject() override;
    int64_t GetSentDate() override;
    int64_t GetReceivedDate() override;
    std::vector<std::u16string> GetAttachmentNames() override;
    // The "From - " line and the entry are written together, after the conversion succeeded.
    int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                            LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;

    const std::shared_ptr<OLMEmailMessage>& GetMessage() const { return message_; }
    int64_t GetDate() const { return date_; }
    const std::string& GetMboxFromLine();

private:
    int64_t FirstTime(std::initializer_list<uint32_t> tags);
    void FormatNames();

    std::shared_ptr<OLMEmailMessage> message_;
    std::shared_ptr<OLMFileProxy> reader_;
    std::string mboxFromLine_;
    int64_t date_ = 0;
    // The date the names are made of: 0 when the message has none (date_ is then the
    // construction time).
    int64_t nameDate_ = 0;
    bool namesFormatted_ = false;
};

}  // namespace DraveneMIMEEngineCommon
