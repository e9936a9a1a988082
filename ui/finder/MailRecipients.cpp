/*
 * Formats a message's address headers and appends them as rows to a list, leaving out empty ones.
 */
#include "ui/finder/MailRecipients.h"

#include <gmime/gmime.h>

#include <QString>

#include "assets/mime/AddressList.h"
#include "ui/finder/DVUIProperty.h"
#include "ui/framework/ItemObjectList.h"

namespace VMRAppCommon {

namespace {

// Both texts are decoded from UTF-8 first, so accented letters match as well: "É" equals "é".
// Comparison goes unit by unit, so texts whose lengths differ, such as "ß" and "SS", are unequal.
bool EqualIgnoringCase(const std::string& first, const std::string& second)
{
    const QString a = QString::fromUtf8(first);
    const QString b = QString::fromUtf8(second);
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].toUpper() != b[i].toUpper())
            return false;
    }
    return true;
}

}  // namespace

std::string FormatAddressList(InternetAddressList* list)
{
    // GMime gives a bare address an empty name, as it does a quoted empty one: both show as the
    // address alone.
    return DraveneMIMEEngineCommon::FormatContactPart(list);
}

void AddRecipientRows(GMimeMessage* message, ItemObjectList* rows)
{
    const std::string from = FormatAddressList(g_mime_message_get_from(message));
    const std::string sender = FormatAddressList(g_mime_message_get_sender(message));
    // New rows get the list's parent as their own, not the list.
    auto add = [rows](const char* type, const std::string& text) {
        if (!text.empty())
            rows->AddObject(static_cast<QObject*>(new DVUIProperty(rows->parent(), type, text)));
    };
    add("From", from);
    // From "ANN LEE" with Sender "Ann Lee" gives a single From row.
    if (from.empty() || !EqualIgnoringCase(from, sender))
        add("Sender", sender);
    add("To", FormatAddressList(g_mime_message_get_to(message)));
    add("CC", FormatAddressList(g_mime_message_get_cc(message)));
    add("BCC", FormatAddressList(g_mime_message_get_bcc(message)));
}

}  // namespace VMRAppCommon
