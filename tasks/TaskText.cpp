/*
 * Converts task titles between wide strings holding one code point per element and UTF-8, going
 * through UTF-16, and checks the form of task ids. The functions share no state.
 */
#include "tasks/TaskText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/WideString.h"

namespace VMRAppCommon {

std::string TaskTitleToUTF8(const std::wstring& title)
{
    // Most titles are plain ASCII, which is its own UTF-8: no trip through UTF-16 for them.
    if (std::all_of(title.begin(), title.end(), [](wchar_t c) { return static_cast<uint32_t>(c) < 0x80; }))
        return std::string(title.begin(), title.end());
    return DVPlatform::ToUTF8(TaskTitleToUTF16(title));
}

std::u16string TaskTitleToUTF16(const std::wstring& title)
{
    std::u16string wide;
    wide.reserve(title.size());
    for (wchar_t c : title) {
        auto code = static_cast<uint32_t>(c);
        // Surrogate values and values above the Unicode range have no UTF-16 form of their own;
        // each becomes one U+FFFD.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        // Above U+FFFF a code point takes two units: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D
        // and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(code));
        }
    }
    return wide;
}

std::wstring TaskTitleFromUTF8(const std::string& text)
{
    const std::u16string wide = DVPlatform::FromUTF8(text);
    std::wstring title;
    title.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        // A high surrogate joins only with a low one right after it: 0xD83D, 0xDE00 gives back
        // 0x1F600, and the extra increment passes the second unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            title.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00)));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            title.push_back(static_cast<wchar_t>(0xFFFD));
        } else {
            title.push_back(static_cast<wchar_t>(c));
        }
    }
    return title;
}

bool IsTaskIdForm(const std::string& taskId)
{
    if (taskId.size() != 36)
        return false;
    for (size_t i = 0; i < taskId.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters: isxdigit is undefined for a negative char.
        if (dash ? taskId[i] != '-' : !std::isxdigit(static_cast<unsigned char>(taskId[i])))
            return false;
    }
    return true;
}

}  // namespace VMRAppCommon
