// The e-mail item over one RFC 822 message held in memory: parsed once when it is made (or, for
// items made to be copied, on the first use that needs the MIME tree), its bytes kept unchanged
// for lossless export.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

class EMLEmailAsset : public EmailAssetBase {
public:
    using Content = std::shared_ptr<std::vector<uint8_t>>;

    // Reads the whole .eml file (shared for reading and writing by others). A file that cannot
    // be read in full gives an item over what was read, marked by ContentReadFailed.
    explicit EMLEmailAsset(const std::u16string& path);
    // An item over bytes already in memory; the vector is shared, never modified.
    EMLEmailAsset(Content content, uint16_t flags);
    ~EMLEmailAsset() override;

    // "From : …\r\nDate : …\r\nSubject : …" of the parsed message, followed by what a derived
    // item added; written on first use (like the source path of the base), since a scan never
    // shows it and the date text is costly.
    std::u16string GetDisplayName() override;
    // The parsed message's Message-ID.
    std::string GetAssetId() override;
    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>& kinds) override;
    std::u16string GetSubject() override;
    int64_t GetSentDate() override;
    int64_t GetReceivedDate() override;
    std::vector<std::u16string> GetAttachmentNames() override;
    // 0, or 2 when the output stream failed.
    int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    // 0 when every byte was written, else 2.
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;
    uint64_t GetSize() override;

    // The bytes as received and the parsed message (empty when GMime built none); shared with the
    // preview, the copy paths and the converters. An item made with deferred parsing parses here,
    // once, on the first call.
    const Content& GetContent() const { return content_; }
    const std::shared_ptr<GMimeMessage>& GetMessage() const;
    // Whether the bytes went through the MIME parser yet (always, but for deferred parsing).
    bool IsParsed() const;
    // The .eml file could not be opened or read to its end: the item must not be backed up as
    // if it were whole.
    bool ContentReadFailed() const { return readFailed_; }

    // When the message arrived where the item was read from (a server's internal date, an mbox
    // "From " line's date, a file's modification time), seconds since 1970; 0 when unknown. It is
    // no date of the message itself, which may say otherwise or nothing.
    virtual int64_t GetArrivalDate();
    void SetArrivalDate(int64_t date) { arrivalDate_ = date; }

protected:
    struct DeferParse {};
    // An item over bytes in memory that parses them only when a property or conversion needs the
    // MIME tree: the bytes, their size and their EML form cost no parse.
    EMLEmailAsset(Content content, uint16_t flags, DeferParse);
    // For items that parse their message elsewhere (from a byte range of a file): no bytes are
    // kept, and the summary comes from the message when there is one.
    EMLEmailAsset(std::shared_ptr<GMimeMessage> message, uint16_t flags);
    // A display name of the derived item's own in place of the message summary.
    void ReplaceDisplayName(std::u16string text);
    // The item's date for its summary, its sent date and its mbox "From " line: the message's
    // own; a derived item that knows a date of the item's container answers that one when the
    // message gives none.
    virtual int64_t ItemDate();

private:
    // A copy of an item starts with a lock of its own.
    struct ParseLock {
        std::mutex mutex;
        ParseLock() = default;
        ParseLock(const ParseLock&) {}
        ParseLock& operator=(const ParseLock&) { return *this; }
    };

    void Parse() const;
    void LoadMessageSummary();
    // The deferred parse and the Message-ID it gives, once.
    void LoadDeferredSummary();
    void ReadFile(const std::u16string& path);

    Content content_;
    mutable std::shared_ptr<GMimeMessage> message_;
    mutable ParseLock parseLock_;
    mutable bool parsePending_ = false;
    bool deferredSummaryPending_ = false;
    bool readFailed_ = false;
    bool summaryPending_ = false;
    int64_t arrivalDate_ = 0;
};

// The arrival date of an item that knows one (GetArrivalDate); 0 for every other item.
int64_t ArrivalDateOf(const std::shared_ptr<IAsset>& asset);

}  // namespace DraveneMIMEEngineCommon
