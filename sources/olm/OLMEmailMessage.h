// One message of an Outlook for Mac archive: the "email" element of its XML file, with its
// addresses and attachment list built on first use. The message owns its parsed document.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

// Attachment files of an archive by their full entry name (UTF-8 as stored), with locators.
using OLMAttachmentIndex = std::map<std::string, uint64_t>;

// Recipient kinds of the item model.
enum OLMRecipientKind : int32_t {
    OLMRecipientTo = 1,
    OLMRecipientCc = 2,
    OLMRecipientBcc = 3,
    OLMRecipientSender = 4,
    OLMRecipientFrom = 5,
    OLMRecipientReplyTo = 6,
};

class OLMRecipient : public IXMLPropertyContainer {
public:
    OLMRecipient(pugi::xml_node element, int32_t kind);

    int32_t kind;
    std::string address;
    std::string name;
    int32_t addressType = 0;
};

class OLMAttachment : public IXMLPropertyContainer {
public:
    explicit OLMAttachment(pugi::xml_node element);

    int64_t contentFileSize = 0;
    std::string url;
    std::string name;
    int32_t attachMethod = 1;
    std::string contentId;
    std::string contentType;
    std::string extension;
    std::string contentLocation;
};

class OLMEmailMessage : public IXMLPropertyContainer {
public:
    // Parses the text into a document of the message's own; the caller's buffer is not kept.
    // `attachments` is the archive's attachment index (may be empty).
    OLMEmailMessage(const void* xmlText, uint64_t xmlSize, std::shared_ptr<const OLMAttachmentIndex> attachments);
    // Takes the text and parses it where it lies: a message's XML is in memory once, not twice.
    OLMEmailMessage(std::vector<uint8_t>&& xmlText, std::shared_ptr<const OLMAttachmentIndex> attachments);

    const char* GetTagName(uint32_t tag) override;
    virtual bool IsRead();
    virtual bool HasHTMLBody();
    virtual int32_t GetHTMLBodyCodePage() { return 65001; }
    virtual bool GetHTMLBody(std::string& text);
    virtual bool GetSource(std::string& text);
    virtual bool HasPlainBody() { return true; }
    virtual int32_t GetPlainBodyCodePage() { return 65001; }
    virtual bool GetPlainBody(std::string& text);
    // The same texts where they lie in the item's document, valid while the message lives: a
    // conversion writes them from there rather than from a copy the size of the item. The plain
    // body made from the HTML body is made into `converted`, which the view then shows.
    bool GetHTMLBodyView(std::string_view& text);
    bool GetSourceView(std::string_view& text);
    bool GetPlainBodyView(std::string_view& text, std::string& converted);
    virtual bool HasRichText();
    virtual uint64_t GetXMLSize() { return xmlSize_; }
    // False when the XML text had a fault (what came before it is still read).
    bool IsWellFormed() const { return wellFormed_; }

    std::vector<std::string> GetCategories();
    const OLMRecipient* GetSenderAddress();
    const OLMRecipient* GetFromAddresses();
    std::vector<OLMRecipient>::const_iterator RecipientsBegin();
    std::vector<OLMRecipient>::const_iterator RecipientsEnd();
    std::vector<OLMAttachment>::const_iterator AttachmentsBegin();
    std::vector<OLMAttachment>::const_iterator AttachmentsEnd();
    // The locator of the attachment file of that entry name; empty when the archive has none
    // (a locator of 0 names a real entry in direct mode).
    std::optional<uint64_t> GetAttachmentLocator(const std::string& entryName) const;

private:
    bool FlagSet(const char* element);
    const OLMRecipient* Address(std::shared_ptr<OLMRecipient>& cache, const char* element, int32_t kind);
    void BuildRecipients();
    void BuildAttachments();

    std::shared_ptr<pugi::xml_document> document_;
    std::shared_ptr<OLMRecipient> from_;
    std::shared_ptr<OLMRecipient> sender_;
    std::shared_ptr<std::vector<OLMRecipient>> recipients_;
    std::shared_ptr<std::vector<OLMAttachment>> attachments_;
    std::shared_ptr<const OLMAttachmentIndex> attachmentLocators_;
    uint64_t xmlSize_;
    bool wellFormed_ = false;
};

}  // namespace DraveneMIMEEngineCommon
