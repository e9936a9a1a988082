// The converters that turn Outlook for Mac records into vCard, iCalendar and PST items. They belong
// to the contact, calendar and PST converter libraries, which sit beside this one; until those
// stand, every entry answers 2 (failed). Tests and the converters install their own entries.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "assets/Asset.h"
#include "assets/mime/GMimeForward.h"
#include "sources/olk/OLKAsset.h"

namespace olkintp {
class OLKStore;
}

namespace DraveneMIMEEngineCommon {

struct OLKConverterSeams {
    // The parsed message into the PST message (default: the GMime-to-PST converter).
    std::function<int(GMimeMessage*, pstsdk::message&, PSTContextPtr)> messageToPST;
    // The read flag and the "Keywords" of a converted message.
    std::function<int(pstsdk::message&, PSTContextPtr, bool read, const std::vector<std::u16string>& keywords)>
        messageProperties;
    std::function<int(std::ostream&, int option, const std::shared_ptr<olkintp::OLKAsset>&, const olkintp::OLKStore&)>
        contactToVCF;
    std::function<int(pstsdk::message&, PSTContextPtr, const std::shared_ptr<olkintp::OLKAsset>&,
                      const olkintp::OLKStore&)>
        contactToPST;
    std::function<int(std::ostream&, int option, const std::shared_ptr<olkintp::OLKAsset>&, const olkintp::OLKStore&)>
        eventToICS;
    std::function<int(pstsdk::message&, PSTContextPtr, const std::shared_ptr<olkintp::OLKAsset>&,
                      const olkintp::OLKStore&)>
        eventToPST;
};

// The process-wide entries; each empty entry counts as answering 2.
OLKConverterSeams& GetOLKConverterSeams();
// Puts back the entries this library starts with, and leaves no message writer registered.
void ResetOLKConverterSeams();

}  // namespace DraveneMIMEEngineCommon
