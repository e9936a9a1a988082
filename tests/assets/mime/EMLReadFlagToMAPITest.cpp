// The read flag of an e-mail item after its conversion to a MAPI message: set through the MAPI
// property helpers on the message's own flags, and a failure when the flags cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "tests/platform/mapi/SimTestSupport.h"

namespace {

class EMLReadFlagToMAPI : public mapisimtest::SimTest {
protected:
    static std::shared_ptr<DraveneMIMEEngineCommon::EMLEmailAsset> Item(uint16_t flags)
    {
        const std::string text = "Subject: s\r\nFrom: a@example.com\r\n\r\nbody\r\n";
        return std::make_shared<DraveneMIMEEngineCommon::EMLEmailAsset>(
            std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), flags);
    }

    // PR_MESSAGE_FLAGS of the message; -1 when it has none.
    static LONG Flags(IMessage* message)
    {
        auto read = mapisimtest::GetProps(message, mapisimtest::TagArray {PR_MESSAGE_FLAGS});
        return PROP_TYPE((*read)[0].ulPropTag) == PT_LONG ? (*read)[0].Value.l : -1;
    }
};

TEST_F(EMLReadFlagToMAPI, TheReadBitJoinsTheFlagsTheMessageHas)
{
    using DraveneMIMEEngineCommon::IAsset;
    struct Case {
        uint16_t itemFlags;
        LONG before;  // -1: no flags on the message
        LONG after;
    };
    const Case cases[] = {
        {IAsset::ReadFlag, MSGFLAG_UNSENT, MSGFLAG_UNSENT | MSGFLAG_READ},
        {0, MSGFLAG_UNSENT, MSGFLAG_UNSENT},
        {IAsset::ReadFlag, -1, -1},
    };
    for (const Case& c : cases) {
        mapisimtest::Ref<IMessage> message(NewMessage());
        if (c.before >= 0)
            ASSERT_EQ(mapisimtest::SetProps(message.get(), {mapisimtest::Long(PR_MESSAGE_FLAGS, c.before)}), S_OK);
        const int result = Item(c.itemFlags)->ConvertToMAPIMessage(message.get(), nullptr, nullptr, nullptr);
        // This host converts no MIME into MAPI, so the conversion itself answers 2 either way.
        EXPECT_EQ(result, 2);
        EXPECT_EQ(Flags(message.get()), c.after);
    }
}

}  // namespace
