// Exchange contacts and calendar items converted through the store, against the mailbox stand-in:
// the cards and events as python3-vobject and libical read them, photos and attachments fetched
// with GetAttachment, modified occurrences with GetItem.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "assets/AssetBases.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"
#include "tests/sources/ews/EWSStoreTestSupport.h"

namespace {

using VelmoorTest::LineLogger;

std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Six characters and the terminating NUL fit here. The unsigned cast in the test above
            // matters: where char is signed, a UTF-8 byte such as 0xC3 would count as below 0x20
            // and be escaped as a control character.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Escapes text for use between XML tags. Quotes are left alone, so the result doesn't suit an
// attribute value.
std::string Xml(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        // An XML parser turns a literal CR LF into a bare LF. The character reference is what lets
        // a carriage return in a test value reach the converter.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// The base64 of a 112-byte stand-in JPEG (its first bytes are a JPEG's), 152 characters.
std::string JpegBase64()
{
    std::string bytes = "\xFF\xD8\xFF\xE0";
    bytes.resize(112, 'j');
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes give four characters. 112 bytes make 37 full groups and one of a single byte, so
    // 38 * 4 = 152 characters, the last two being "==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The uint8_t casts stop a byte such as 0xFF from being sign-extended, which would set
        // bits belonging to the other bytes of the group.
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// Runs the command through the shell and returns its standard output. The exit status is dropped
// and a pipe that can't be opened gives an empty string, so callers have to judge success by the
// text.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The components libical finds, with an "X-LIC-ERROR" note for any property it could not read.
std::string LibicalSummary(const std::string& events)
{
    // The events come without a calendar around them, so a minimal one is added to give libical a
    // single root component to parse.
    const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
    icalcomponent* root = icalparser_parse_string(calendar.c_str());
    if (root == nullptr)
        return "<unparsed>";
    std::string out;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        out += "VEVENT";
        // libical doesn't fail the parse over a bad property; it leaves an X-LIC-ERROR property in
        // the component. Only the first one of each event is shown. One event without errors thus
        // reads "VEVENT;", two read "VEVENT;VEVENT;".
        if (icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY) != nullptr)
            out += "(X-LIC-ERROR:" +
                   std::string(icalproperty_get_xlicerror(icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY))) +
                   ")";
        out += ";";
    }
    // Frees the events along with the root. The error texts were copied into the result before
    // this, so nothing returned points into the freed tree.
    icalcomponent_free(root);
    return out;
}

class EWSItemConversion : public VelmoorTest::EWSStoreTest {
protected:
    struct Item {
        std::string id;
        std::string folder;
        std::string kind;
        std::string xml;
        bool listed = true;
    };

    void Add(const std::vector<Item>& items, const std::string& attachments = "{}")
    {
        std::string json = "{\"add_items\": [";
        for (size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            // The explicit std::string is needed because two character pointers can't be added.
            // The comma goes before every item but the first, so an empty list still gives valid
            // JSON.
            json += (i ? "," : "") + std::string("{\"id\":") + Json(item.id) + ",\"folder\":" + Json(item.folder) +
                    ",\"kind\":" + Json(item.kind) + ",\"xml\":" + Json(item.xml) +
                    ",\"listed\":" + (item.listed ? "true" : "false") + "}";
        }
        Control(json + "], \"attachments\": " + attachments + "}");
    }

    // The assets of one folder by item id.
    std::map<std::string, std::shared_ptr<DraveneMIMEEngineCommon::IAsset>> Assets(
        const std::shared_ptr<DraveneMIMEEngineCommon::EWSAssetStore>& store, const std::string& folderId,
        const std::shared_ptr<LineLogger>& logger)
    {
        // Keyed by asset id, so a repeated id keeps the last asset. Results without an asset are
        // left out; a test that then looks up the id with operator[] gets a null pointer, which
        // Card and Events report as a failure.
        std::map<std::string, std::shared_ptr<DraveneMIMEEngineCommon::IAsset>> out;
        auto iterator = Folder(store, folderId)->GetAssetIterator(1, nullptr, nullptr, logger);
        EXPECT_EQ(iterator->Initialize(), 0) << logger->All();
        for (; iterator->IsValid(); iterator->Increment())
            if (auto result = iterator->Dereference(); result && result->GetAsset())
                out[result->GetAssetId()] = result->GetAsset();
        return out;
    }

