// Outlook for Mac records as items of the asset model: e-mail (from a message record or a bare
// message source), contact, calendar event, task and note. Each class exists for both record
// generations (V=0 ".olk14", V=1 ".olk15").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/AssetBases.h"
#include "sources/olk/OLKCalendar.h"
#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKMessageSource.h"
#include "sources/olk/OLKStore.h"

namespace DraveneMIMEEngineCommon {

// The error line of a signature that no asset class takes, its four bytes in memory order.
void LogUnexpectedOLKSignature(uint32_t signature);

// The key of an item inside its store: (u32 record id << 32) | signature, in decimal.
uint64_t OLKItemId(olkintp::OLKAsset& record);
std::string OLKItemKey(olkintp::OLKAsset& record);

// The slot the Outlook for Mac assets add: their key inside the store.
class IOLKAssetKey {
public:
    virtual ~IOLKAssetKey() = default;
    virtual std::string GetOLKAssetKey() = 0;
};

template <int V>
class OLKEmailAsset : public EmailAssetBase, public IOLKAssetKey {
public:
    OLKEmailAsset(std::shared_ptr<olkintp::OLKMessage<V>> message, std::shared_ptr<olkintp::OLKStore> reader);
    explicit OLKEmailAsset(std::shared_ptr<olkintp::OLKMessageSource<V>> source);

    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>& kinds) override;
    std::u16string GetSubject() override;
    int64_t GetSentDate() override;
    int64_t GetReceivedDate() override;
    std::vector<std::u16string> GetAttachmentNames() override;
    int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    // The source with every line end made CR LF; 2 when there is no source or it changed size.
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                            LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;
    std::string GetOLKAssetKey() override;
    // The data section of the record, or of the message source.
    uint64_t GetSize() override;

private:
    std::shared_ptr<DVDataReadable> OpenSource();

    std::shared_ptr<olkintp::OLKMessage<V>> message_;
    std::shared_ptr<olkintp::OLKMessageSource<V>> source_;
    std::shared_ptr<olkintp::OLKStore> reader_;
};

template <int V>
class OLKContactAsset : public ContactAssetBase, public IOLKAssetKey {
public:
    OLKContactAsset(std::shared_ptr<olkintp::OLKContact<V>> contact, std::shared_ptr<olkintp::OLKStore> reader);
    int ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTContact(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                            LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    std::string GetOLKAssetKey() override { return OLKItemKey(*contact_); }
    uint64_t GetSize() override { return contact_->GetPropertyFile().GetDataSize(); }

private:
    std::shared_ptr<olkintp::OLKContact<V>> contact_;
    std::shared_ptr<olkintp::OLKStore> reader_;
};

template <int V>
class OLKCalendarAsset : public CalendarAssetBase, public IOLKAssetKey {
public:
    OLKCalendarAsset(std::shared_ptr<olkintp::OLKCalenderEvent<V>> event, std::shared_ptr<olkintp::OLKStore> reader);
    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    std::string GetOLKAssetKey() override { return OLKItemKey(*event_); }
    uint64_t GetSize() override { return event_->GetPropertyFile().GetDataSize(); }

private:
    std::shared_ptr<olkintp::OLKCalenderEvent<V>> event_;
    std::shared_ptr<olkintp::OLKStore> reader_;
};

template <int V>
class OLKTaskAsset : public TaskAssetBase, public IOLKAssetKey {
public:
    OLKTaskAsset(std::shared_ptr<olkintp::OLKTask<V>> task, std::shared_ptr<olkintp::OLKStore> reader);
    int ConvertToICS(std::ostream&, int, bool, CancelPtr, LoggerPtr) override;
    int ConvertToPSTTask(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override;
    int ConvertToMAPITask(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override;
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override;
    std::string GetOLKAssetKey() override { return OLKItemKey(*task_); }
    uint64_t GetSize() override { return task_->GetPropertyFile().GetDataSize(); }

private:
    std::shared_ptr<olkintp::OLKTask<V>> task_;
    std::shared_ptr<olkintp::OLKStore> reader_;
};

template <int V>
class OLKNoteAsset : public NoteAssetBase, public IOLKAssetKey {
public:
    OLKNoteAsset(std::shared_ptr<olkintp::OLKNote<V>> note, std::shared_ptr<olkintp::OLKStore> reader);
    int ConvertToPlainText(std::ostream&, CancelPtr, LoggerPtr) override;
    int ConvertToPSTNote(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override;
    int ConvertToMAPINote(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override;
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override;
    std::string GetOLKAssetKey() override { return OLKItemKey(*note_); }
    uint64_t GetSize() override { return note_->GetPropertyFile().GetDataSize(); }

private:
    std::shared_ptr<olkintp::OLKNote<V>> note_;
    std::shared_ptr<olkintp::OLKStore> reader_;
};

// The asset of one record, or empty: a signature outside the table is logged, a record of the
// other generation is not. On success the key is set to the asset's key.
template <int V>
std::shared_ptr<IAsset> CreateOLKAsset(const std::shared_ptr<olkintp::OLKAsset>& record,
                                       const std::shared_ptr<olkintp::OLKStore>& reader, std::string& key);

// V=0 first, then V=1, as the folders ask.
std::shared_ptr<IAsset> CreateOLKAssetAnyLayout(const std::shared_ptr<olkintp::OLKAsset>& record,
                                                const std::shared_ptr<olkintp::OLKStore>& reader, std::string& key);

}  // namespace DraveneMIMEEngineCommon
