// The header rows of a previewed mail: From, Sender, To, CC and BCC as printable address lists.
#pragma once

#include <string>

#include "assets/mime/GMimeForward.h"

class ItemObjectList;

namespace VMRAppCommon {

// "Name <address>", a bare address, or a group as GMime writes it, joined with ", ". Entries with
// nothing to show are skipped with a diagnostic line.
std::string FormatAddressList(InternetAddressList* list);

// One row (type = the header's label, desc = its text) per header with text, in the order From,
// Sender, To, CC, BCC; Sender only when From is empty or differs from it beyond letter case.
void AddRecipientRows(GMimeMessage* message, ItemObjectList* rows);

}  // namespace VMRAppCommon
