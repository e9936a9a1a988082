#include "assets/mime/AddressList.h"

#include <gmime/gmime.h>

#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::string Piece(InternetAddress* address)
{
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
        const char* name = internet_address_get_name(address);
        const char* mailbox = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        const bool hasName = name != nullptr && *name != '\0';
        const bool hasMailbox = mailbox != nullptr && *mailbox != '\0';
        if (hasName)
            return hasMailbox ? std::string(name) + " <" + mailbox + ">" : std::string(name);
        if (hasMailbox)
            return mailbox;
        DV_LOG(DraveneCommon::LogDiagnostic, "%s A contact without name or email, skipped.\n");
        return {};
    }
    char* text = internet_address_to_string(address, nullptr, FALSE);
    std::string piece = text != nullptr ? text : "";
    g_free(text);
    if (piece.empty())
        DV_LOG(DraveneCommon::LogDiagnostic, "%s A contact without information, skipped.\n");
    return piece;
}

}  // namespace

std::string FormatContactPart(InternetAddressList* list)
{
    if (list == nullptr)
        return {};
    std::string text;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        const std::string piece = Piece(internet_address_list_get_address(list, i));
        if (!piece.empty())
            text += piece + ", ";
    }
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    return text;
}

}  // namespace DraveneMIMEEngineCommon
