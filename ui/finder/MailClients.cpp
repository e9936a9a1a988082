/*
 * Locates installed mail programs and starts one with a message file. A fixed table drives it:
 * GetMailApps tests each entry through GetAppPath, and StartMailClient resolves the chosen id
 * through the same GetAppPath, so listing and starting agree on where a program is. No state is
 * kept between calls.
 */
#include "ui/finder/MailClients.h"

#include <QProcess>
#include <QStandardPaths>

#include <vector>

#include "platform/HostRegistry.h"

namespace VMRAppCommon {

namespace {

struct MailClient {
    const char16_t* executable;
    const char* display;
    const char* id;
    // The client's program on this host; null when it has none.
    const char* hostProgram;
};

const MailClient kClients[] = {
    {u"OUTLOOK.EXE", "Microsoft Outlook", "com.microsoft.outlook", nullptr},
    {u"thunderbird.exe", "Mozilla Thunderbird", "com.mozilla.thunderbird", "thunderbird"},
    {u"postbox.exe", "Postbox", "com.postbox-inc.postbox", nullptr},
};

// Joins byte pairs, low byte first, into UTF-16 units: 43 00 3A 00 00 00 becomes "C:" once the
// closing zero unit is cut. An odd last byte is ignored.
std::u16string RegistryText(const std::vector<uint8_t>& data)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

}  // namespace

std::u16string GetAppPath(const std::u16string& executable)
{
    std::vector<uint8_t> data;
    uint32_t type = 0;
    const std::u16string key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + executable;
    if (DVPlatform::ReadHostRegistryValue(DVPlatform::RegistryRoot::LocalMachine, key, u"", data, &type) ==
            DVPlatform::HostStoreStatus::Found &&
        (type == DVPlatform::RegString || type == DVPlatform::RegExpandString)) {
        // Text that is empty after trimming counts as no entry, so the search goes on to the
        // host's own program.
        std::u16string path = RegistryText(data);
        if (!path.empty())
            return path;
    }
    for (const MailClient& client : kClients) {
        // The name has to match the table exactly, letter case included; any other name ends with
        // an empty path.
        if (client.hostProgram && executable == client.executable)
            return QStandardPaths::findExecutable(QString::fromLatin1(client.hostProgram)).toStdU16String();
    }
    return {};
}

QStringList GetMailApps()
{
    QStringList apps;
    for (const MailClient& client : kClients) {
        if (!GetAppPath(client.executable).empty())
            apps << QString::fromLatin1(client.display) + QLatin1Char('|') + QString::fromLatin1(client.id);
    }
    return apps;
}

bool StartMailClient(const QString& appId, const QString& file)
{
    for (const MailClient& client : kClients) {
        if (appId != QLatin1String(client.id))
            continue;
        // Resolved anew on each start, because the client may have been removed since it was
        // listed.
        const QString program = QString::fromStdU16String(GetAppPath(client.executable));
        if (program.isEmpty())
            return false;
        QStringList arguments;
        if (appId == QLatin1String("com.microsoft.outlook"))
            arguments << QStringLiteral("/eml");
        arguments << file;
        return QProcess::startDetached(program, arguments);
    }
    return false;
}

}  // namespace VMRAppCommon
