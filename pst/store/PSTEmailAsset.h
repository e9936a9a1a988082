// One e-mail of a PST or OST file: its summary, addresses, dates, size and attachment names read
// from the message, its content through the message converter (PSTConverterSeams).
#pragma once

#include <memory>

#include "assets/AssetBases.h"
#include "pst/store/PSTItemReading.h"

namespace DraveneMIMEEngineCommon {

class PSTEmailAsset : public EmailAssetBase, public IPSTMessageCopySource {
public:
    PSTEmailAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message);

    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>& kinds) override;
    std::u16string GetSubject() override;
    int64_t GetSentDate() override;
    int64_t GetReceivedDate() override;
    std::vector<std::u16string> GetAttachmentNames() override;
    uint64_t GetSize() override;
    // 2 unless the whole entry was made; then it is written at once and the stream checked.
    int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    // 2 unless the whole message was made and written.
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    // The message copied whole into a new message of another PST file: 0, else 2.
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                            LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;

private:
    void AppendRecipients(const std::set<int>& kinds, std::vector<EmailAddressEntry>& entries);
    int ConvertToText(std::string& text, bool mboxForm, CancelPtr cancel, LoggerPtr logger);

    PSTItemSource m_source;
};

}  // namespace DraveneMIMEEngineCommon
