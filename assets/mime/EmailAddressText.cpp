#include "assets/mime/EmailAddressText.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace DraveneMIMEEngineCommon {

namespace {

// A dot-separated local part of atom characters, "@", labels ending in a dot, and a last label;
// labels begin and end with a letter or digit. Punctuation is escaped for ICU's set syntax.
constexpr char16_t kAddressPattern[] =
    u"[a-zA-Z0-9\\!\\#\\$\\%\\&\\'\\*\\+\\/\\=\\?\\^\\_\\`\\{\\|\\}\\~\\-]+"
    u"(?:\\.[a-zA-Z0-9\\!\\#\\$\\%\\&\\'\\*\\+\\/\\=\\?\\^\\_\\`\\{\\|\\}\\~\\-]+)*"
    u"@(?:[a-zA-Z0-9](?:[a-zA-Z0-9\\-]*[a-zA-Z0-9])?\\.)+[a-zA-Z0-9](?:[a-zA-Z0-9\\-]*[a-zA-Z0-9])?";

const icu::RegexPattern* AddressPattern()
{
    static std::unique_ptr<icu::RegexPattern> pattern;
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError error;
        pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(kAddressPattern), error, status));
        if (U_FAILURE(status))
            pattern.reset();
    });
    return pattern.get();
}

void Trim(std::u16string& text)
{
    size_t begin = 0;
    while (begin < text.size() && u_isspace(text[begin]))
        ++begin;
    size_t end = text.size();
    while (end > begin && u_isspace(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
}

}  // namespace

bool ExtractEmailAddresses(std::u16string text, std::vector<std::u16string>& addresses)
{
    const icu::RegexPattern* pattern = AddressPattern();
    if (text.empty() || pattern == nullptr)
        return true;
    const icu::UnicodeString input(text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status))
        return true;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const icu::UnicodeString match = matcher->group(status);
        addresses.emplace_back(match.getBuffer(), static_cast<size_t>(match.length()));
    }
    return true;
}

void NormalizeMIMENameAndAddress(std::u16string& name, std::u16string& address, bool search)
{
    Trim(name);
    Trim(address);
    if (name.empty() && !address.empty())
        name = address;
    if (!address.empty())
        return;
    if (!name.empty()) {
        if (search) {
            std::vector<std::u16string> found;
            ExtractEmailAddresses(name, found);
            if (!found.empty())
                address = found.front();
        }
    } else {
        name.assign(1, u'-');
    }
    if (address.empty())
        address = name;
}

}  // namespace DraveneMIMEEngineCommon
