// Words inside dotted names, addresses and file names, and phrases across punctuation: messages
// indexed the way a backup indexes them (parsed, built into a record, inserted), sought the way the
// finder seeks them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/query/FullTextWords.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "tests/search/SearchCorpus.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace SearchTest;

namespace {

struct Mail {
    const char* from;
    const char* subject;
    const char* body;
};

// Row n is message n.
const Mail kMails[] = {
    {"Nick Clifton <nickc@example.org>", "Re: commit.c cleanup", "Download binutils.tar.bz2 from the mirror.\n"},
    {"Alan <alan@example.org>", "Bug report", "Reported to <binutils@sourceware.org> yesterday.\n"},
    {"Someone <someone@example.org>", "Dovecot", "On Monday, timo.sirainen@iki.fi wrote:\n> fixed\n"},
    {"Packager <pkg@example.org>", "Package news", "New \"upstream\" release.\n"},
    {"Other <other@example.org>", "Committed changes", "binutilsx tarball; the commits were made\n"},
    {"Other <other@example.org>", "Release notes", "new release, upstream soon. I don't know.\n"},
    {"Kernel <kernel@example.org>", "Kernel", "Running version 2.6.32 here, about 1,000 hosts.\n"},
};

std::string MessageText(const Mail& mail, int n)
{
    return std::string("From: ") + mail.from + "\nTo: list@example.org\nSubject: " + mail.subject +
           "\nMessage-ID: <" + std::to_string(n) + "@recall.example>\nMIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=utf-8\n\n" + mail.body;
}

ViewCacheTest::Db IndexedCache(const std::string& path)
{
    ViewCacheTest::Db db = ViewCacheTest::OpenDb(path);
    CreateViewCacheTables(db.get());
    ViewCacheTest::Exec(db.get(), "INSERT INTO FoldersV1 VALUES (1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0),"
                                  "(5, 'Inbox', 'f5', 1, 4, 0, 0, 0, 0);");
    int n = 1;
    for (const Mail& mail : kMails) {
        const auto message = VelmoorTest::ParseMessage(MessageText(mail, n));
        const ViewCacheEmailRecord record =
            BuildEmailRecord(message.get(), 100, 5, static_cast<uint32_t>(n), 0, "s" + std::to_string(n),
                             "b" + std::to_string(n), 100);
        EXPECT_EQ(InsertEmailRecord(db.get(), record, n), n);
        ++n;
    }
    return db;
}

struct RecallCase {
    std::vector<std::u16string> tokens;
    const char* rows;
};

const RecallCase kRecall[] = {
    // Words inside file names, dotted names and addresses.
    {{u"text:binutils"}, "1,2"},
    {{u"text:bz2"}, "1"},
    {{u"text:tar"}, "1"},
    {{u"text:sirainen"}, "3"},
    {{u"text:iki"}, "3"},
    {{u"subject:commit"}, "1"},
    {{u"subject:c"}, "1"},
    {{u"binutils"}, "1,2"},
    // The whole run, typed as it stands, as a phrase or with a prefix.
    {{u"text:binutils.tar.bz2"}, "1"},
    {{u"text:timo.sirainen@iki.fi"}, "3"},
    {{u"text:\"timo.sirainen@iki.fi\""}, "3"},
    {{u"<binutils@sourceware.org>"}, "2"},
    {{u"subject:commit.c"}, "1"},
    {{u"text:binutils.ta*"}, "1"},
    // Phrases across quotes and full stops, in order only.
    {{u"\"new upstream release\""}, "4"},
    {{u"text:\"upstream release\""}, "4"},
    {{u"text:\"release upstream\""}, "6"},
    // No false matches: no word is cut, no prefix without "*", numbers and "don't" stay whole.
    {{u"text:binutil"}, ""},
    {{u"subject:commi"}, ""},
    {{u"text:don"}, ""},
    {{u"text:don't"}, "6"},
    {{u"text:32"}, ""},
    {{u"text:2.6.32"}, "7"},
    {{u"text:1,000"}, "7"},
    {{u"text:000"}, ""},
    // Punctuation alone seeks nothing and breaks nothing.
    {{u"text:@"}, ""},
    {{u"text:binutils.tar.bz2", u"operator:OR", u"text:sirainen"}, "1,3"},
    {{u"operator:(", u"subject:commit.c", u"operator:OR", u"text:iki.fi", u"operator:)", u"text:mirror"}, "1"},
};

}  // namespace

TEST(FullTextRecall, WordsInsideDottedRunsAndPhrasesAcrossPunctuation)
{
    VelmoorTest::TempDir dir;
    ViewCacheTest::Db db = IndexedCache((dir / "cache.db").string());
    for (const RecallCase& c : kRecall) {
        std::string text;
        for (const auto& token : c.tokens)
            text += DraveneStringUtilities::WideToUTF8(token) + " ";
        EXPECT_EQ(SearchIds(db.get(), EmailQuery(c.tokens)), c.rows) << text;
    }
}

// Bodies indexed before the word form (the cache holds no text to index them again from) are
// still found by the whole run as typed; the new form finds the words inside new bodies.
TEST(FullTextRecall, TextIndexedBeforeIsStillFoundAsTyped)
{
    VelmoorTest::TempDir dir;
    ViewCacheTest::Db db = IndexedCache((dir / "cache.db").string());
    ViewCacheTest::Exec(db.get(), "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, SUBJECT, FLAGS, DATECREATED) VALUES (9, 5, 'old', 0, 100);"
                                  "INSERT INTO MessageContent(docid, TEXT) VALUES (9, 'get binutils.tar.bz2 and "
                                  "New \"upstream\" release.');");
    EXPECT_EQ(SearchIds(db.get(), EmailQuery({u"text:binutils.tar.bz2"})), "1,9");
    EXPECT_EQ(SearchIds(db.get(), EmailQuery({u"text:binutils"})), "1,2");
}

TEST(FullTextWords, IndexAndQueryForms)
{
    const std::pair<const char*, const char*> index[] = {
        {"binutils.tar.bz2", "binutils tar bz2"},
        {"<timo.sirainen@iki.fi>", " timo sirainen iki fi "},
        {"New \"upstream\" release.", "New  upstream  release "},
        {"don't 2.6.32 1,000 snake_case", "don't 2.6.32 1,000 snake_case"},
        {"'quoted' v2.x e-mail", " quoted  v2 x e mail"},
        {"caf\xC3\xA9\xE3\x80\x82\xE6\x9D\xB1\xE4\xBA\xAC", "caf\xC3\xA9   \xE6\x9D\xB1\xE4\xBA\xAC"},
        {"bad \xFF byte", "bad \xFF byte"},
        {"", ""},
    };
    for (const auto& [text, words] : index)
        EXPECT_EQ(FullTextIndexWords(std::string(text)), words) << text;

    const std::pair<std::u16string, std::u16string> query[] = {
        {u"binutils", u"binutils"},
        {u"timo.sirainen@iki.fi", u"\"timo sirainen iki fi\""},
        {u"\"timo.sirainen@iki.fi\"", u"\"timo sirainen iki fi\""},
        {u"a.b* OR (c.d -e.f)", u"a b* OR (\"c d\" \"e f\")"},
        {u"x NEAR/3 y", u"x NEAR/3 y"},
        {u"@ ...", u""},
    };
    for (const auto& [value, words] : query)
        EXPECT_EQ(DraveneStringUtilities::WideToUTF8(FullTextQueryWords(value)),
                  DraveneStringUtilities::WideToUTF8(words))
            << DraveneStringUtilities::WideToUTF8(value);
}
