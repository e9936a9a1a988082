// The shared pieces of the copy path: retiring earlier versions, records inserted from their meta
// texts, and the content hash of items that do not parse.
#include <gtest/gtest.h>

#include "assets/mime/EMLEmailAsset.h"
#include "core/text/CRC32.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"
#include "stores/viewcache/records/DVViewCacheMessageWriter.h"
#include "tests/stores/viewcache/records/IndexingTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

// The third argument picks the table and the fourth the folder: 2 reaches MessageDetailsV1, 3
// reaches ContactDetailsV1, both with folder 2. The generation sits in FLAGS from bit 24 upwards.
TEST(ViewCacheItemCopyParts, ExpiringVersionsKeepsAnExpiryAndBumpsEveryGeneration)
{
    CacheDb db;
    // Generation 255 moves to 256 without touching the low flag bits; the current row already
    // expired keeps its expiry; rows of other folders and ids stay.
    Exec(db.get(),
         "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, SOURCEASSETTRACKID, FLAGS, DATEEXPIRED) VALUES"
         "(1, 2, 's', 6, 77), (2, 2, 's', 4278190080 | 4, 50), (3, 3, 's', 0, NULL), (4, 2, 't', 0, NULL);"
         "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, SOURCEASSETTRACKID, FLAGS) VALUES(1, 2, 's', 0);");
    // Row 2 starts with 4278190080, which is 255 << 24. One step more gives 256 << 24, or 2^32, so
    // FLAGS has to be handled as a 64-bit value or the generation would wrap to 0.
    ExpireSourceItemVersions(db.get(), "s", 2, 2);
    EXPECT_EQ(Query(db.get(), "SELECT ROWID, FLAGS >> 24, FLAGS & 0xFFFFFF, DATEEXPIRED FROM MessageDetailsV1 ORDER BY ROWID"),
              "1|1|6|77;2|256|4|50;3|0|0|NULL;4|0|0|NULL");
    ExpireSourceItemVersions(db.get(), "s", 3, 2);
    // The contact row had no expiry and gets one here. The value is checked just for being
    // positive, since no fixed time is passed in.
    EXPECT_EQ(Query(db.get(), "SELECT FLAGS >> 24, DATEEXPIRED > 0 FROM ContactDetailsV1"), "1|1");
    // An empty source id matches nothing: the contact row stays at generation 1 and does not move
    // to 2.
    ExpireSourceItemVersions(db.get(), "", 3, 2);
    EXPECT_EQ(Query(db.get(), "SELECT FLAGS >> 24 FROM ContactDetailsV1"), "1");
}

TEST(ViewCacheItemCopyParts, RecordTextsAreInsertedUnderTheirRowIds)
{
    CacheDb db;
    ViewCacheEmailRecord email;
    email.Subject = "from the journal";
    email.Recipients = {{"ann@x", RecipientTo}};
    ViewCacheCalendarRecord event;
    event.UID = "ev";
    // The result is the row id on success and 0 on failure, so a caller can test it directly.
    EXPECT_EQ(InsertRecordText(db.get(), 2, DVViewCacheMessageWriter::Serialize(email, 9), 9), 9);
    EXPECT_EQ(InsertRecordText(db.get(), 4, DVViewCacheMessageWriter::Serialize(event, 5), 5), 5);
    // Row 9 is taken by now. The second insert must also leave no recipient behind, which the
    // count of 1 below confirms.
    EXPECT_EQ(InsertRecordText(db.get(), 2, DVViewCacheMessageWriter::Serialize(email, 9), 9), 0);
    EXPECT_EQ(InsertRecordText(db.get(), 6, "<Note/>", 3), 0);
    EXPECT_EQ(Query(db.get(), "SELECT ROWID, SUBJECT FROM MessageDetailsV1"), "9|from the journal");
    EXPECT_EQ(Query(db.get(), "SELECT COUNT(*) FROM MessageRecipients WHERE MESSAGEID = 9"), "1");
    EXPECT_EQ(Query(db.get(), "SELECT ROWID, EVENTUID FROM CalendarDetailsV1"), "5|ev");
}

TEST(ViewCacheItemCopyParts, HashesOfParsedAndRawItems)
{
    const std::string text = "Subject: s\r\n\r\nbody\r\n";
    auto mail = ParseMail(text);
    std::shared_ptr<GMimeMessage> message;
    bool parsed = false;
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    // The call fills message and parsed besides returning the hash. For a parsed mail, message is
    // the mail's own object, and the hash differs from a plain CRC32 over the raw bytes.
    const uint32_t hash = ComputeItemHash(mail, bytes, message, parsed);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(message, mail->GetMessage());
    EXPECT_NE(hash, DraveneStringUtilities::CRC32Update(0, bytes.data(), bytes.size()));
    EXPECT_EQ(FolderTypeForAssetType(AssetTypeNote), 5);
    EXPECT_EQ(FolderTypeForAssetType(AssetTypePSTItem), 7);
}
