#include "search/query/FullTextMatchValue.h"

#include <sqlite3.h>

#include <memory>

#include "core/sqlite/SQLiteIcu.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

struct FullTextProbeCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// An empty full-text table on a private in-memory connection, declared with the tokenizer of
// the view cache: the parser that checks a value is the very one that will run it.
class FullTextProbe {
public:
    FullTextProbe()
    {
        sqlite3* handle = nullptr;
        if (sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(handle);
            return;
        }
        db_.reset(handle);
        const bool icu = DraveneCommon::SQLiteRegisterIcu(handle) == SQLITE_OK;
        const char* create = icu ? "CREATE VIRTUAL TABLE probe USING fts4(TEXT, tokenize=icu standard);"
                                 : "CREATE VIRTUAL TABLE probe USING fts4(TEXT);";
        if (sqlite3_exec(handle, create, nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT 1 FROM probe WHERE probe MATCH ?1;", -1, &statement, nullptr) ==
            SQLITE_OK)
            statement_.reset(statement, sqlite3_finalize);
    }

    bool Accepts(const std::string& value)
    {
        if (!statement_)
            return false;
        sqlite3_stmt* statement = statement_.get();
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        const int result = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }

private:
    std::unique_ptr<sqlite3, FullTextProbeCloser> db_;
    std::shared_ptr<sqlite3_stmt> statement_;
};

bool IsPhraseBreak(char16_t c)
{
    // FTS phrases have no escape for a quote: a doubled one would make an empty phrase, which
    // matches nothing. Quotes are not word characters of the tokenizer either, so they separate
    // words like a blank; so do control characters (a NUL, where SQLite could read the text as C
    // text, would end the query and leave a phrase open) and the wide blanks.
    return c < 0x20 || c == u' ' || c == 0x7F || c == u'"' || c == u'\u00A0' || c == u'\u3000';
}

// Letters and digits followed by one "*": a prefix search, safe to hand over unquoted since it
// holds nothing else of the query syntax (no keyword is followed by "*").
bool IsBarePrefixWord(const std::u16string& word)
{
    if (word.size() < 2 || word.back() != u'*')
        return false;
    for (size_t i = 0; i + 1 < word.size(); ++i) {
        const char16_t c = word[i];
        const bool ascii = c < 0x80;
        if (ascii && !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

void AppendPhrase(std::u16string& out, const std::u16string& word)
{
    if (!out.empty())
        out += u' ';
    out += u'"';
    out += word;
    out += u'"';
}

void AppendWord(std::u16string& out, const std::u16string& word, bool barePrefixWords)
{
    if (word.empty())
        return;
    if (barePrefixWords && IsBarePrefixWord(word)) {
        if (!out.empty())
            out += u' ';
        out += word;
        return;
    }
    AppendPhrase(out, word);
}

}  // namespace

bool IsWellFormedFullTextQuery(const std::string& value)
{
    // A NUL ends the text SQLite reads; such a value is never taken as typed.
    if (value.find('\0') != std::string::npos)
        return false;
    thread_local FullTextProbe probe;
    return probe.Accepts(value);
}

std::u16string QuoteFullTextPhrases(const std::u16string& value, bool wholePhrase, bool barePrefixWords)
{
    std::u16string out;
    if (wholePhrase) {
        std::u16string phrase;
        for (char16_t c : value)
            phrase += IsPhraseBreak(c) ? u' ' : c;
        AppendPhrase(out, phrase);
        return out;
    }
    std::u16string word;
    for (char16_t c : value) {
        if (IsPhraseBreak(c)) {
            AppendWord(out, word, barePrefixWords);
            word.clear();
        } else {
            word += c;
        }
    }
    AppendWord(out, word, barePrefixWords);
    if (out.empty())
        out = u"\"\"";
    return out;
}

std::u16string FullTextMatchValue(const std::u16string& value)
{
    if (IsWellFormedFullTextQuery(DraveneStringUtilities::WideToUTF8(value)))
        return value;
    return QuoteFullTextPhrases(value);
}

}  // namespace DraveneMIMEEngineCommon
