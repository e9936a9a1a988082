// The message record, its sender and recipient entries and its attachments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/olk/OLKRecord.h"
#include "sources/olk/OLKStore.h"

namespace olkintp {

template <int V>
class OLKMailAddress {
public:
    explicit OLKMailAddress(OLKWrappedDataPtr entry) : entry_(std::move(entry)) {}
    bool GetAddress(std::string& address) const;
    bool GetName(std::u16string& name) const;
    const OLKWrappedDataPtr& GetData() const { return entry_; }

private:
    OLKWrappedDataPtr entry_;
};

template <int V>
class OLKAttachment {
public:
    // V=0 attachment tables keep their ids in the upper half of the id field.
    explicit OLKAttachment(const OLKWrappedDataPtr& data) : table_(data, V == 0) {}
    const OLKPropertyData& GetTable() const { return table_; }

private:
    OLKPropertyData table_;
};

template <int V>
bool OLKAttachmentGetName(const OLKAttachment<V>& attachment, std::u16string& name);
template <int V>
bool OLKAttachmentGetContentId(const OLKAttachment<V>& attachment, std::string& contentId);
template <int V>
std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> OLKAttachmentGetContent(const OLKAttachment<V>& attachment,
                                                                                 const OLKStore& store);

template <int V>
class OLKMessage : public OLKFileAsset<V> {
public:
    using Address = OLKMailAddress<V>;
    using AddressList = std::vector<std::shared_ptr<Address>>;
    using SourceReference = typename OLKLayout<V>::SourceKey;

    OLKMessage(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, const std::u16string& path);

    AddressList GetFromAddresses() const;
    AddressList GetSenderAddresses() const;
    AddressList GetToRecipients() const;
    AddressList GetCcRecipients() const;
    AddressList GetBccRecipients() const;
    std::vector<std::shared_ptr<OLKAttachment<V>>> GetAttachments() const;

    bool GetSubject(std::u16string& subject) const;
    bool GetMessageId(std::string& messageId) const;
    bool GetInReplyTo(std::string& inReplyTo) const;
    bool GetReferences(std::string& references) const;
    bool GetHTMLBody(std::u16string& body) const;
    bool GetPlainTextBody(std::u16string& body) const;
    bool HasHTMLBody() const;
    bool HasPlainTextBody() const;
    uint16_t GetPriority() const;
    bool GetSentTime(int64_t& time) const;
    bool GetReceivedTime(int64_t& time) const;
    bool GetLastModifiedTime(int64_t& time) const;
    bool IsPartiallyDownloaded() const;
    bool IsRead() const;
    SourceReference GetMessageSourceRef() const;

    // The seed the message writer numbers its boundaries from; 0 when the message has no key.
    uint32_t GetBoundarySeed() const;
    // The message as RFC 822 text: its source file, else text written from the record.
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> GetMIMEStream(const OLKStore& store) const;

private:
    AddressList ReadAddresses(uint32_t id) const;
    bool ReadBody(int kind, std::u16string& body) const;
    // 1 HTML, 0 plain text, -1 no body.
    int BodyKind() const;
    bool ReadNarrow(uint32_t id, std::string& out) const;
};

}  // namespace olkintp
