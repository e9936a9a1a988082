// The one-off entry ids written into PST recipient rows are the bytes MAPI's CreateOneOff gives
// for the same strings.
#include "pst/messaging/OneOffEntryId.h"
#include "tests/platform/mapi/SimTestSupport.h"

namespace mapisimtest {
namespace {

using OneOffEntryIdMapi = SimTest;

TEST_F(OneOffEntryIdMapi, SameBytesAsCreateOneOff)
{
    {
        Ref<IAddrBook> book(provider.OpenAddressBook());
        const struct {
            std::u16string name, type, address;
        } cases[] = {{u"Al", u"SMTP", u"a@b"}, {u"", u"SMTP", u""}, {u"J\u00FCrgen \u4E2D", u"EX", u"/o=x/cn=j"}};
        for (const auto& c : cases) {
            ULONG size = 0;
            MAPIBufferPtr<ENTRYID> entryId;
            ASSERT_EQ(book->CreateOneOff(c.name.c_str(), c.type.c_str(), c.address.c_str(), MAPI_UNICODE, &size,
                                         entryId.Receive()),
                      S_OK);
            const auto* bytes = reinterpret_cast<const uint8_t*>(entryId.get());
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), pstsdk::MakeOneOffEntryId(c.name, c.type, c.address));
        }
    }
}

}  // namespace
}  // namespace mapisimtest
