// Walking all items of one type across a store's archives: empty archives are stepped over, a
// missing archive ends the walk, in store and in location mode.
#include <gtest/gtest.h>

#include <fstream>

#include "stores/archive/ArchiveStoreIterator.h"
#include "stores/archive/StoreHelper.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"

using namespace ArchiveStoreTest;

namespace {

std::vector<std::string> Walk(ArchiveStoreIterator& it)
{
    std::vector<std::string> seen;
    for (int guard = 0; it.Current().item && guard < 1000; ++guard) {
        seen.push_back(Content(it.Current().item));
        it.MoveNext();
    }
    return seen;
}

}  // namespace

TEST(ArchiveStoreIteratorTest, WalksArchiveAfterArchiveUntilOneIsMissing)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    auto store = OpenStore(location, 2);
    ASSERT_TRUE(store);
    for (const char* text : {"a", "b", "c", "d", "e"})
        Push(*store, text);  // archives 0 {a b}, 1 {c d}, 2 {e}
    Push(*store, "contact", Contact);

    ArchiveStoreIterator all(store, Email, 0);
    EXPECT_EQ(Walk(all), (std::vector<std::string> {"a", "b", "c", "d", "e"}));
    EXPECT_EQ(all.Current().index, -1);
    all.MoveNext();  // stays at its end
    EXPECT_FALSE(all.Current().item);

    ArchiveStoreIterator fromOne(store, Email, 1);
    EXPECT_EQ(Walk(fromOne), (std::vector<std::string> {"c", "d", "e"}));
    ArchiveStoreIterator missing(store, Email, 9);
    EXPECT_FALSE(missing.Current().item);

    // An archive without items is stepped over; a missing one ends the walk.
    store->ClearArchiveCache();
    const auto data = folder.Data();
    std::filesystem::rename(data / "Mails/02.orv", data / "Mails/03.orv");
    {
        // A whole archive of no items: header and trailer.
        ArchiveHeader header;
        header.ArchiveID = 2;
        header.ItemType = Email;
        header.Version = kCurrentArchiveVersion;
        SealBlock(&header, ArchiveHeaderBlock, sizeof(header));
        ArchiveTrailer trailer;
        trailer.One = 1;
        SealBlock(&trailer, ArchiveTrailerBlock, sizeof(trailer));
        std::ofstream out(data / "Mails/02.orv", std::ios::binary);
        out.write(reinterpret_cast<const char*>(&header), sizeof(header));
        out.write(reinterpret_cast<const char*>(&trailer), sizeof(trailer));
    }
    auto empty = OpenArchiveFile(CollectionId(), location, "Mails/02.orv", Email, nullptr, nullptr, false);
    ASSERT_TRUE(empty);
    ASSERT_EQ(empty->GetItemCount(), 0u);
    empty.reset();
    ArchiveStoreIterator located(location, Email, 0, nullptr, nullptr);
    EXPECT_EQ(Walk(located), (std::vector<std::string> {"a", "b", "c", "d", "e"}));
    std::filesystem::remove(data / "Mails/01.orv");
    ArchiveStoreIterator gap(location, Email, 0, nullptr, nullptr);
    EXPECT_EQ(Walk(gap), (std::vector<std::string> {"a", "b"}));
    ArchiveStoreIterator contacts(location, Contact, 0, nullptr, nullptr);
    EXPECT_EQ(Walk(contacts), (std::vector<std::string> {"contact"}));
}
