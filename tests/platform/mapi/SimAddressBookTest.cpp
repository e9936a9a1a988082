// The address book of the in-memory MAPI builds one-off entry ids in their published Unicode form.
#include "tests/platform/mapi/SimTestSupport.h"

namespace mapisimtest {
namespace {

using SimAddressBook = SimTest;

// The expected bytes, written out from the published layout rather than from the provider's code.
std::string OneOff(uint16_t flags, const std::u16string& name, const std::u16string& type, const std::u16string& address)
{
    std::string bytes {0, 0, 0, 0};
    const unsigned char uid[] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                 0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};
    bytes.append(reinterpret_cast<const char*>(uid), sizeof(uid));
    // The flags go in low byte first: 0x8001 becomes 01 80.
    bytes += std::string {0, 0, char(flags & 0xFF), char(flags >> 8)};
    // The order is name, type, address, each as UTF-16 with the low byte first and two zero bytes
    // at the end. An empty name is just those two bytes, so the second case below takes 24 + 2 +
    // 10 + 12 = 48 bytes.
    for (const std::u16string* text : {&name, &type, &address}) {
        for (char16_t c : *text)
            bytes += std::string {char(c & 0xFF), char(c >> 8)};
        bytes += std::string {0, 0};
    }
    return bytes;
}

TEST_F(SimAddressBook, CreateOneOffBuildsThePublishedUnicodeEntryId)
{
    Ref<IAddrBook> book(provider.OpenAddressBook());
    // MAPI_SEND_NO_RICH_INFO sets the lowest bit of the stored flags, turning 0x8000 into 0x8001.
    const struct {
        std::u16string name, type, address;
        ULONG flags;
        uint16_t oneOffFlags;
    } cases[] = {
        {u"Ann Example", u"SMTP", u"ann@example.com", MAPI_UNICODE, 0x8000},
        {u"", u"SMTP", u"x@y.z", MAPI_UNICODE, 0x8000},
        {u"J\u00FCrgen \u4E2D", u"SMTP", u"j@example.de", MAPI_UNICODE | MAPI_SEND_NO_RICH_INFO, 0x8001},
    };
    for (const auto& c : cases) {
        ULONG size = 0;
        MAPIBufferPtr<ENTRYID> entryId;
        ASSERT_EQ(book->CreateOneOff(c.name.c_str(), c.type.c_str(), c.address.c_str(), c.flags, &size, entryId.Receive()),
                  S_OK);
        // The id contains zero bytes, so the string is built from the reported size, which is
        // thereby checked too.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entryId.get()), size),
                  OneOff(c.oneOffFlags, c.name, c.type, c.address));
    }
    ULONG size = 0;
    MAPIBufferPtr<ENTRYID> entryId;
    // A missing address type and a call without MAPI_UNICODE are refused with different codes, and
    // neither leaves a block in the owner.
    EXPECT_EQ(book->CreateOneOff(u"a", nullptr, u"b", MAPI_UNICODE, &size, entryId.Receive()), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(book->CreateOneOff(u"a", u"SMTP", u"b", 0, &size, entryId.Receive()), MAPI_E_BAD_CHARWIDTH);
    EXPECT_FALSE(entryId);
}

}  // namespace
}  // namespace mapisimtest