    // Converts a contact to a card and returns the converter's code, or -1 if the asset is null or
    // no contact. The text is handed back whatever the code is, so a test can inspect the card
    // written alongside a failure.
    int Card(const std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset, int flavour, std::string& text,
             const std::shared_ptr<LineLogger>& logger)
    {
        auto contact = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ContactAssetBase>(asset);
        EXPECT_TRUE(contact);
        std::ostringstream out;
        const int code = contact ? contact->ConvertToVCF(out, flavour, nullptr, logger) : -1;
        text = out.str();
        return code;
    }

    // The counterpart of Card for calendar items: -1 stands for a null asset or one that is no
    // calendar item, and the text is set in either case.
    int Events(const std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset, std::string& text,
               const std::shared_ptr<LineLogger>& logger)
    {
        auto event = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::CalendarAssetBase>(asset);
        EXPECT_TRUE(event);
        std::ostringstream out;
        const int code = event ? event->ConvertToICS(out, 0, false, nullptr, logger) : -1;
        text = out.str();
        return code;
    }

    // What python3-vobject reads from the cards: one line per card, "name=value" pairs.
    std::string Vobject(const std::string& cards)
    {
        // Each call overwrites the same file. The stream is a temporary that closes at the end of
        // its statement, so the cards are on disk before Python opens them. Binary mode here and
        // newline='' in the script keep the CR LF line ends.
        const auto file = temp_.Path() / "cards.vcf";
        std::ofstream(file, std::ios::binary) << cards;
        // Values are printed with %r, which escapes line breaks, so the number of output lines
        // equals the number of cards. List values are joined with '+': the categories "A,B" and
        // "C" read 'A,B+C', which shows that the comma inside the first didn't split it.
        const std::string script =
            "import sys, vobject\n"
            "for card in vobject.readComponents(open(sys.argv[1], newline='').read()):\n"
            "    parts = []\n"
            "    for child in card.getChildren():\n"
            "        value = child.value\n"
            "        if child.name == 'ADR': value = '|'.join([value.box, value.street, value.city, value.code])\n"
            "        if child.name == 'N': value = '|'.join([value.family, value.given, value.additional])\n"
            "        if isinstance(value, list): value = '+'.join(value)\n"
            "        if isinstance(value, bytes): value = 'bytes:%d' % len(value)\n"
            "        parts.append('%s=%r' % (child.name, value))\n"
            "    print(' '.join(sorted(parts)))\n";
        const auto scriptFile = temp_.Path() / "cards.py";
        std::ofstream(scriptFile) << script;
        // Standard error is merged in so that a Python traceback lands in the returned text and
        // shows up in the failing assertion.
        return RunCommand("/usr/bin/python3 " + scriptFile.string() + " " + file.string() + " 2>&1");
    }
};

// Contact elements shared by the four flavours. The comma within a category and the phone key that
// doesn't exist are deliberate edge cases; a valid phone entry follows the unknown one to show
// that reading goes on after it.
const char* kContactFields =
    "<t:Subject>Dana</t:Subject><t:Body BodyType=\"Text\">Met at the fair.</t:Body>"
    "<t:Categories><t:String>A,B</t:String><t:String>C</t:String></t:Categories>"
    "<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag=\"0x3a5e\" PropertyType=\"String\"/>"
    "<t:Value>PO 12</t:Value></t:ExtendedProperty>"
    "<t:ExtendedProperty><t:ExtendedFieldURI PropertySetId=\"00062008-0000-0000-C000-000000000046\" PropertyId=\"34101\" "
    "PropertyType=\"String\"/><t:Value>Bill me</t:Value></t:ExtendedProperty>"
    "<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag=\"0x3a4a\" PropertyType=\"String\"/>"
    "<t:Value>CUST-9</t:Value></t:ExtendedProperty>"
    "<t:DisplayName>Dana Scully</t:DisplayName><t:GivenName>Dana</t:GivenName>"
    "<t:CompanyName>FBI</t:CompanyName>"
    "<t:EmailAddresses><t:Entry Key=\"EmailAddress1\">dana@example.org</t:Entry></t:EmailAddresses>"
    "<t:PhysicalAddresses><t:Entry Key=\"Home\"><t:Street>1 Elm St</t:Street><t:City>Annapolis</t:City>"
    "<t:PostalCode>21401</t:PostalCode></t:Entry></t:PhysicalAddresses>"
    "<t:PhoneNumbers><t:Entry Key=\"MobilePhone\">555-1</t:Entry><t:Entry Key=\"NoSuchPhone\">555-2</t:Entry>"
    "<t:Entry Key=\"BusinessFax\">555-3</t:Entry></t:PhoneNumbers>"
    "<t:AssistantName>Pendrell</t:AssistantName><t:Children><t:String>Ann</t:String><t:String>Bo</t:String>"
    "</t:Children><t:SpouseName>Fox</t:SpouseName><t:Manager>Skinner</t:Manager>"
    "<t:Surname>Scully</t:Surname>";

