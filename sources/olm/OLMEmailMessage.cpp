/*
 * Parses one message's XML text and answers questions about it from the "email" element. Both
 * constructors parse at once and set `node` to that element, and the getters then look up child
 * elements of it by name or by tag. Flags and body texts are read afresh at each call, while
 * sender, from address, recipients and attachments are built at the first ask and kept in the
 * message. Views and pointers handed out lead into the message's own document or its kept objects,
 * so they must not outlive it.
 */
#include "sources/olm/OLMEmailMessage.h"

#include <cstdlib>
#include <cstring>

#include "assets/mime/TextFormatConversions.h"

namespace DraveneMIMEEngineCommon {

// A missing attribute reads as an empty string in pugixml, so address and name need no test of
// their own; the type keeps its 0 when absent.
OLMRecipient::OLMRecipient(pugi::xml_node element, int32_t kind) : IXMLPropertyContainer(element), kind(kind)
{
    address = element.attribute("OPFContactEmailAddressAddress").value();
    name = element.attribute("OPFContactEmailAddressName").value();
    if (const pugi::xml_attribute type = element.attribute("OPFContactEmailAddressType"))
        addressType = std::atoi(type.value());
}

OLMAttachment::OLMAttachment(pugi::xml_node element) : IXMLPropertyContainer(element)
{
    if (const pugi::xml_attribute size = element.attribute("OPFAttachmentContentFileSize"))
        contentFileSize = std::atoll(size.value());
    name = element.attribute("OPFAttachmentName").value();
    contentId = element.attribute("OPFAttachmentContentID").value();
    contentLocation = element.attribute("OPFAttachmentContentLocation").value();
    extension = element.attribute("OPFAttachmentContentExtension").value();
    if (const pugi::xml_attribute type = element.attribute("OPFAttachmentContentType")) {
        contentType = type.value();
        if (contentType == "message/rfc822")
            attachMethod = 5;
    } else {
        contentType = "application/octetstream";
    }
    // Comes after the content type on purpose: a size that is missing, zero or not a number
    // overrides the 5 set above. A "message/rfc822" attachment without a size attribute ends with
    // method 4.
    if (contentFileSize == 0)
        attachMethod = 4;
    url = element.attribute("OPFAttachmentURL").value();
}

OLMEmailMessage::OLMEmailMessage(const void* xmlText, uint64_t xmlSize,
                                 std::shared_ptr<const OLMAttachmentIndex> attachments)
    : document_(std::make_shared<pugi::xml_document>()), attachmentLocators_(std::move(attachments)),
      xmlSize_(xmlSize)
{
    // Null or empty text is not parsed: `wellFormed_` stays false and `node` becomes a null node,
    // on which lookups find nothing.
    if (xmlText && xmlSize > 0)
        wellFormed_ = static_cast<bool>(LoadOLMDocument(*document_, xmlText, static_cast<size_t>(xmlSize)));
    node = document_->child("emails").child("email");
}

namespace {

// The text and the document parsed in it, freed together (the document first).
struct DocumentInItsText {
    // Must stay declared before the document: members are destroyed in reverse order, and the
    // document's strings point into this text.
    std::vector<uint8_t> text;
    pugi::xml_document document;
};

}  // namespace

// The size is taken in the initializer list, while `xmlText` still holds its bytes; after the move
// in the body it would no longer give it.
OLMEmailMessage::OLMEmailMessage(std::vector<uint8_t>&& xmlText, std::shared_ptr<const OLMAttachmentIndex> attachments)
    : attachmentLocators_(std::move(attachments)), xmlSize_(xmlText.size())
{
    auto held = std::make_shared<DocumentInItsText>();
    held->text = std::move(xmlText);
    // Points at the document but shares ownership of the whole holder, so the text lives as long
    // as any copy of `document_`.
    document_ = std::shared_ptr<pugi::xml_document>(held, &held->document);
    // The parser writes into the buffer as it goes, so the text must already be in its final
    // place.
    if (!held->text.empty())
        wellFormed_ = static_cast<bool>(LoadOLMDocumentInPlace(held->document, held->text.data(), held->text.size()));
    node = document_->child("emails").child("email");
}

// The whole tag must match: 0x1013001F and 0x10130102 are listed separately, and another lower
// half after 0x1013 gives null.
const char* OLMEmailMessage::GetTagName(uint32_t tag)
{
    switch (tag) {
    case 0x00170003: return "OPFMessageGetPriority";
    case 0x0037001F: return "OPFMessageCopySubject";
    case 0x00390040: return "OPFMessageCopySentTime";
    case 0x0070001F: return "OPFMessageCopyThreadTopic";
    case 0x0E060040: return "OPFMessageCopyReceivedTime";
    case 0x1000001F: return "OPFMessageCopyBody";
    case 0x1013001F:
    case 0x10130102: return "OPFMessageCopyHTMLBody";
    case 0x1035001F: return "OPFMessageCopyMessageID";
    case 0x1039001F: return "OPFMessageCopyReferences";
    case 0x1042001F: return "OPFMessageCopyInReplyTo";
    case 0x30080040: return "OPFMessageCopyModDate";
    default: return nullptr;
    }
}

// A missing element counts as not set, and so does text that does not begin with a number: "1" is
// true, "0" and "true" are false.
bool OLMEmailMessage::FlagSet(const char* element)
{
    const pugi::xml_node flag = node.child(element);
    return flag && std::atoi(flag.child_value()) != 0;
}

bool OLMEmailMessage::IsRead()
{
    return FlagSet("OPFMessageGetIsRead");
}

bool OLMEmailMessage::HasHTMLBody()
{
    return FlagSet("OPFMessageGetHasHTML");
}

bool OLMEmailMessage::HasRichText()
{
    return FlagSet("OPFMessageGetHasRichText");
}

namespace {

// Tells a missing element (false, `text` untouched) from an empty one (true, empty text).
bool OLMTextOf(const pugi::xml_node element, std::string_view& text)
{
    if (!element)
        return false;
    text = element.child_value();
    return true;
}

}  // namespace

bool OLMEmailMessage::GetHTMLBodyView(std::string_view& text)
{
    return HasHTMLBody() && OLMTextOf(Element(0x1013001F), text);
}

bool OLMEmailMessage::GetHTMLBody(std::string& text)
{
    std::string_view view;
    if (!GetHTMLBodyView(view))
        return false;
    text = view;
    return true;
}

bool OLMEmailMessage::GetSourceView(std::string_view& text)
{
    return OLMTextOf(node.child("OPFMessageCopySource"), text);
}

bool OLMEmailMessage::GetSource(std::string& text)
{
    std::string_view view;
    if (!GetSourceView(view))
        return false;
    text = view;
    return true;
}

// With either flag set the text is made from the HTML element, even if only the rich text flag is
// set; the plain body element is then not consulted. The caller must keep `converted` alive and
// unchanged while it uses the view.
bool OLMEmailMessage::GetPlainBodyView(std::string_view& text, std::string& converted)
{
    if (!HasHTMLBody() && !HasRichText())
        return OLMTextOf(Element(0x1000001F), text);
    const pugi::xml_node html = Element(0x1013001F);
    if (!html || !ConvertHTMLToPlainText(html.child_value(), converted))
        return false;
    text = converted;
    return true;
}

bool OLMEmailMessage::GetPlainBody(std::string& text)
{
    std::string converted;
    std::string_view view;
    if (!GetPlainBodyView(view, converted))
        return false;
    // Equal pointers mean the view shows `converted`, which can be moved instead of copied;
    // otherwise the text lies in the document and has to be copied.
    if (view.data() == converted.data())
        text = std::move(converted);
    else
        text = view;
    return true;
}

std::vector<std::string> OLMEmailMessage::GetCategories()
{
    return ReadOLMCategoryList(node, "OPFMessageCopyCategoryList");
}

// `cache` is the member that keeps the result, so later calls return the same object. Only the
// first "emailAddress" is taken, and a missing one is not remembered but looked up again.
const OLMRecipient* OLMEmailMessage::Address(std::shared_ptr<OLMRecipient>& cache, const char* element, int32_t kind)
{
    if (cache)
        return cache.get();
    const pugi::xml_node address = node.child(element).child("emailAddress");
    if (!address)
        return nullptr;
    cache = std::make_shared<OLMRecipient>(address, kind);
    return cache.get();
}

const OLMRecipient* OLMEmailMessage::GetSenderAddress()
{
    return Address(sender_, "OPFMessageCopySenderAddress", OLMRecipientSender);
}

const OLMRecipient* OLMEmailMessage::GetFromAddresses()
{
    return Address(from_, "OPFMessageCopyFromAddresses", OLMRecipientFrom);
}

void OLMEmailMessage::BuildRecipients()
{
    // A null pointer, not an empty list, means "not read yet", so a message without recipients is
    // walked only once.
    if (recipients_)
        return;
    recipients_ = std::make_shared<std::vector<OLMRecipient>>();
    static const std::pair<const char*, int32_t> kLists[] = {{"OPFMessageCopyToAddresses", OLMRecipientTo},
                                                             {"OPFMessageCopyCCAddresses", OLMRecipientCc},
                                                             {"OPFMessageCopyBCCAddresses", OLMRecipientBcc},
                                                             {"OPFMessageCopyReplyToAddresses", OLMRecipientReplyTo}};
    // The list order fixes the recipient order: two To addresses and one Cc give kinds 1, 1, 2. A
    // list that is absent adds nothing.
    for (const auto& [list, kind] : kLists)
        for (pugi::xml_node child = node.child(list).first_child(); child; child = child.next_sibling())
            recipients_->emplace_back(child, kind);
}

void OLMEmailMessage::BuildAttachments()
{
    if (attachments_)
        return;
    attachments_ = std::make_shared<std::vector<OLMAttachment>>();
    for (pugi::xml_node child = node.child("OPFMessageCopyAttachmentList").first_child(); child;
         child = child.next_sibling())
        attachments_->emplace_back(child);
}

std::vector<OLMRecipient>::const_iterator OLMEmailMessage::RecipientsBegin()
{
    BuildRecipients();
    return recipients_->cbegin();
}

// Builds too, so begin and end may be asked for in either order and still belong to the same
// vector.
std::vector<OLMRecipient>::const_iterator OLMEmailMessage::RecipientsEnd()
{
    BuildRecipients();
    return recipients_->cend();
}

std::vector<OLMAttachment>::const_iterator OLMEmailMessage::AttachmentsBegin()
{
    BuildAttachments();
    return attachments_->cbegin();
}

std::vector<OLMAttachment>::const_iterator OLMEmailMessage::AttachmentsEnd()
{
    BuildAttachments();
    return attachments_->cend();
}

// Names are compared byte for byte, so case and separators must match the index; a message given
// no index answers as if the name were unknown.
std::optional<uint64_t> OLMEmailMessage::GetAttachmentLocator(const std::string& entryName) const
{
    if (!attachmentLocators_)
        return std::nullopt;
    const auto it = attachmentLocators_->find(entryName);
    if (it == attachmentLocators_->end())
        return std::nullopt;
    return it->second;
}

}  // namespace DraveneMIMEEngineCommon
