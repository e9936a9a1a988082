// Paths of an FTP server as they go into commands (raw UTF-8) and URLs (each segment
// percent-encoded), and the check that keeps a name from smuggling a second command.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// False for a path holding CR, LF or NUL: appended to a command it would end it and start
// another one.
bool IsSafeFTPPath(const std::u16string& path);

// UTF-8 for quote commands.
std::string FTPCommandPath(const std::u16string& path);

// UTF-8 with every segment percent-encoded and the separators kept, for URLs.
std::string FTPURLPath(const std::u16string& path);

// A listing name the drive passes on: not empty, not "." or "..", no separator or NUL.
bool IsUsableFTPListName(const std::string& name);

}  // namespace DraveneMIMEEngineCommon
