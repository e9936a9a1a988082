#include "sources/thunderbird/store/TBPathText.h"

#include <filesystem>

#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon::TBPathText {

namespace {

namespace fs = std::filesystem;

template <class Char>
Char LowerAscii(Char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <class Text>
bool EqualRangeNoCase(const Text& a, size_t aStart, const Text& b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (LowerAscii(a[aStart + i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

}  // namespace

std::string Narrow(const std::u16string& path)
{
    return DraveneStringUtilities::WideToUTF8(path);
}

std::u16string Wide(const std::string& path)
{
    return DraveneStringUtilities::UTF8ToWide(path);
}

bool EqualsNoCase(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && EqualRangeNoCase(a, 0, b, b.size());
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && EqualRangeNoCase(a, 0, b, b.size());
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && EqualRangeNoCase(text, 0, prefix, prefix.size());
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && EqualRangeNoCase(text, text.size() - suffix.size(), suffix, suffix.size());
}

bool ExtensionEqualsNoCase(const std::u16string& path, const std::u16string& extension)
{
    return EqualsNoCase(fs::path(path).extension().u16string(), extension);
}

std::u16string LexicallyNormal(const std::u16string& path)
{
    std::u16string text = fs::path(path).lexically_normal().u16string();
    while (text.size() > 1 && text.back() == u'/')
        text.pop_back();
    return text;
}

bool IsWithin(const std::u16string& path, const std::u16string& base)
{
    const fs::path p = fs::path(path).lexically_normal();
    const fs::path b = fs::path(base).lexically_normal();
    auto pi = p.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi) {
        if (bi->empty())
            continue;  // the trailing empty element of "dir/"
        if (pi == p.end() || !EqualsNoCase(pi->u16string(), bi->u16string()))
            return false;
        ++pi;
    }
    for (; pi != p.end(); ++pi)
        if (pi->u16string() == u"..")
            return false;
    return true;
}

std::u16string Rebase(const std::u16string& path, const std::u16string& recorded, const std::u16string& storePath)
{
    if (recorded.empty() || path.size() < recorded.size() || !EqualRangeNoCase(path, 0, recorded, recorded.size()))
        return path;
    std::u16string rest = path.substr(recorded.size());
    for (auto& c : rest)
        if (c == u'\\')
            c = u'/';
    size_t skip = 0;
    while (skip < rest.size() && IsSeparator(rest[skip]))
        ++skip;
    return LexicallyNormal((fs::path(storePath) / fs::path(rest.substr(skip))).u16string());
}

}  // namespace DraveneMIMEEngineCommon::TBPathText
