// The content lines of PST appointments and contacts. Subjects as Outlook stores them, with the
// two-character prefix marker (U+0001 and the prefix's length) and stray control characters: the
// marker is no part of the text, and no control character reaches a content line, in Unicode and
// ANSI files alike. Values another writer stored in another form than the property's own are
// left out, never the whole item.
#include <gtest/gtest.h>

#include <sstream>

#include "converters/calendar/PSTAppointmentToICSConverter.h"
#include "converters/contacts/PSTContactToVCFConverter.h"
#include "tests/converters/ConverterTestStore.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;

namespace {

std::string LineOf(const std::string& text, const std::string& name)
{
    const size_t at = text.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    return text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
}

bool HasControlCharacter(const std::string& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\r' && c != '\n' && c != '\t') || u == 0x7F)
            return true;
    }
    return false;
}

TEST(PSTItemContentLines, TheMarkerAndControlCharactersStayOutOfContentLines)
{
    struct Case {
        std::string stored, written;
    };
    const Case cases[] = {
        {"\x01\x05RE: Plan", "RE: Plan"},
        {"\x01\x01Plan", "Plan"},
        {"Plan\x07 for\x1B Q3", "Plan for Q3"},
        {"Plain, as it is", "Plain\\, as it is"},
    };
    for (const Variant variant : {Variant::Unicode, Variant::Ansi}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((variant == Variant::Unicode ? "Unicode: " : "ANSI: ") + c.written);
            StoreOptions options;
            options.ndb.variant = variant;
            MessageSpec appointment;
            appointment.subject = c.stored;
            appointment.messageClass = "IPM.Appointment";
            MessageSpec contact;
            contact.subject = c.stored;
            contact.messageClass = "IPM.Contact";
            ConverterTestStore pst({appointment, contact}, options);
            const bool unicode = variant == Variant::Unicode;

            std::ostringstream event;
            ASSERT_EQ(ConvertPSTAppointmentToICS(event, *pst.messages[0], *pst.file, unicode, 1252), 0);
            EXPECT_EQ(LineOf(event.str(), "SUMMARY"), "SUMMARY:" + c.written) << event.str();
            EXPECT_FALSE(HasControlCharacter(event.str())) << event.str();

            std::ostringstream card;
            ASSERT_EQ(ConvertPSTContactToVCF(card, *pst.messages[1], *pst.file, unicode, 1252), 0);
            EXPECT_NE(card.str().find(":" + c.written + "\r\n"), std::string::npos) << card.str();
            EXPECT_FALSE(HasControlCharacter(card.str())) << card.str();
        }
    }
}

TEST(PSTItemContentLines, AValueOfAnotherFormIsLeftOutNotTheItem)
{
    const Bytes appointmentSet = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    StoreOptions options;
    options.namedProps = {
        {appointmentSet, false, 0x820D, ""},  // 0x8002 start
        {appointmentSet, false, 0x820E, ""},  // 0x8003 end
        {appointmentSet, false, 0x8208, ""},  // 0x8004 location
    };
    MessageSpec appointment;
    appointment.subject = "Review";
    appointment.messageClass = "IPM.Appointment";
    appointment.extraProps = {
        LongProp(0x8002, 7),                                               // a time as a 32-bit number
        TimeProp(0x8003, (1174897800ull + 11644473600ull) * 10000000ull),  // 26 Mar 2007 08:30 UTC
        LongProp(0x8004, 0x1234),                                          // a text as a number
        LongProp(0x3007, 9),                                               // the creation time
    };
    MessageSpec contact;
    contact.subject = "Ann Lee";
    contact.messageClass = "IPM.Contact";
    contact.extraProps = {LongProp(0x3A42, 11), LongProp(0x3A4F, 0x21), StringProp(0x3A06, "Ann", Variant::Unicode)};
    ConverterTestStore pst({appointment, contact}, options);

    std::ostringstream event;
    ASSERT_EQ(ConvertPSTAppointmentToICS(event, *pst.messages[0], *pst.file, true, 1252), 0);
    EXPECT_EQ(LineOf(event.str(), "SUMMARY"), "SUMMARY:Review") << event.str();
    EXPECT_EQ(LineOf(event.str(), "DTEND"), "DTEND:20070326T083000Z") << event.str();
    EXPECT_EQ(LineOf(event.str(), "LOCATION"), "") << event.str();
    EXPECT_EQ(event.str().find("DTSTART"), std::string::npos) << event.str();

    std::ostringstream card;
    ASSERT_EQ(ConvertPSTContactToVCF(card, *pst.messages[1], *pst.file, true, 1252), 0);
    EXPECT_NE(card.str().find(":Ann Lee\r\n"), std::string::npos) << card.str();
    EXPECT_EQ(card.str().find("BDAY"), std::string::npos) << card.str();
    EXPECT_EQ(card.str().find("NICKNAME"), std::string::npos) << card.str();
}

}  // namespace
