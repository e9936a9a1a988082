// The Windows path-text rules the path objects are built on, written on the system's own wide
// text: either separator separates, a root name is a drive ("C:") or a network server
// ("\\server"), a root directory follows the root name (or opens the text), and a trailing
// separator stands for a final "." element.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace DVFileSystem::PathText {

bool IsSeparator(char16_t c);

// Length of the root name at the start of the text, 0 when there is none.
size_t RootNameLength(std::u16string_view text);

// Whether a separator opens the text or follows its root name directly.
bool HasRootDirectory(std::u16string_view text);

// The elements in order: root name (separators as backslashes), root directory (a single
// backslash), each name, and "." for a trailing separator.
std::vector<std::u16string> Elements(std::u16string_view text);

// Element-wise order: pairwise in code-unit order, a prefix first. Negative, 0 or positive.
int Compare(std::u16string_view a, std::u16string_view b);

// Appends `component` with a backslash in between unless the component is empty or begins with a
// separator, the text is empty, or the text ends with ":" or a separator.
void Join(std::u16string& text, std::u16string_view component);

// The text without its last element and the separators before it; the root directory stays.
std::u16string Parent(std::u16string_view text);

}  // namespace DVFileSystem::PathText
