// Conversions between the wide titles of the task interfaces and the UTF-8 the task table keeps.
#pragma once

#include <string>

namespace VMRAppCommon {

// Ill-formed input becomes U+FFFD, never a shorter text.
std::string TaskTitleToUTF8(const std::wstring& title);
std::wstring TaskTitleFromUTF8(const std::string& text);
std::u16string TaskTitleToUTF16(const std::wstring& title);

// "8-4-4-4-12" hexadecimal: the only task ids that may name a folder.
bool IsTaskIdForm(const std::string& taskId);

}  // namespace VMRAppCommon
