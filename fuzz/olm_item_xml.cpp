// Bytes as the XML of an Outlook for Mac message, and as a contact list and a calendar list,
// through every getter of the item model.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "core/log/GlobalLog.h"
#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMContact.h"
#include "sources/olm/OLMEmailMessage.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The same input is read twice, first as a single message and then as a document with contact and
// appointment lists, and each item is asked for all these tags. Some ids appear in more than one
// form: 0x1013 as a Unicode string (001F) and as binary (0102), 0x0037 with a type and bare. The
// getters thus see both typed and untyped requests.
constexpr uint32_t kOLMFuzzTags[] = {0x00170003, 0x0037001F, 0x00390040, 0x0070001F, 0x0E060040, 0x1000001F,
                                     0x1013001F, 0x10130102, 0x1035001F, 0x3001001F, 0x3A06001F, 0x3A420040,
                                     0x8045,     0x0037,     0x820D,     0x00600040, 0x00610040, 0x8234,
                                     0x8215,     0x8503,     0x12345678};

// Calls each typed getter for each tag whether or not the type fits. A getter that finds nothing
// is fine, since neither results nor outputs are checked.
void AllGetters(IXMLPropertyContainer& item)
{
    for (const uint32_t tag : kOLMFuzzTags) {
        int16_t s = 0;
        int32_t l = 0;
        bool b = false;
        int64_t t = 0;
        std::string text;
        std::u16string wide;
        item.GetShort(tag, s);
        item.GetLong(tag, l);
        item.GetBool(tag, b);
        item.GetTime(tag, t);
        item.GetString(tag, text);
        item.GetWString(tag, wide);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    // The third argument is null, so the message has no attachment index behind it and must cope
    // with that when locators are asked for below.
    OLMEmailMessage message(data, size, nullptr);
    AllGetters(message);
    // One string serves the message, contact and appointment getters, so it can enter a call with
    // text from an earlier one.
    std::string text;
    message.IsRead();
    message.GetHTMLBody(text);
    message.GetSource(text);
    message.GetPlainBody(text);
    message.GetCategories();
    message.GetSenderAddress();
    message.GetFromAddresses();
    for (auto it = message.RecipientsBegin(); it != message.RecipientsEnd(); ++it)
        (void)it->address.size();
    // The locator is asked for with the url exactly as the input gave it, whatever it contains.
    for (auto it = message.AttachmentsBegin(); it != message.AttachmentsEnd(); ++it)
        message.GetAttachmentLocator(it->url);

    auto document = std::make_shared<pugi::xml_document>();
    // Parsing is not checked: a document without the lists gives null nodes, and both loops below
    // then end at once.
    LoadOLMDocument(*document, data, size);
    for (pugi::xml_node node = document->child("contacts").first_child(); node; node = node.next_sibling("contact")) {
        // Each item receives the shared document along with its node, because a pugixml node is
        // only a handle into the document's memory.
        OLMContact contact(node, document);
        AllGetters(contact);
        contact.GetCategories();
        contact.GetChildren();
        contact.GetExtraFieldsText();
        contact.GetCustomDates();
        contact.GetCustomPhones();
        // The picture is requested in two ways, as Base64 text into a stream and as bytes into a
        // vector.
        std::ostringstream picture;
        contact.WritePictureBase64(picture);
        std::vector<uint8_t> bytes;
        contact.GetPicture(bytes);
        contact.GetNotesPlain();
        contact.GetText(0x3001001F, text, true);
        for (auto it = contact.EmailAddressesBegin(); it != contact.EmailAddressesEnd(); ++it)
            (void)it->kind;
    }
    for (pugi::xml_node node = document->child("appointments").first_child(); node;
         node = node.next_sibling("appointment")) {
        OLMAppointment appointment(node, document);
        AllGetters(appointment);
        appointment.GetCategories();
        appointment.GetDescriptionPlain(text);
        appointment.GetText(0x0037001F, text, true);
        appointment.GetRecurrenceId(text);
        appointment.GetUUID(text);
        // Preset to 0, so both are defined even if the call leaves them untouched.
        int start = 0;
        int end = 0;
        appointment.GetRecurrenceMinutes(start, end);
        for (auto it = appointment.AttendeesBegin(); it != appointment.AttendeesEnd(); ++it)
            (void)it->role;
    }
    return 0;
}
