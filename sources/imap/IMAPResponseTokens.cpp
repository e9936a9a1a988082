#include "sources/imap/IMAPResponseTokens.h"

#include <cctype>
#include <limits>

namespace DVIMAP {

namespace {

bool IsIMAPAtomByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7f && c != '(' && c != ')' && c != '"' && c != '{';
}

// Reads tokens until a line end (or the end) outside literals. Lists are built with an explicit
// stack, never by recursion.
class IMAPTokenReader {
public:
    explicit IMAPTokenReader(std::string_view text) : text_(text) {}

    // False when malformed; `end` is where the line end begins, `next` the byte after it.
    bool Read(std::vector<IMAPToken>& out, size_t& end, size_t& next)
    {
        std::vector<std::vector<IMAPToken>*> stack{&out};
        bool ok = true;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\r' || c == '\n') {
                end = at_;
                if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n')
                    ++at_;
                next = at_ + 1;
                return ok && stack.size() == 1;
            }
            if (!ok || c == ' ' || c == '\t') {
                ++at_;
                continue;
            }
            if (c == '(') {
                if (static_cast<int>(stack.size()) > kMaxIMAPListDepth) {
                    ok = false;
                    continue;
                }
                stack.back()->push_back(IMAPToken{IMAPToken::List, {}, {}});
                stack.push_back(&stack.back()->back().items);
                ++at_;
            } else if (c == ')') {
                if (stack.size() == 1)
                    ok = false;
                else
                    stack.pop_back();
                ++at_;
            } else if (c == '"') {
                IMAPToken token{IMAPToken::Quoted, {}, {}};
                ok = ReadQuoted(token.text);
                stack.back()->push_back(std::move(token));
            } else if (c == '{') {
                IMAPToken token{IMAPToken::Literal, {}, {}};
                ok = ReadLiteral(token.text);
                stack.back()->push_back(std::move(token));
            } else if (!IsIMAPAtomByte(c)) {
                // A control byte outside quotes and literals belongs to no token: the response is
                // malformed, and the byte is passed over like the rest of its line.
                ok = false;
                ++at_;
            } else {
                const size_t start = at_;
                while (at_ < text_.size() && IsIMAPAtomByte(text_[at_]))
                    ++at_;
                IMAPToken token{IMAPToken::Atom, std::string(text_.substr(start, at_ - start)), {}};
                if (token.IsAtom("NIL"))
                    token.kind = IMAPToken::Nil;
                stack.back()->push_back(std::move(token));
            }
        }
        end = next = text_.size();
        return ok && stack.size() == 1;
    }

private:
    bool ReadQuoted(std::string& value)
    {
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\r' || c == '\n')
                return false;
            ++at_;
            if (c == '"')
                return true;
            if (c == '\\') {
                if (at_ >= text_.size() || text_[at_] == '\r' || text_[at_] == '\n')
                    return false;
                value += text_[at_++];
                continue;
            }
            value += c;
        }
        return false;
    }

    bool ReadLiteral(std::string& value)
    {
        const size_t close = text_.find('}', at_);
        const size_t lineEnd = text_.find_first_of("\r\n", at_);
        if (close == std::string_view::npos || (lineEnd != std::string_view::npos && lineEnd < close)) {
            ++at_;
            return false;
        }
        std::string_view digits = text_.substr(at_ + 1, close - at_ - 1);
        if (!digits.empty() && digits.back() == '+')
            digits.remove_suffix(1);
        at_ = close + 1;
        const auto size = ParseIMAPNumber64(digits);
        // The literal's bytes follow the line end right after the brace.
        size_t start = at_;
        if (start < text_.size() && text_[start] == '\r')
            ++start;
        if (!size || start >= text_.size() || text_[start] != '\n')
            return false;
        ++start;
        if (*size > text_.size() - start)
            return false;
        value.assign(text_.substr(start, static_cast<size_t>(*size)));
        at_ = start + static_cast<size_t>(*size);
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

bool EqualsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IMAPToken::IsAtom(std::string_view word) const
{
    return kind == Atom && EqualsIgnoringASCIICase(text, word);
}

std::optional<uint64_t> ParseIMAPNumber64(std::string_view text)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<uint32_t> ParseIMAPNumber32(std::string_view text)
{
    const auto value = ParseIMAPNumber64(text);
    if (!value || *value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(*value);
}

bool NextIMAPResponse(std::string_view& buffer, IMAPResponse& response)
{
    response = IMAPResponse{};
    if (buffer.empty())
        return false;
    IMAPTokenReader reader(buffer);
    size_t end = 0;
    size_t next = 0;
    response.malformed = !reader.Read(response.tokens, end, next);
    response.raw = buffer.substr(0, end);
    if (response.malformed)
        response.tokens.clear();
    buffer.remove_prefix(next);
    return true;
}

std::optional<std::vector<IMAPToken>> TokenizeIMAPText(std::string_view text)
{
    std::vector<IMAPToken> tokens;
    IMAPTokenReader reader(text);
    size_t end = 0;
    size_t next = 0;
    if (!reader.Read(tokens, end, next) || next != text.size())
        return std::nullopt;
    return tokens;
}

}  // namespace DVIMAP
