// The same queries through the SQL form (on the messages indexed into a real view cache) and the
// item predicates (on the messages themselves): equal answers, except where the two are
// documented to differ, and those differences are asserted as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "search/ItemPredicates.h"
#include "streams/MimeLibrary.h"
#include "tests/search/SampleMessages.h"
#include "tests/search/SearchCorpus.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace SearchTest;

namespace {

std::string Quoted(const std::u16string& text)
{
    std::string utf8 = DraveneStringUtilities::WideToUTF8(text);
    std::string out = "'";
    for (char c : utf8)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Rows as indexing writes them: the sent date, the addresses by role, the attachment names with
// their extensions, and the body text that the indexer keeps (the HTML's text, else the plain).
void Index(sqlite3* db, int64_t row, const std::shared_ptr<EMLEmailAsset>& mail, const std::string& bodyText)
{
    std::string sql = "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, SUBJECT, DATESENT, SIZE, FLAGS, DATECREATED) "
                      "VALUES (" + std::to_string(row) + ", 5, " + Quoted(mail->GetSubject()) + ", " +
                      std::to_string(mail->GetSentDate()) + ", " + std::to_string(mail->GetSize()) + ", 0, 10);";
    sql += "INSERT INTO MessageContent(docid, TEXT) VALUES (" + std::to_string(row) + ", '" + bodyText + "');";
    int address = static_cast<int>(row) * 100;
    for (const auto& entry : mail->GetAddresses({0, 1, 2, 3, 4})) {
        ++address;
        sql += "INSERT INTO AddressEntities(ROWID, NAME, EMAIL) VALUES (" + std::to_string(address) + ", " +
               Quoted(entry.address) + ", '');";
        sql += "INSERT INTO MessageRecipients(MESSAGEID, RECIPIENTID, RECIPIENTTYPE) VALUES (" + std::to_string(row) +
               ", " + std::to_string(address) + ", " + std::to_string(entry.kind) + ");";
    }
    for (const auto& name : mail->GetAttachmentNames()) {
        ++address;
        const auto dot = name.rfind(u'.');
        sql += "INSERT INTO AttachmentNames(ROWID, FILENAME, EXTENSION) VALUES (" + std::to_string(address) + ", " +
               Quoted(name) + ", " + Quoted(dot == std::u16string::npos ? u"" : name.substr(dot + 1)) + ");";
        sql += "INSERT INTO MessageAttachments(MESSAGEID, ATTACHMENTID) VALUES (" + std::to_string(row) + ", " +
               std::to_string(address) + ");";
    }
    ViewCacheTest::Exec(db, sql);
}

}  // namespace

TEST(SqlPredicateAgreement, SameMessagesBothWays)
{
    InitMimeLibrary();
    auto mail = [](const std::string& text) {
        return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
    };
    const std::vector<std::shared_ptr<EMLEmailAsset>> mails {mail(kInvoice), mail(kLunch), mail(kNotes)};
    VelmoorTest::TempDir dir;
    auto db = ViewCacheTest::OpenDb((dir / "cache.db").string());
    CreateViewCacheTables(db.get());
    Index(db.get(), 1, mails[0], "Please pay the INVOICE today");
    Index(db.get(), 2, mails[1], "Shall we meet for lunch?");
    Index(db.get(), 3, mails[2], "Numbers attached");
    ViewCacheTest::Exec(db.get(), "INSERT INTO Conversation(Conversation) VALUES('rebuild');");

    const std::string day = std::to_string(kDay);
    const std::string lunchSize = std::to_string(mails[1]->GetSize());
    struct Case {
        std::vector<std::string> tokens;
        std::string sql;        // row ids the SQL form selects
        std::string predicate;  // the same as ids, from the predicates
    };
    const Case cases[] = {
        {{"from:anna"}, "1", "1"},
        {{"from:lists.example"}, "3", "3"},
        {{"to:bob"}, "1", "1"},
        {{"cc:anna"}, "3", "3"},
        {{"list:anna"}, "1,2,3", "1,2,3"},
        {{"subject:invoice"}, "1", "1"},
        {{"text:invoice"}, "1", "1"},
        {{"attachment_name:PDF"}, "1,3", "1,3"},
        {{"has_attachment:yes"}, "1,3", "1,3"},
        {{"has_attachment:no"}, "2", "2"},
        {{"larger:" + lunchSize}, "1,2,3", "1,2,3"},
        {{"smaller:" + lunchSize}, "", ""},
        {{"operator:(", "from:bob", "operator:OR", "to:bob", "operator:)", "has_attachment:yes"}, "1", "1"},
        // A plain-text body is invisible to the predicates' text terms.
        {{"text:lunch"}, "2", ""},
        // The SQL form compares the extension whole; the predicates test the joined names.
        {{"attachment_type:pdf"}, "", "1,3"},
        {{"attachment_type:PDF"}, "1", "1,3"},
    };
    auto predicateIds = [&](const QueryExpressionPtr& tree) {
        const EmailPredicate test = MakeEmailPredicate(tree);
        std::string ids;
        for (size_t i = 0; i < mails.size(); ++i) {
            if (test(mails[i]))
                ids += (ids.empty() ? "" : ",") + std::to_string(i + 1);
        }
        return ids;
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> tokens;
        std::string joined;
        for (const auto& t : c.tokens) {
            tokens.push_back(DraveneStringUtilities::UTF8ToWide(t));
            joined += t + " ";
        }
        const QueryExpressionPtr tree = EmailQuery(tokens);
        EXPECT_EQ(SearchIds(db.get(), tree), c.sql) << joined;
        EXPECT_EQ(predicateIds(tree), c.predicate) << joined;
    }
    // Dates: the SQL form reads the sent date and keeps "after" inclusive; the predicates read the
    // received date and keep it strict. The invoice was sent the evening before and received an
    // hour into the day; lunch was sent and received at the day's first second; the notes carry no
    // Date header, so their sent date is their received date, the next day.
    struct DateCase {
        QueryKeyword keyword;
        std::string sql, predicate;
    };
    const DateCase dates[] = {
        {QueryKeyword::Date, "2", "1,2"},
        {QueryKeyword::After, "2,3", "1,3"},
        {QueryKeyword::Before, "1", ""},
    };
    for (const auto& c : dates) {
        const auto tree = MakeQueryOperand(c.keyword, DraveneStringUtilities::UTF8ToWide(day));
        EXPECT_EQ(SearchIds(db.get(), tree), c.sql) << static_cast<int>(c.keyword);
        EXPECT_EQ(predicateIds(tree), c.predicate) << static_cast<int>(c.keyword);
    }
}
