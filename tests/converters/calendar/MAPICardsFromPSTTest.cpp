// A contact and an appointment written into a PST file, migrated into the in-memory MAPI as a
// restore into Outlook does it, and converted by the MAPI writers: their values, named ones
// included, come out as they went in, so a backup after a restore keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "converters/calendar/MAPIToICSConverter.h"
#include "converters/calendar/PSTAppointmentToICSConverter.h"
#include "converters/contacts/MAPIToVCFConverter.h"
#include "converters/contacts/PSTContactToVCFConverter.h"
#include "pst/messaging/MAPIMigration.h"
#include "tests/converters/ConverterTestStore.h"
#include "tests/converters/contacts/MAPICardSupport.h"
#include "tests/converters/recurrence/PublishedRecurrenceBlobs.h"

// Named, not anonymous: the unity build joins this file with other converter tests.
namespace mapisimtest::pstcards {

using namespace mapisimtest::cards;
using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest::PstBuilder;
using PBytes = VelmoorTest::PstBuilder::Bytes;

const PBytes kAddressGuid = {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const PBytes kAppointmentGuid = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const PBytes kCommonGuid = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// FILETIME of Unix seconds.
uint64_t FileTime(int64_t unix)
{
    return static_cast<uint64_t>(unix) * 10000000ull + 116444736000000000ull;
}

// The content lines of every VEVENT (with its alarms), unfolded and sorted; left out are UID, the
// time of writing, the writers' own X- lines, and the placeholder organizer that only the MAPI
// writer gives an appointment without one.
std::vector<std::vector<std::string>> EventLines(const std::string& text)
{
    std::string unfolded;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text.compare(k, 3, "\r\n ") == 0 || text.compare(k, 3, "\r\n\t") == 0) {
            k += 2;
            continue;
        }
        unfolded += text[k];
    }
    std::vector<std::vector<std::string>> events;
    bool inEvent = false;
    std::istringstream lines(unfolded);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "BEGIN:VEVENT") {
            events.emplace_back();
            inEvent = true;
        } else if (line == "END:VEVENT") {
            inEvent = false;
        } else if (inEvent && line.rfind("UID:", 0) != 0 && line.rfind("DTSTAMP:", 0) != 0 &&
                   line.rfind("X-", 0) != 0 && line != "ORGANIZER:MAILTO:unknown@invalid") {
            events.back().push_back(line);
        }
    }
    for (auto& lines : events)
        std::sort(lines.begin(), lines.end());
    return events;
}

class MAPICardsFromPST : public SimTest {
protected:
    VelmoorTest::TempDir dir;
};

