/*
 * Blanks out punctuation, symbols and control characters in text bound for the full-text index,
 * and rewrites typed queries by the same rule so that both sides agree on what a word is.
 * IndexWords does the blanking for UTF-8 and UTF-16 alike, judging each character by its two
 * neighbours. FullTextQueryWords walks a typed value, copies its quotes and parentheses, and hands
 * each run between them to QueryRun, which applies IndexWords. FullTextSearchValue then joins the
 * typed form and the word form into one MATCH value.
 */
#include "search/query/FullTextWords.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/text/StringConversions.h"
#include "search/query/FullTextMatchValue.h"

namespace DraveneMIMEEngineCommon {

namespace {

UChar32 NextCodePoint(const std::string& text, size_t& i)
{
    // U8_NEXT moves the offset past what it read and yields a negative value for ill-formed bytes,
    // which BecomesBlank leaves alone.
    UChar32 c = 0;
    int32_t at = static_cast<int32_t>(i);
    const int32_t length = static_cast<int32_t>(text.size());
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, length, c);
    i = static_cast<size_t>(at);
    return c;
}

UChar32 NextCodePoint(const std::u16string& text, size_t& i)
{
    // An unpaired surrogate comes out as its own value, not a negative one; its category is
    // neither punctuation, symbol nor control, so it stays too.
    UChar32 c = 0;
    int32_t at = static_cast<int32_t>(i);
    const int32_t length = static_cast<int32_t>(text.size());
    U16_NEXT(text.data(), at, length, c);
    i = static_cast<size_t>(at);
    return c;
}

bool IsLetterOrMark(UChar32 c)
{
    return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool IsDecimalDigit(UChar32 c)
{
    return c >= 0 && (U_GET_GC_MASK(c) & U_GC_ND_MASK) != 0;
}

// Apostrophes and middle dots: "don't", "l·l".
bool JoinsLetters(UChar32 c)
{
    switch (c) {
    case 0x27: case 0xB7: case 0x387: case 0x5F4: case 0x2018: case 0x2019: case 0x2027: case 0xFF07:
        return true;
    default:
        return false;
    }
}

// Separators inside a number: "2.6.32", "1,000", "1'000".
bool JoinsDigits(UChar32 c)
{
    switch (c) {
    case 0x27: case 0x2C: case 0x2E: case 0x3B: case 0x37E: case 0x589: case 0x60C: case 0x60D: case 0x66C:
    case 0x7F8: case 0x2018: case 0x2019: case 0x2024: case 0x2044: case 0xFE50: case 0xFE52: case 0xFE54:
    case 0xFF07: case 0xFF0C: case 0xFF0E: case 0xFF1B:
        return true;
    default:
        return false;
    }
}

// Whether c, between prev and next (negative at either end), becomes a blank. Letters, marks,
// digits, connectors, blanks and format characters stay, and so do bytes that are not UTF-8.
bool IsAsciiWordOrBlank(UChar32 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_';
}

bool BecomesBlank(UChar32 prev, UChar32 c, UChar32 next)
{
    // The ASCII test only saves the property lookup: the checks below would keep these characters
    // as well, "_" because it is connector punctuation.
    if (c < 0 || IsAsciiWordOrBlank(c))
        return false;
    const uint32_t mask = U_GET_GC_MASK(c);
    if (mask & U_GC_CC_MASK)
        return true;
    if ((mask & ((U_GC_P_MASK & ~U_GC_PC_MASK) | U_GC_S_MASK)) == 0)
        return false;
    // Both neighbours must be of the same sort: "don't" and "1'000" keep their apostrophe, while
    // "a'1" fails both tests and loses it.
    if (JoinsLetters(c) && IsLetterOrMark(prev) && IsLetterOrMark(next))
        return false;
    if (JoinsDigits(c) && IsDecimalDigit(prev) && IsDecimalDigit(next))
        return false;
    return true;
}

// Each code unit of a character that becomes a blank is made a blank (more blanks change no word).
template <typename Text>
Text IndexWords(const Text& text)
{
    // The window holds prev, c at [start, end) and next, all read from the source and not from
    // out, so an earlier blank never changes a later decision. The result keeps the length of the
    // input: "a.b" gives "a b", and a two-byte character gives two blanks.
    Text out(text);
    size_t start = 0;
    size_t end = 0;
    UChar32 prev = -1;
    UChar32 c = text.empty() ? -1 : NextCodePoint(text, end);
    while (start < text.size()) {
        size_t after = end;
        const UChar32 next = after < text.size() ? NextCodePoint(text, after) : -1;
        if (BecomesBlank(prev, c, next))
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(start), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        prev = c;
        c = next;
        start = end;
        end = after;
    }
    return out;
}

// Blanks of the query text, as the full-text value builder takes them apart.
bool IsQueryBlank(char16_t c)
{
    return c < 0x20 || c == u' ' || c == 0x7F || c == u'\u00A0' || c == u'\u3000' || u_isUWhiteSpace(c);
}

// Matches in capitals only: "NEAR" or "NEAR/" with at least one digit, so "NEAR/5" passes while
// "NEAR/" and "near" are treated as ordinary words.
bool IsNearOperator(const std::u16string& run)
{
    if (run.rfind(u"NEAR", 0) != 0)
        return false;
    if (run.size() == 4)
        return true;
    if (run.size() < 6 || run[4] != u'/')
        return false;
    for (size_t i = 5; i < run.size(); ++i)
        if (run[i] < u'0' || run[i] > u'9')
            return false;
    return true;
}

std::vector<std::u16string> Pieces(const std::u16string& words)
{
    std::vector<std::u16string> pieces;
    std::u16string piece;
    for (char16_t c : words) {
        if (c == u' ') {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is gathered.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

// One blank-free run of the typed value; inside a quoted phrase its words simply join it.
std::u16string QueryRun(std::u16string run, bool inPhrase, bool& anyWord)
{
    // Returned before anyWord is set: a query holding nothing but NEAR operators counts as having
    // no word.
    if (!inPhrase && IsNearOperator(run))
        return run;
    std::u16string suffix;
    // A lone "*" is too short for this branch and is blanked below like other punctuation;
    // "invoice**" ends up with a single "*".
    if (run.size() > 1 && run.back() == u'*') {
        suffix = u"*";
        while (!run.empty() && run.back() == u'*')
            run.pop_back();
    }
    const std::vector<std::u16string> pieces = Pieces(IndexWords(run));
    if (pieces.empty())
        return {};
    anyWord = true;
    std::u16string joined;
    for (const std::u16string& piece : pieces) {
        if (!joined.empty())
            joined += u' ';
        joined += piece;
    }
    // Within a phrase the caller has already copied the opening quote, so another pair here would
    // break it: "a.b" typed inside quotes adds only a b, while outside them it becomes its own
    // quoted phrase.
    if (inPhrase || pieces.size() == 1)
        return joined + suffix;
    // The full-text parser takes a "*" inside a phrase for one more word, so the words of a run
    // sought by prefix are each required instead of in sequence.
    if (!suffix.empty())
        return joined + suffix;
    return u'"' + joined + u'"';
}

}  // namespace

std::string FullTextIndexWords(const std::string& utf8)
{
    return IndexWords(utf8);
}

std::u16string FullTextIndexWords(const std::u16string& text)
{
    return IndexWords(text);
}

// Traced on (a.b OR c): the parenthesis is copied, a.b becomes the phrase "a b", OR and c pass as
// single words, and the result is ("a b" OR c).
std::u16string FullTextQueryWords(const std::u16string& value)
{
    std::u16string out;
    bool inPhrase = false;
    bool anyWord = false;
    size_t i = 0;
    while (i < value.size()) {
        const char16_t c = value[i];
        if (c == u'"') {
            inPhrase = !inPhrase;
            out += c;
            ++i;
            continue;
        }
        if (IsQueryBlank(c) || (!inPhrase && (c == u'(' || c == u')'))) {
            out += IsQueryBlank(c) ? u' ' : c;
            ++i;
            continue;
        }
        size_t end = i;
        // The run holds at least the character at i, so the loop always advances. Inside quotes a
        // parenthesis belongs to the run and is blanked by IndexWords instead of acting as syntax.
        while (end < value.size() && value[end] != u'"' && !IsQueryBlank(value[end]) &&
               (inPhrase || (value[end] != u'(' && value[end] != u')')))
            ++end;
        out += QueryRun(value.substr(i, end - i), inPhrase, anyWord);
        i = end;
    }
    return anyWord ? out : std::u16string();
}

std::u16string FullTextSearchValue(const std::u16string& value, bool wholePhrase)
{
    const std::u16string typed = wholePhrase ? QuoteFullTextPhrases(value, true) : FullTextMatchValue(value);
    std::u16string words;
    if (wholePhrase) {
        const std::u16string indexWords = FullTextIndexWords(value);
        // A phrase of punctuation alone leaves words empty, so only the typed form is sought.
        if (!Pieces(indexWords).empty())
            words = QuoteFullTextPhrases(indexWords, true);
    } else {
        const std::u16string queryWords = FullTextQueryWords(value);
        if (queryWords == value)
            return typed;
        if (!queryWords.empty())
            words = FullTextMatchValue(queryWords);
    }
    if (words.empty() || words == typed)
        return typed;
    const std::u16string both = u"(" + typed + u") OR (" + words + u")";
    // Two accepted halves do not prove that the joined text parses, so it is checked again; on
    // refusal the word form goes alone.
    return IsWellFormedFullTextQuery(DraveneStringUtilities::WideToUTF8(both)) ? both : words;
}

}  // namespace DraveneMIMEEngineCommon
