// Printable address lists for the From and To lines of previews and printouts.
#pragma once

#include <string>

#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

// "Name <address>", a bare address, or a group as GMime writes it, joined with ", ". Entries
// with nothing to show are skipped with a diagnostic line. "" for an empty or null list.
std::string FormatContactPart(InternetAddressList* list);

}  // namespace DraveneMIMEEngineCommon
