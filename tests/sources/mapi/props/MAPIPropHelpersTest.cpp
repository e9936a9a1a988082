// The MAPI property helpers against the in-memory MAPI: type forcing, empty input, named ids,
// 64-bit times and refused values.
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "tests/platform/mapi/SimTestSupport.h"

namespace mapipropstest {
namespace {

using namespace DraveneMIMEEngineCommon;
using namespace mapisimtest;

using PropHelpers = SimTest;

constexpr ULONG kSensitivity = 0x00360003;

TEST_F(PropHelpers, SettersForceOrKeepTheTypeAndSkipEmptyInput)
{
    Ref<IMessage> message(NewMessage());
    IMessage* m = message.get();
    EXPECT_EQ(MAPISetBoolProp(m, PROP_TAG(PT_LONG, 0x0E1F), 2), S_OK);
    EXPECT_EQ(MAPISetUnicodeProp(m, 0x0037001E, u"subject"), S_OK) << "PT_STRING8 given, PT_UNICODE sent";
    EXPECT_EQ(MAPISetLongProp(m, kSensitivity, 2), S_OK);
    EXPECT_EQ(MAPISetShortProp(m, PROP_TAG(PT_I2, 0x6601), -3), S_OK);
    EXPECT_EQ(MAPISetDoubleProp(m, PROP_TAG(PT_DOUBLE, 0x6602), 2.5), S_OK);
    EXPECT_EQ(MAPISetBinaryProp(m, PROP_TAG(PT_BINARY, 0x6603), 0, nullptr), S_OK) << "sent with count 0";
    EXPECT_EQ(MAPISetLongArrayProp(m, PROP_TAG(PT_MV_LONG, 0x6604), {}), S_OK);
    EXPECT_EQ(MAPISetUnicodeArrayProp(m, PROP_TAG(PT_MV_STRING8, 0x6605), {u"a", u"b"}), S_OK);
    EXPECT_EQ(MAPISetPointerArrayProp(m, PROP_TAG(PT_MV_DOUBLE, 0x6606), {std::bit_cast<uint64_t>(1.5)}), S_OK);

    // Empty input makes no call: a call would fail on these refusals.
    for (ULONG id : {0x1000u, 0x6607u, 0x6608u, 0x6609u})
        provider.faults().refuseSetProps[id] = {MAPI_E_CALL_FAILED, false};
    EXPECT_EQ(MAPISetUnicodeProp(m, PR_BODY_W, u""), S_OK);
    EXPECT_EQ(MAPISetUnicodeProp(m, PR_BODY_W, static_cast<const char16_t*>(nullptr)), S_OK);
    EXPECT_EQ(MAPISetString8Prop(m, PROP_TAG(PT_STRING8, 0x6607), ""), S_OK);
    EXPECT_EQ(MAPISetUnicodeArrayProp(m, PROP_TAG(PT_MV_UNICODE, 0x6608), {}), S_OK);
    EXPECT_EQ(MAPISetBinaryArrayProp(m, PROP_TAG(PT_MV_BINARY, 0x6609), {}), S_OK);
    EXPECT_EQ(MAPISetLongProp(m, PROP_TAG(PT_LONG, 0x6607), 1), MAPI_E_CALL_FAILED);

    auto read = GetProps(m, TagArray {PROP_TAG(PT_BOOLEAN, 0x0E1F), PR_SUBJECT_W, PROP_TAG(PT_I2, 0x6601),
                                      PROP_TAG(PT_DOUBLE, 0x6602), PROP_TAG(PT_BINARY, 0x6603),
                                      PROP_TAG(PT_MV_LONG, 0x6604), PROP_TAG(PT_MV_UNICODE, 0x6605), PR_BODY_W,
                                      PROP_TAG(PT_MV_DOUBLE, 0x6606)});
    EXPECT_EQ((*read)[0].Value.b, 1);
    EXPECT_EQ(std::u16string((*read)[1].Value.lpszW), u"subject");
    EXPECT_EQ((*read)[2].Value.i, -3);
    EXPECT_EQ((*read)[3].Value.dbl, 2.5);
    EXPECT_EQ((*read)[4].ulPropTag, PROP_TAG(PT_BINARY, 0x6603));
    EXPECT_EQ((*read)[4].Value.bin.cb, 0u);
    EXPECT_EQ((*read)[5].ulPropTag, PROP_TAG(PT_MV_LONG, 0x6604));
    EXPECT_EQ((*read)[5].Value.MVl.cValues, 0u);
    ASSERT_EQ((*read)[6].Value.MVszW.cValues, 2u);
    EXPECT_EQ(std::u16string((*read)[6].Value.MVszW.lppszW[1]), u"b");
    EXPECT_EQ(PROP_TYPE((*read)[7].ulPropTag), PT_ERROR);
    ASSERT_EQ((*read)[8].Value.MVdbl.cValues, 1u);
    EXPECT_EQ((*read)[8].Value.MVdbl.lpdbl[0], 1.5);
}

TEST_F(PropHelpers, TimesKeepTheirWhole64BitValue)
{
    Ref<IMessage> message(NewMessage());
    // 2040-01-01, 4500-08-31, 4501-01-01 and 1900-01-01.
    const int64_t cases[] = {2208988800LL, 79839129600LL, 79870665600LL, -2208988800LL};
    ULONG id = 0x6610;
    for (const int64_t unixSeconds : cases) {
        const uint64_t expected = static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
        ASSERT_EQ(MAPISetTimeProp(message.get(), PROP_TAG(PT_SYSTIME, id), unixSeconds), S_OK);
        ASSERT_EQ(MAPISetInt64Prop(message.get(), PROP_TAG(PT_SYSTIME, id + 1), static_cast<int64_t>(expected)), S_OK);
        auto read = GetProps(message.get(), TagArray {PROP_TAG(PT_SYSTIME, id), PROP_TAG(PT_SYSTIME, id + 1)});
        for (int k = 0; k < 2; ++k) {
            const FILETIME ft = (*read)[k].Value.ft;
            EXPECT_EQ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, expected) << unixSeconds;
        }
        id += 2;
    }
}

TEST_F(PropHelpers, GetLongPropReadsOrKeepsThePresetValue)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(MAPISetLongProp(message.get(), kSensitivity, 7), S_OK);
    int32_t value = -1;
    EXPECT_TRUE(MAPIGetLongProp(message.get(), CHANGE_PROP_TYPE(kSensitivity, PT_UNICODE), value)) << "type forced";
    EXPECT_EQ(value, 7);
    value = -1;
    EXPECT_FALSE(MAPIGetLongProp(message.get(), PROP_TAG(PT_LONG, 0x6620), value));
    EXPECT_FALSE(MAPIGetLongProp(message.get(), PROP_TAG(PT_ERROR, 0), value));
    provider.faults().getPropsNullArray = MAPI_E_CALL_FAILED;
    EXPECT_FALSE(MAPIGetLongProp(message.get(), kSensitivity, value));
    provider.faults().getPropsNullArray.reset();
    EXPECT_EQ(value, -1);
}