TEST_F(EWSItemConversion, ContactFlavoursParseInVobjectWithEveryValue)
{
    StartStandIn();
    Add({{"AAMkDana", "AAMkCon", "Contact", kContactFields}});
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto assets = Assets(store, "AAMkCon", logger);
    ASSERT_EQ(assets.count("AAMkDana"), 1u);

    struct Case {
        int flavour;
        std::vector<std::string> expected;  // pieces of vobject's line
    };
    // The same values are expected in a different form per flavour: flavour 0 as labelled lines of
    // text, flavour 1 as related names with a label, flavours 2 and 3 as X- properties.
    const Case cases[] = {
        {0, {"ADR='PO 12|1 Elm St|Annapolis|21401'", "CATEGORIES='A,B+C'", "FN='Dana Scully'", "N='Scully|Dana|'",
             "ORG='FBI'", "Assistant: Pendrell", "Spouse Name: Fox", "Children: Ann, Bo", "Manager: Skinner",
             "Billing Info: Bill me", "Customer Id: CUST-9", "Met at the fair."}},
        {1, {"X-ABRELATEDNAMES='Pendrell'", "X-ABLABEL='_$!<Assistant>!$_'", "X-ABRELATEDNAMES='Skinner'",
             "Billing Info: Bill me"}},
        {2, {"X-ASSISTANT='Pendrell'", "X-SPOUSE='Fox'", "X-CHILD='Ann'", "X-CHILD='Bo'", "X-MANAGER='Skinner'"}},
        {3, {"X-BILLINGINFO='Bill me'", "X-CUSTOMERID='CUST-9'"}},
    };
    for (const auto& c : cases) {
        std::string card;
        EXPECT_EQ(Card(assets["AAMkDana"], c.flavour, card, logger), 0) << logger->All();
        const std::string parsed = Vobject(card);
        // One line means one card. A parse error would print a traceback of several lines.
        EXPECT_EQ(std::count(parsed.begin(), parsed.end(), '\n'), 1) << parsed;
        for (const auto& piece : c.expected)
            EXPECT_NE(parsed.find(piece), std::string::npos) << "flavour " << c.flavour << ": " << piece << "\n" << parsed;
        // The unknown phone key drops that entry only.
        EXPECT_NE(card.find("TEL;TYPE=CELL;CHARSET=utf-8:555-1"), std::string::npos);
        EXPECT_NE(card.find("TEL;TYPE=FAX,WORK;CHARSET=utf-8:555-3"), std::string::npos);
        EXPECT_EQ(card.find("555-2"), std::string::npos);
    }
    std::string three;
    Card(assets["AAMkDana"], 3, three, logger);
    // The line ends in the search text force a match on a whole line: flavour 3 puts the children
    // in one comma-separated property, while flavour 2 writes an X-CHILD for each.
    EXPECT_NE(three.find("\r\nX-CHILDREN;CHARSET=utf-8:Ann,Bo\r\n"), std::string::npos) << three;
    // Flavour 1's pairs are numbered in writing order: assistant, spouse, the children, manager.
    std::string card;
    Card(assets["AAMkDana"], 1, card, logger);
    for (const char* pair : {"ITEM1.X-ABRELATEDNAMES:Pendrell", "ITEM2.X-ABRELATEDNAMES:Fox",
                             "ITEM3.X-ABRELATEDNAMES:Ann", "ITEM4.X-ABRELATEDNAMES:Bo", "ITEM5.X-ABRELATEDNAMES:Skinner"})
        EXPECT_NE(card.find(pair), std::string::npos) << pair << "\n" << card;
}

