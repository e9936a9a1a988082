// The mail programs a previewed message can be handed to: found through the App Paths entries
// of the host registry, and on this host also as the client's own program on PATH.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace VMRAppCommon {

// The default value of HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\"
// followed by the executable's name; else, for a client that has a program of its own here
// ("thunderbird" for "thunderbird.exe"), that program found on PATH. Empty when neither exists.
std::u16string GetAppPath(const std::u16string& executable);

// "Display name|id" of each installed client, in the order Outlook, Thunderbird, Postbox.
QStringList GetMailApps();

// Starts the client of the id with the file, detached, with an argument list (no shell); false
// for an unknown id or a client that is not installed or did not start.
bool StartMailClient(const QString& appId, const QString& file);

}  // namespace VMRAppCommon