TEST_F(PropHelpers, NamedIdsAreCreatedOnceAndOverlongNamesAreRefused)
{
    Ref<IMessage> message(NewMessage());
    const uint16_t first = MAPIGetNamedPropId(message.get(), 0x8233, PSETID_Appointment);
    EXPECT_GE(first, 0x8000);
    EXPECT_EQ(MAPIGetNamedPropId(message.get(), 0x8233, PSETID_Appointment), first);
    const uint16_t named = MAPIGetNamedPropIdByName(message.get(), u"x-custom", PS_PUBLIC_STRINGS);
    EXPECT_GE(named, 0x8000);
    EXPECT_NE(named, first);

    const std::u16string longest(1023, u'n');
    EXPECT_NE(MAPIGetNamedPropIdByName(message.get(), longest, PS_PUBLIC_STRINGS), 0);
    const std::u16string overlong(1024, u'o');
    EXPECT_EQ(MAPIGetNamedPropIdByName(message.get(), overlong, PS_PUBLIC_STRINGS), 0);
    EXPECT_EQ(MAPIGetNamedPropIdByName(message.get(), std::u16string(u"ab\0cd", 5), PS_PUBLIC_STRINGS), 0);
    mapisim::PropName cut;
    cut.guid = PS_PUBLIC_STRINGS;
    cut.isString = true;
    cut.name = overlong.substr(0, 1023);
    EXPECT_EQ(store->IdOfName(cut, false), 0u) << "never cut into another name";
    cut.name = u"ab";
    EXPECT_EQ(store->IdOfName(cut, false), 0u);

    // The named setters: an empty text still creates the name and sets nothing.
    EXPECT_EQ(MAPISetNamedUnicodeProp(message.get(), 0x8208, PSETID_Appointment, u""), S_OK);
    mapisim::PropName location;
    location.guid = PSETID_Appointment;
    location.id = 0x8208;
    const ULONG locationId = store->IdOfName(location, false);
    EXPECT_NE(locationId, 0u);
    EXPECT_EQ(PROP_TYPE(GetProps(message.get(), TagArray {PROP_TAG(PT_UNICODE, locationId)})->values->ulPropTag), PT_ERROR);
    EXPECT_EQ(MAPISetNamedBoolProp(message.get(), 0x8215, PSETID_Appointment, 5), S_OK);
    EXPECT_EQ(MAPISetNamedLongProp(message.get(), 0x8205, PSETID_Appointment, 2), S_OK);
    EXPECT_EQ(MAPISetNamedTimeProp(message.get(), 0x820D, PSETID_Appointment, 79839129600LL), S_OK);
    mapisim::PropName allDay = location;
    allDay.id = 0x8215;
    auto read = GetProps(message.get(), TagArray {PROP_TAG(PT_BOOLEAN, store->IdOfName(allDay, false))});
    EXPECT_EQ((*read)[0].Value.b, 1);
}

TEST_F(PropHelpers, ARefusedValueIsNotASilentSuccess)
{
    Ref<IMessage> message(NewMessage());
    provider.faults().refuseSetProps[PROP_ID(PR_SUBJECT_W)] = {MAPI_E_NO_ACCESS, true};
    EXPECT_EQ(MAPISetUnicodeProp(message.get(), PR_SUBJECT_W, u"s"), MAPI_W_ERRORS_RETURNED);
    provider.faults().refuseSetProps[PROP_ID(PR_SUBJECT_W)] = {MAPI_E_NO_ACCESS, false};
    EXPECT_EQ(MAPISetUnicodeProp(message.get(), PR_SUBJECT_W, u"s"), MAPI_E_NO_ACCESS);
    EXPECT_EQ(MAPISetLongProp(nullptr, kSensitivity, 1), MAPI_E_INVALID_PARAMETER);
}

}  // namespace
}  // namespace mapipropstest
