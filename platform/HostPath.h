// The system keeps local paths in its own backslash normal form ("\home\me\file.txt"); only this
// layer turns them into host paths and back.
//
// Host names are byte strings and may hold a backslash or bytes that are not UTF-8; the system's
// texts are UTF-16. Both are carried through reserved code points so every host name round-trips:
// - a backslash inside a host name is held as U+F05C (a backslash in system text is a separator);
// - each byte that is not part of well-formed UTF-8 is held as the lone surrogate U+DC80 + (byte - 0x80),
//   which no well-formed UTF-8 decodes to;
// - a host name that really contains U+F05C has that character's three bytes escaped as above, so
//   it is not mistaken for a backslash on the way back.
#pragma once

#include <string>

#include "platform/WideString.h"

namespace DVPlatform {

// Stands for a backslash inside a host file name.
inline constexpr WChar kHostBackslash = 0xF05C;

// "\a\b" -> "/a/b" as host bytes.
std::string ToHostPath(WStringView systemPath);

// "/a/b" -> "\a\b".
WString FromHostPath(std::string_view hostPath);

// A path as the user reads it in a log, a report or a page: the host's form as text, so that it
// can be pasted into a shell or a file manager ("\a\b" -> "/a/b"). Paths of servers (already
// "/"-separated) and addresses ("imap://...") come back as they are. Only for paths of the file
// system: a folder path inside a mail store ("\Inbox\Projects") keeps its own form.
WString ToUserPath(WStringView systemPath);

// Narrow path text in the host's "system" code page (UTF-8 here) to wide text and back. Separators
// are left alone; bytes that are not UTF-8 use the same reserved code points as host names, so a
// narrow path read from a mail client's profile opens the very file it names.
WString SystemNarrowToWide(std::string_view narrow);
std::string WideToSystemNarrow(WStringView wide);

}  // namespace DVPlatform
