// One reader for the server's response lines as the store reads them (LIST, STATUS, SEARCH,
// EXAMINE, CAPABILITY and the status pairs): atoms, quoted strings with their escapes, literals
// ("{n}" and the n bytes after the line end), NIL and parenthesised lists. Every size comes from
// the bytes at hand and the nesting is capped, so a hostile line ends as "malformed", never as a
// crash or a deep recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DVIMAP {

struct IMAPToken {
    enum Kind { Atom, Quoted, Literal, Nil, List };
    Kind kind = Atom;
    std::string text;              // the atom, or the string's value with its escapes removed
    std::vector<IMAPToken> items;  // a list's members

    bool IsString() const { return kind == Atom || kind == Quoted || kind == Literal; }
    // An atom equal to `word` ignoring ASCII case.
    bool IsAtom(std::string_view word) const;
};

// Deepest nesting of parenthesised lists accepted in one response.
constexpr int kMaxIMAPListDepth = 32;

// One response: its tokens and its bytes.
struct IMAPResponse {
    std::vector<IMAPToken> tokens;
    std::string_view raw;  // the response's bytes without the final line end
    bool malformed = false;
};

// Reads the next response from `buffer` and removes it. A response ends at a line end outside
// literals; an unterminated last line is ended by the buffer's end. A malformed response
// (unbalanced parentheses, an unterminated string, a literal longer than what is left, a size
// that is no decimal number) gives no tokens, only its raw bytes up to its line end, with
// `malformed` set. False when the buffer is empty.
bool NextIMAPResponse(std::string_view& buffer, IMAPResponse& response);

// Tokens of a text that is no whole response (a status text, a word list); nothing when malformed.
std::optional<std::vector<IMAPToken>> TokenizeIMAPText(std::string_view text);

// A decimal number of at most 32 bits unsigned: digits only, no sign, no overflow.
std::optional<uint32_t> ParseIMAPNumber32(std::string_view text);
// The same for 64 bits.
std::optional<uint64_t> ParseIMAPNumber64(std::string_view text);

bool EqualsIgnoringASCIICase(std::string_view a, std::string_view b);

}  // namespace DVIMAP
