// The host's MAPI functions and the owners of MAPI memory.
#include "tests/platform/mapi/SimTestSupport.h"

#include <cstring>
#include <stdexcept>

namespace mapisimtest {
namespace {

using DVPlatform::Mapi;
using DVPlatform::MAPIEntryInfo;

TEST(HostMapi, AnswersAsAMachineWithoutOutlook)
{
    // The counter runs on across tests, so only the difference is meaningful.
    const uint64_t before = DVPlatform::MapiCallCount();
    MAPIINIT_0 init {MAPI_INIT_VERSION, 0};
    EXPECT_TRUE(FAILED(Mapi().MAPIInitialize(&init)));
    // Each out pointer starts as a bogus non-null value, so finding null afterwards proves that
    // the failing call cleared it.
    IMAPISession* session = reinterpret_cast<IMAPISession*>(1);
    EXPECT_TRUE(FAILED(Mapi().MAPILogonEx(0, u"Outlook", u"", MAPI_EXTENDED | MAPI_UNICODE, &session)));
    EXPECT_EQ(session, nullptr);
    IProfAdmin* admin = reinterpret_cast<IProfAdmin*>(1);
    EXPECT_TRUE(FAILED(Mapi().MAPIAdminProfiles(0, &admin)));
    EXPECT_EQ(admin, nullptr);
    IStream* stream = reinterpret_cast<IStream*>(1);
    EXPECT_TRUE(FAILED(Mapi().WrapCompressedRTFStream(nullptr, 0, &stream)));
    EXPECT_EQ(stream, nullptr);
    // Memory still works, so that the owners behave the same on every host.
    void* buffer = nullptr;
    ASSERT_EQ(Mapi().MAPIAllocateBuffer(16, &buffer), S_OK);
    std::memset(buffer, 0xAB, 16);
    Mapi().MAPIFreeBuffer(buffer);
    Mapi().MAPIUninitialize();
    // The seven are initialize, logon, profile admin, stream wrap, allocate, free and
    // uninitialize: calls that fail are counted like the others.
    EXPECT_EQ(DVPlatform::MapiCallCount() - before, 7u);
}

TEST(HostMapi, AStandInReplacesTheTableForItsLifetimeOnly)
{
    MAPIINIT_0 init {MAPI_INIT_VERSION, 0};
    {
        mapisim::Provider provider;
        EXPECT_THROW(mapisim::Provider(), std::logic_error) << "one stand-in at a time";
        const uint64_t before = DVPlatform::MapiCallCount();
        EXPECT_EQ(Mapi().MAPIInitialize(&init), S_OK);
        EXPECT_EQ(provider.Initializations(), 1);
        Mapi().MAPIUninitialize();
        EXPECT_EQ(provider.Initializations(), 0);
        EXPECT_EQ(DVPlatform::MapiCallCount() - before, 2u) << "calls through a stand-in count too";
    }
    EXPECT_TRUE(FAILED(Mapi().MAPIInitialize(&init)));
}

using MemoryOwners = SimTest;

TEST_F(MemoryOwners, BufferOwnerFreesOnEveryPath)
{
    // Hands the caller a raw block it must free. EXPECT is used because a gtest ASSERT returns
    // without a value, which a lambda returning a pointer cannot do.
    auto allocate = [] {
        void* block = nullptr;
        EXPECT_EQ(Mapi().MAPIAllocateBuffer(8, &block), S_OK);
        return static_cast<BYTE*>(block);
    };
    {
        MAPIBufferPtr<BYTE> owner(allocate());
        EXPECT_EQ(provider.LiveBuffers(), 1u);
        // Receiving into an owner that holds a block frees that block first.
        *owner.Receive() = allocate();
        EXPECT_EQ(provider.LiveBuffers(), 1u);
        // A move empties its source, so the block keeps a single owner and is freed once.
        MAPIBufferPtr<BYTE> moved(std::move(owner));
        EXPECT_FALSE(owner);
        MAPIBufferPtr<BYTE> other(allocate());
        // Two blocks are live just before this line. The assignment frees the one held by other
        // and takes over the one from moved, which leaves 1.
        other = std::move(moved);
        EXPECT_EQ(provider.LiveBuffers(), 1u);
        // An early return is a scope exit like any other.
        auto early = [&] {
            MAPIBufferPtr<BYTE> local(allocate());
            if (local)
                return;
        };
        early();
        EXPECT_EQ(provider.LiveBuffers(), 1u);
        // release gives the block up without freeing it: the count stays 1 until the explicit free
        // below.
        BYTE* handed = other.release();
        EXPECT_EQ(provider.LiveBuffers(), 1u);
        Mapi().MAPIFreeBuffer(handed);
    }
    EXPECT_EQ(provider.LiveBuffers(), 0u);
}

TEST_F(MemoryOwners, RowSetOwnerFreesWithFreeProws)
{
    Ref<IMessage> message(NewMessage());
    AddRecipient(message.get(), u"Ann", MAPI_TO);
    Ref<IMAPITable> table;
    ASSERT_EQ(message->GetRecipientTable(0, table.out()), S_OK);
    {
        MAPIRowSetPtr rows;
        // Up to five rows are asked for, but the message has one recipient, so cRows is 1.
        ASSERT_EQ(table->QueryRows(5, 0, rows.Receive()), S_OK);
        ASSERT_EQ(rows->cRows, 1u);
        EXPECT_EQ(provider.LiveRowSets(), 1u);
        // Receiving again hands the held set to FreeProws first.
        ASSERT_EQ(table->QueryRows(5, 0, rows.Receive()), S_OK);
        EXPECT_EQ(provider.LiveRowSets(), 1u);
    }
    EXPECT_EQ(provider.LiveRowSets(), 0u);
    // Row sets and buffers are counted apart, so both counts have to return to zero.
    EXPECT_EQ(provider.LiveBuffers(), 0u);
}

TEST_F(MemoryOwners, EntryInfoCopiesItsEntryIdIntoABlockOfItsOwn)
{
    Ref<IAddrBook> book(provider.OpenAddressBook());
    {
        MAPIEntryInfo source;
        EXPECT_EQ(source.entryIdSize, 0u);
        EXPECT_EQ(source.entryId, nullptr);
        ULONG size = 0;
        ENTRYID* entryId = nullptr;
        ASSERT_EQ(book->CreateOneOff(u"Ann", u"SMTP", u"ann@example.com", MAPI_UNICODE, &size, &entryId), S_OK);
        // The record takes over the block itself rather than a copy: the count stays at 1, and
        // nothing here frees entryId.
        source.AdoptEntryId(size, reinterpret_cast<BYTE*>(entryId));
        source.displayName = u"Ann";
        source.emailAddress = u"ann@example.com";
        source.addressType = u"SMTP";
        EXPECT_EQ(provider.LiveBuffers(), 1u);

        MAPIEntryInfo copy;
        copy = source;
        // The copy has a second block with equal bytes. If both records shared one pointer, their
        // destructors would free it twice.
        EXPECT_EQ(provider.LiveBuffers(), 2u);
        EXPECT_NE(copy.entryId, source.entryId);
        ASSERT_EQ(copy.entryIdSize, source.entryIdSize);
        EXPECT_EQ(std::memcmp(copy.entryId, source.entryId, size), 0);
        EXPECT_EQ(copy.displayName, u"Ann");
        EXPECT_EQ(copy.addressType, u"SMTP");

        // Assigning over a record with bytes frees them; assigning itself changes nothing.
        copy = source;
        EXPECT_EQ(provider.LiveBuffers(), 2u);
        // The same pointer must survive self-assignment: freeing the old block before copying
        // would leave the record reading freed memory.
        const BYTE* held = copy.entryId;
        copy = copy;
        EXPECT_EQ(copy.entryId, held);
        // Assigning an empty record frees the held block and allocates none, so the count drops
        // from 2 to 1.
        copy = MAPIEntryInfo();
        EXPECT_EQ(copy.entryIdSize, 0u);
        EXPECT_EQ(copy.entryId, nullptr);
        EXPECT_EQ(copy.displayName, u"");
        EXPECT_EQ(provider.LiveBuffers(), 1u);
        // Copy construction also allocates a block of its own, bringing the count back to 2.
        MAPIEntryInfo constructed(source);
        EXPECT_EQ(provider.LiveBuffers(), 2u);
    }
    EXPECT_EQ(provider.LiveBuffers(), 0u);
}

TEST(SimLeaks, ALeftBufferRowSetOrObjectIsReported)
{
    mapisim::Provider provider;
    auto store = provider.CreateStore();
    void* block = nullptr;
    ASSERT_EQ(Mapi().MAPIAllocateBuffer(4, &block), S_OK);
    IMessage* message = store->CreateMessage(store);
    // The one object is the message; the store, though alive, is not counted.
    EXPECT_EQ(provider.LeakReport(), "1 live MAPI objects, 1 live MAPI buffers");
    Mapi().MAPIFreeBuffer(block);
    message->Release();
    // The report is empty once everything has been given back.
    EXPECT_EQ(provider.LeakReport(), "");
    // Freeing a block twice is noticed rather than passed on to the heap.
    ASSERT_EQ(Mapi().MAPIAllocateBuffer(4, &block), S_OK);
    Mapi().MAPIFreeBuffer(block);
    Mapi().MAPIFreeBuffer(block);
    EXPECT_EQ(provider.LeakReport(), "1 frees of unknown blocks");
}

}  // namespace
}  // namespace mapisimtest