TEST_F(EWSItemConversion, PhotoIsFetchedAndItsFailuresKeepTheCard)
{
    StartStandIn();
    const std::string jpeg = JpegBase64();
    // The first attachment is marked as no contact photo, and its "-other" id has no entry in the
    // answers below. The photo has to be picked by its flag and not by its position.
    const auto photoContact = [](const std::string& id) {
        return std::string("<t:Attachments><t:FileAttachment><t:AttachmentId Id=\"") + id + "-other\"/><t:Name>x</t:Name>"
               "<t:IsContactPhoto>false</t:IsContactPhoto></t:FileAttachment><t:FileAttachment><t:AttachmentId Id=\"" +
               id + "\"/><t:Name>ContactPicture.jpg</t:Name><t:IsContactPhoto>true</t:IsContactPhoto>"
               "</t:FileAttachment></t:Attachments><t:DisplayName>P " + id + "</t:DisplayName>";
    };
    Add({{"AAMkP1", "AAMkCon", "Contact", photoContact("ph-ok")},
         {"AAMkP2", "AAMkCon", "Contact", photoContact("ph-transient")},
         {"AAMkP3", "AAMkCon", "Contact", photoContact("ph-gone")},
         {"AAMkP4", "AAMkCon", "Contact", photoContact("ph-corrupt")}},
        "{\"ph-ok\": [\"NoError\", \"\", \"ContactPicture.jpg\", \"image/jpeg\", " + Json(jpeg) +
            "], \"ph-transient\": [\"ErrorInternalServerTransientError\", \"\", \"\", \"\", \"\"],"
            " \"ph-gone\": [\"ErrorItemNotFound\", \"\", \"\", \"\", \"\"],"
            " \"ph-corrupt\": [\"ErrorCorruptData\", \"\", \"\", \"\", \"\"]}");
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto assets = Assets(store, "AAMkCon", logger);

    struct Case {
        const char* id;
        int code;
        bool photo;
    };
    // A transient server error is expected to return 4 and a missing attachment 2, while corrupt
    // data counts as success with 0. None of the three writes a PHOTO.
    for (const Case& c : {Case{"AAMkP1", 0, true}, Case{"AAMkP2", 4, false}, Case{"AAMkP3", 2, false},
                          Case{"AAMkP4", 0, false}}) {
        std::string card;
        EXPECT_EQ(Card(assets[c.id], 0, card, logger), c.code) << c.id;
        EXPECT_EQ(card.find("PHOTO") != std::string::npos, c.photo) << c.id << card;
        // "END:VCARD\r\n" is 11 characters long. The size is tested first because substr would
        // throw on a shorter card, whose start position would wrap around.
        EXPECT_TRUE(card.size() > 12 && card.substr(card.size() - 11) == "END:VCARD\r\n") << c.id;
        if (c.photo) {
            // 152 characters: lines of 72, 72 and 8, each after CR LF and a space.
            EXPECT_NE(card.find("PHOTO;ENCODING=B;TYPE=JPEG:\r\n " + jpeg.substr(0, 72) + "\r\n " + jpeg.substr(72, 72) +
                                "\r\n " + jpeg.substr(144) + "\r\nEND:VCARD"),
                      std::string::npos)
                << card;
            // Reading the photo back as 112 bytes shows that the folded lines join up and decode
            // to the original length.
            EXPECT_NE(Vobject(card).find("PHOTO='bytes:112'"), std::string::npos) << Vobject(card);
        }
    }
    EXPECT_TRUE(logger->Has("[Error] Unhandled exchange-server-error occurred in EWSContactToVCFConverter::WritePhotoAttachment."))
        << logger->All();
}