TEST_F(MAPICardsFromPST, RestoredContactAndAppointmentKeepTheirValues)
{
    // The builder's own names take 0x8000 and 0x8001; these follow from 0x8002.
    StoreOptions options;
    options.ndb.variant = Variant::Unicode;
    options.namedProps = {
        {kAddressGuid, false, 0x8083, ""},     // 0x8002 e-mail 1 address
        {kAddressGuid, false, 0x8082, ""},     // 0x8003 e-mail 1 type
        {kAddressGuid, false, 0x8045, ""},     // 0x8004 work street
        {kAddressGuid, false, 0x8022, ""},     // 0x8005 postal-address id
        {kAppointmentGuid, false, 0x820D, ""}, // 0x8006 start
        {kAppointmentGuid, false, 0x820E, ""}, // 0x8007 end
        {kAppointmentGuid, false, 0x8208, ""}, // 0x8008 location
        {kAppointmentGuid, false, 0x8216, ""}, // 0x8009 recurrence
        {kAppointmentGuid, false, 0x8234, ""}, // 0x800A zone description
        {kCommonGuid, false, 0x8503, ""},      // 0x800B reminder set
    };
    MessageSpec contact;
    contact.subject = "Zo\xC3\xAB Example";
    contact.messageClass = "IPM.Contact";
    contact.body = "Met at the fair; call back.\r\n";
    contact.extraProps = {
        StringProp(0x3A11, "Example", Variant::Unicode),      StringProp(0x3A06, "Zo\xC3\xAB", Variant::Unicode),
        StringProp(0x3A16, "Acme; Sons", Variant::Unicode),   StringProp(0x3A08, "+31 20 555 0100", Variant::Unicode),
        StringProp(0x8002, "zoe@example.org", Variant::Unicode), StringProp(0x8003, "SMTP", Variant::Unicode),
        StringProp(0x8004, "Dam 1", Variant::Unicode),        LongProp(0x8005, 1),
        TimeProp(0x3A42, FileTime(327369600 - 3600)),  // 17 May 1980, midnight in Amsterdam
    };
    MessageSpec appointment;
    appointment.subject = "Weekly";
    appointment.messageClass = "IPM.Appointment";
    appointment.body = "Agenda, as always.\r\n";
    appointment.extraProps = {
        TimeProp(0x8006, FileTime(1174896000)),  // 26 Mar 2007 08:00 UTC
        TimeProp(0x8007, FileTime(1174897800)),
        StringProp(0x8008, "Room 1", Variant::Unicode),
        BinaryProp(0x8009, VelmoorTest::FromHex(VelmoorTest::kWeeklyWithExceptionBlob)),
        StringProp(0x800A, "W. Europe Standard Time", Variant::Unicode),
        BoolProp(0x800B, true),
    };
    VelmoorTest::ConverterTestStore pst({contact, appointment}, options);
    ASSERT_EQ(pst.messages.size(), 2u);

    Ref<IMessage> restoredContact(NewMessage());
    ASSERT_EQ(MigratePSTMessageToMAPI(*pst.messages[0], *pst.file, restoredContact.get()), 0);
    MAPIToVCFConverter vcf(0);
    std::ostringstream card;
    const std::string uid = "AB";
    ASSERT_EQ(vcf.Convert(card, restoredContact.get(), &uid), 0);
    const std::vector<Values> cards = ReadWithParser(card.str());
    ASSERT_EQ(cards.size(), 1u) << card.str();
    const Values& c = cards[0];
    EXPECT_EQ(c.at("FN"), std::vector<std::string>{"Zo\xC3\xAB Example"});
    EXPECT_EQ(c.at("N"), std::vector<std::string>{"Example|Zo\xC3\xAB|||"});
    EXPECT_EQ(c.at("ORG"), std::vector<std::string>{"Acme; Sons|"});
    EXPECT_EQ(c.at("TEL"), std::vector<std::string>{"+31 20 555 0100"});
    EXPECT_EQ(c.at("EMAIL"), std::vector<std::string>{"zoe@example.org"});
    EXPECT_EQ(c.at("ADR"), std::vector<std::string>{"||Dam 1||||"});
    EXPECT_NE(card.str().find("TYPE=WORK;TYPE=PREF:"), std::string::npos) << card.str();
    EXPECT_EQ(c.at("BDAY"), std::vector<std::string>{"1980-05-17"});
    EXPECT_EQ(c.at("NOTE"), std::vector<std::string>{"Met at the fair; call back.\n"});

    Ref<IMessage> restoredAppointment(NewMessage());
    ASSERT_EQ(MigratePSTMessageToMAPI(*pst.messages[1], *pst.file, restoredAppointment.get()), 0);
    MAPIToICSConverter ics(0);
    std::ostringstream events;
    ASSERT_EQ(ics.Convert(events, nullptr, restoredAppointment.get()), 0);
    const std::string text = events.str();
    EXPECT_NE(text.find("\r\nSUMMARY:Weekly\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nDTSTART;TZID=Europe/Berlin:20070326T100000\r\nDTEND;TZID=Europe/Berlin:20070326T103000"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\r\nLOCATION:Room 1\r\nRRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TH,FR;COUNT=12;WKST=SU"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\r\nRECURRENCE-ID;TZID=Europe/Berlin:20070416T100000\r\nSUMMARY:Simple Recurrence with exceptions"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\r\nDESCRIPTION:\r\n Agenda\\, as always.\\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M"), std::string::npos) << text;

    // The PST converters, given the same items straight from the file, write the same values.
    std::ostringstream pstCard;
    ASSERT_EQ(ConvertPSTContactToVCF(pstCard, *pst.messages[0], *pst.file, true, 1252), 0);
    const std::vector<Values> pstCards = ReadWithParser(pstCard.str());
    ASSERT_EQ(pstCards.size(), 1u) << pstCard.str();
    Values fromMAPI = c;
    Values fromPST = pstCards[0];
    for (Values* v : {&fromMAPI, &fromPST})
        v->erase("UID");
    EXPECT_EQ(fromMAPI, fromPST) << card.str() << "\n" << pstCard.str();

    std::ostringstream pstEvents;
    ASSERT_EQ(ConvertPSTAppointmentToICS(pstEvents, *pst.messages[1], *pst.file, true, 1252), 0);
    EXPECT_EQ(EventLines(text), EventLines(pstEvents.str())) << text << "\n" << pstEvents.str();
}

}  // namespace mapisimtest::pstcards
