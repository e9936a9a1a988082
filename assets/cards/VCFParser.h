// The vCard reader: VCARD is its only component.
#pragma once

#include <string>

#include "assets/cards/ContentParser.h"

namespace DraveneMIMEEngineCommon {

struct VCardComponents {
    static constexpr int VCard = 0;
    // The component kind a BEGIN or END value names; -1 for one that opens nothing.
    static int Kind(const std::string& name) { return ContentLineEqualsIgnoringCase(name, "VCARD") ? VCard : -1; }
};

using VCFParser = ContentParser<VCardComponents>;

}  // namespace DraveneMIMEEngineCommon
