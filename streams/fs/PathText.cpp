#include "streams/fs/PathText.h"

#include <algorithm>

namespace DVFileSystem::PathText {

namespace {

constexpr size_t npos = std::u16string_view::npos;

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

size_t FindSeparator(std::u16string_view text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i)
        if (IsSeparator(text[i]))
            return i;
    return npos;
}

// Position of the root directory within the first `size` units, npos when there is none.
size_t RootDirectoryStart(std::u16string_view text, size_t size)
{
    text = text.substr(0, size);
    if (text.size() == 2 && IsSeparator(text[0]) && IsSeparator(text[1]))
        return npos;  // "\\" alone is a root name
    if (text.size() > 2 && text[1] == u':' && IsAsciiLetter(text[0]) && IsSeparator(text[2]))
        return 2;
    if (text.size() > 2 && IsSeparator(text[0]) && IsSeparator(text[1]) && !IsSeparator(text[2]))
        return FindSeparator(text, 2);
    if (!text.empty() && IsSeparator(text[0]))
        return 0;
    return npos;
}

// Start of the last element within the first `end` units.
size_t FilenamePosition(std::u16string_view text, size_t end)
{
    if (end == 2 && IsSeparator(text[0]) && IsSeparator(text[1]))
        return 0;
    if (end > 0 && IsSeparator(text[end - 1]))
        return end - 1;
    size_t pos = npos;
    for (size_t i = end; i > 0; --i)
        if (IsSeparator(text[i - 1])) {
            pos = i - 1;
            break;
        }
    if (pos == npos && end > 1) {
        for (size_t i = end - 1; i > 0; --i)
            if (text[i - 1] == u':') {
                pos = i - 1;
                break;
            }
    }
    return (pos == npos || (pos == 1 && IsSeparator(text[0]))) ? 0 : pos + 1;
}

}  // namespace

bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

size_t RootNameLength(std::u16string_view text)
{
    if (text.size() >= 2 && text[1] == u':' && IsAsciiLetter(text[0]))
        return 2;
    if (text.size() == 2 && IsSeparator(text[0]) && IsSeparator(text[1]))
        return 2;
    if (text.size() > 2 && IsSeparator(text[0]) && IsSeparator(text[1]) && !IsSeparator(text[2])) {
        const size_t end = FindSeparator(text, 2);
        return end == npos ? text.size() : end;
    }
    return 0;
}

bool HasRootDirectory(std::u16string_view text)
{
    return RootDirectoryStart(text, text.size()) != npos;
}

std::vector<std::u16string> Elements(std::u16string_view text)
{
    std::vector<std::u16string> elements;
    size_t pos = RootNameLength(text);
    if (pos > 0) {
        std::u16string root(text.substr(0, pos));
        std::replace(root.begin(), root.end(), u'/', u'\\');
        elements.push_back(std::move(root));
    }
    if (pos < text.size() && IsSeparator(text[pos])) {
        elements.emplace_back(u"\\");
        while (pos < text.size() && IsSeparator(text[pos]))
            ++pos;
    }
    while (pos < text.size()) {
        const size_t start = pos;
        while (pos < text.size() && !IsSeparator(text[pos]))
            ++pos;
        elements.emplace_back(text.substr(start, pos - start));
        if (pos < text.size()) {
            while (pos < text.size() && IsSeparator(text[pos]))
                ++pos;
            if (pos == text.size())
                elements.emplace_back(u".");
        }
    }
    return elements;
}

int Compare(std::u16string_view a, std::u16string_view b)
{
    const auto left = Elements(a);
    const auto right = Elements(b);
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const int c = left[i].compare(right[i]);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

void Join(std::u16string& text, std::u16string_view component)
{
    if (component.empty())
        return;
    if (!IsSeparator(component.front()) && !text.empty() && text.back() != u':' && !IsSeparator(text.back()))
        text.push_back(u'\\');
    text.append(component);
}

std::u16string Parent(std::u16string_view text)
{
    if (text.empty())
        return {};
    size_t end = FilenamePosition(text, text.size());
    const bool filenameWasSeparator = IsSeparator(text[end]);
    const size_t rootDirectory = RootDirectoryStart(text, end);
    while (end > 0 && end - 1 != rootDirectory && IsSeparator(text[end - 1]))
        --end;
    if (end == 1 && rootDirectory == 0 && filenameWasSeparator)
        return {};
    return std::u16string(text.substr(0, end));
}

}  // namespace DVFileSystem::PathText
