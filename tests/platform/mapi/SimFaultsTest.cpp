// The fault switches of the in-memory MAPI, which let the tests of MAPI's callers reach their
// failure paths.
#include "tests/platform/mapi/SimTestSupport.h"

namespace mapisimtest {
namespace {

using SimFaults = SimTest;

TEST_F(SimFaults, SetPropsRefusesATagAsAWarningOrAsAnError)
{
    Ref<IMessage> message(NewMessage());
    std::vector<SPropValue> values {Unicode(PR_SUBJECT_W, u"s"), Unicode(PR_BODY_W, u"b")};

    // The switch is keyed by property id, without the type. The flag beside the code picks the
    // form: true lists the tag as a problem while the call succeeds, false fails the whole call.
    provider.faults().refuseSetProps[PROP_ID(PR_BODY_W)] = {MAPI_E_NO_ACCESS, true};
    SPropProblemArray* problems = nullptr;
    ASSERT_EQ(message->SetProps(2, values.data(), &problems), S_OK);
    // The caller has to free the problem array, so an owner takes it before a later assertion can
    // leave the test.
    MAPIBufferPtr<SPropProblemArray> owned(problems);
    ASSERT_TRUE(owned);
    ASSERT_EQ(owned->cProblem, 1u);
    // The index is the position in the array passed in: the subject is 0, the body 1.
    EXPECT_EQ(owned->aProblem[0].ulIndex, 1u);
    EXPECT_EQ(owned->aProblem[0].ulPropTag, PR_BODY_W);
    EXPECT_EQ(owned->aProblem[0].scode, MAPI_E_NO_ACCESS);
    auto read = GetProps(message.get(), TagArray {PR_SUBJECT_W, PR_BODY_W});
    EXPECT_EQ(read->hr, MAPI_W_ERRORS_RETURNED) << "the subject is set, the body is not";
    EXPECT_EQ(PROP_TYPE((*read)[0].ulPropTag), PT_UNICODE);

    provider.faults().refuseSetProps[PROP_ID(PR_BODY_W)] = {MAPI_E_CALL_FAILED, false};
    values[0] = Unicode(PR_SUBJECT_W, u"changed");
    // The subject stands before the refused body, so the refusal must be decided before any value
    // is stored. A null problem pointer is accepted here.
    EXPECT_EQ(message->SetProps(2, values.data(), nullptr), MAPI_E_CALL_FAILED);
    auto unchanged = GetProps(message.get(), TagArray {PR_SUBJECT_W});
    EXPECT_EQ(std::u16string((*unchanged)[0].Value.lpszW), u"s") << "a refused call sets nothing";
}

TEST_F(SimFaults, CallsFailWhileTheirSwitchIsSet)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Binary(PR_HTML, "h")}), S_OK);
    // Each switch holds the code its call will return; the one for OpenProperty also names a tag
    // and affects that tag only.
    provider.faults().modifyRecipients = MAPI_E_NOT_ENOUGH_MEMORY;
    provider.faults().createAttach = MAPI_E_CALL_FAILED;
    provider.faults().openProperty = std::make_pair(PR_HTML, MAPI_E_NO_ACCESS);

    SPropValue name = Unicode(PR_DISPLAY_NAME_W, u"x");
    // One entry with one property, the display name.
    ADRLIST list {1, {{0, 1, &name}}};
    EXPECT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), MAPI_E_NOT_ENOUGH_MEMORY);
    Ref<IAttach> attachment;
    ULONG number = 0;
    EXPECT_EQ(message->CreateAttach(nullptr, 0, &number, attachment.out()), MAPI_E_CALL_FAILED);
    EXPECT_EQ(attachment.get(), nullptr);
    Ref<IStream> stream;
    EXPECT_EQ(message->OpenProperty(PR_HTML, &IID_IStream, 0, 0, reinterpret_cast<IUnknown**>(stream.out())),
              MAPI_E_NO_ACCESS);
    // Another tag still opens.
    ASSERT_EQ(SetProps(message.get(), {Binary(PR_RTF_COMPRESSED, "r")}), S_OK);
    EXPECT_EQ(message->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, 0, reinterpret_cast<IUnknown**>(stream.out())),
              S_OK);

    // Assigning an empty set turns every switch off at once. The same list is then accepted, so
    // the earlier failure came from the switch and not from the list.
    provider.faults() = {};
    EXPECT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
}

TEST_F(SimFaults, ShortStreamWritesReportWhatTheyStored)
{
    Ref<IMessage> message(NewMessage());
    // The limit is in bytes: of the ten offered below, four are stored and the call still returns
    // S_OK. A caller notices the loss only by comparing the written count with what it asked for.
    provider.faults().shortStreamWrite = 4;
    Ref<IStream> stream;
    ASSERT_EQ(message->OpenProperty(PR_HTML, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY,
                                    reinterpret_cast<IUnknown**>(stream.out())),
              S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("0123456789", 10, &written), S_OK);
    EXPECT_EQ(written, 4u);
    // The property is read back after the commit, and holds just the four stored bytes.
    ASSERT_EQ(stream->Commit(0), S_OK);
    auto read = GetProps(message.get(), TagArray {PR_HTML});
    EXPECT_EQ(Bytes((*read)[0].Value.bin), "0123");
}

TEST_F(SimFaults, GetPropsCanHandOutNoArray)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Unicode(PR_SUBJECT_W, u"s")}), S_OK);
    // S_OK is a setting like any other here, not "off": the call then claims success but hands out
    // no array, so a caller that tests only the result would use a null pointer.
    for (HRESULT code : {MAPI_E_CALL_FAILED, S_OK}) {
        provider.faults().getPropsNullArray = code;
        auto read = GetProps(message.get(), TagArray {PR_SUBJECT_W});
        EXPECT_EQ(read->hr, code);
        EXPECT_FALSE(read->values);
        EXPECT_EQ(read->count, 0u);
    }
}

}  // namespace
}  // namespace mapisimtest
