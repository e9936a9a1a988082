// The search field's tokenizer and the stored search history: any typed text in any search mode
// gives a token with a keyword; any bytes as a stored query list decode without a crash, and what
// is encoded decodes unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ui/finder/FinderSearchHistory.h"
#include "ui/finder/FinderSuggestionRows.h"

namespace {

using namespace FinderSearchHistory;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // The text as one typed piece.
    auto vocabulary = FinderSuggestions::VocabularyOfMode(mode);
    const auto token = FinderSuggestions::TokenizeQuery(*vocabulary, text);
    Check(!token.first.empty());

    // The text as a stored list: whatever decodes must encode and decode back the same.
    auto stored = std::make_shared<Bytes>(text.begin(), text.end());
    std::vector<std::shared_ptr<Bytes>> queries;
    for (const auto& query : DecodeQueryList(stored)) {
        QueryTokens tokens;
        for (const auto& pair : DecodeQuery(query)) {
            // A token empty both ways is stored as nothing at all.
            if (!pair.first.empty() || !pair.second.empty())
                tokens.push_back(pair);
        }
        const auto again = DecodeQuery(EncodeQuery(tokens));
        Check(again == tokens);
        (void)QueryRowText(tokens, true);
        queries.push_back(EncodeQuery(tokens));
    }
    const auto list = DecodeQueryList(EncodeQueryList(queries));
    size_t kept = 0;
    for (const auto& query : queries)
        kept += query->empty() ? 0 : 1;
    Check(list.size() == kept);

    // The text split at tabs and colons as tokens of a new query.
    QueryTokens typed;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\t', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        const size_t colon = piece.find(':');
        if (colon != std::string::npos && colon > 0)
            typed.emplace_back(piece.substr(0, colon), piece.substr(colon + 1));
        start = end + 1;
    }
    Check(DecodeQuery(EncodeQuery(typed)) == typed);
    return 0;
}
