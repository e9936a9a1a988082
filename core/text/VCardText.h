// TEXT values of vCard and iCalendar: escaping and line folding.
#pragma once

#include <string>
#include <string_view>

namespace DraveneStringUtilities {

class TextWriter;

// Escapes a UTF-8 value (LF becomes "\n", CR is dropped, ',' ';' '\' get a backslash) and folds
// it with "\r\n " so that no line exceeds 75 octets (the continuation's space included). Folds
// fall between characters and never inside an escape, so unfolding gives the escaped value back.
std::string FoldLongLines(std::string_view utf8);
// The same text appended to `out`.
void AppendFoldedText(std::string& out, std::string_view utf8);
void AppendFoldedText(TextWriter& out, std::string_view utf8);

// FoldLongLines of the UTF-8 form of a wide text.
std::string WideToFoldedUTF8(const std::u16string& text);

// Appends the same escaped and folded text, however long, to `out`.
void EscapeVCardText(const std::u16string& text, std::string& out);

}  // namespace DraveneStringUtilities