TEST_F(EWSItemConversion, HostileValuesStayInsideTheirCardAndEvent)
{
    StartStandIn();
    // The line breaks would end the card and begin another if written unescaped. The quote,
    // semicolon, comma and backslash each have a meaning in the output formats, and the 3000
    // characters make the value far longer than one folded line.
    const std::string evil = "Eve\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Forged \"quoted\"; a,b\\" + std::string(3000, 'x');
    Add({{"AAMkEvil", "AAMkCon", "Contact",
          "<t:Categories><t:String>" + Xml(evil) + "</t:String></t:Categories><t:DisplayName>" + Xml(evil) +
              "</t:DisplayName><t:AssistantName>" + Xml(evil) + "</t:AssistantName><t:PhysicalAddresses><t:Entry Key=\"Home\">"
              "<t:Street>" + Xml(evil) + "</t:Street></t:Entry></t:PhysicalAddresses>"
              "<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag=\"0x3a5e\" PropertyType=\"String\"/><t:Value>" +
              Xml(evil) + "</t:Value></t:ExtendedProperty>"},
         {"AAMkEvilCal", "AAMkCal", "CalendarItem",
          "<t:Subject>" + Xml(evil) + "</t:Subject><t:Attachments><t:FileAttachment><t:AttachmentId Id=\"evil-att\"/>"
              "<t:Name>n</t:Name></t:FileAttachment></t:Attachments><t:Categories><t:String>" + Xml(evil) +
              "</t:String></t:Categories><t:Start>2021-03-16T09:00:00Z</t:Start><t:End>2021-03-16T10:00:00Z</t:End>"
              "<t:Location>" + Xml(evil) + "</t:Location><t:Organizer><t:Mailbox><t:Name>" + Xml(evil) +
              "</t:Name><t:EmailAddress>o@example.org</t:EmailAddress></t:Mailbox></t:Organizer>"
              "<t:RequiredAttendees><t:Attendee><t:Mailbox><t:Name>" + Xml(evil) + "</t:Name><t:EmailAddress>" +
              Xml("a@example.org\r\nATTENDEE:x") + "</t:EmailAddress></t:Mailbox></t:Attendee></t:RequiredAttendees>"}},
        "{\"evil-att\": [\"NoError\", \"\", " + Json(evil) + ", " + Json("text/plain\"\r\nX:y") + ", \"QUJD\"]}");
    auto logger = std::make_shared<LineLogger>();
    auto store = OpenStore(logger);
    auto contacts = Assets(store, "AAMkCon", logger);
    ASSERT_EQ(contacts.count("AAMkEvil"), 1u) << logger->All();
    for (int flavour = 0; flavour < 4; ++flavour) {
        std::string card;
        EXPECT_EQ(Card(contacts["AAMkEvil"], flavour, card, logger), 0);
        const std::string parsed = Vobject(card);
        EXPECT_EQ(std::count(parsed.begin(), parsed.end(), '\n'), 1) << parsed;
        // In Python's notation the CR LF pairs appear as a single \n and the one backslash is
        // doubled. The whole text must be the value of one FN, with the card markers as plain
        // content.
        EXPECT_NE(parsed.find("FN='Eve\\nEND:VCARD\\nBEGIN:VCARD\\nFN:Forged \"quoted\"; a,b\\\\xxx"), std::string::npos)
            << parsed.substr(0, 400);
        // No line of the card is one the item's text started.
        for (const auto& line : VelmoorTest::LinesOf(card))
            EXPECT_TRUE(line.rfind("END:", 0) != 0 || line == "END:VCARD") << line;
    }
    std::string events;
    EXPECT_EQ(Events(Assets(store, "AAMkCal", logger)["AAMkEvilCal"], events, logger), 0) << logger->All();
    // Exactly one event and no property error: item text that broke out of its property would show
    // up as an error note or a further component.
    EXPECT_EQ(LibicalSummary(events), "VEVENT;") << events.substr(0, 2000);
    EXPECT_NE(events.find("X-FILENAME=\"Eve"), std::string::npos);
    // The double quote of the content type becomes an apostrophe, as a parameter value can't
    // contain one, and the CR LF is removed so that "X:y" doesn't start a line of its own.
    EXPECT_NE(events.find("FMTYPE=text/plain'X:y;"), std::string::npos);
}

}  // namespace
