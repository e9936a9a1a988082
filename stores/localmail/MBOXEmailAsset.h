// One message cut out of an mbox file: its own copy of the bytes (lines ended by LF, the "From "
// separator left out, quoted From lines as they stood), parsed in place, and the separator line
// that goes back in front of it when it is written to an mbox file again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"

namespace DraveneMIMEEngineCommon {

class MBOXEmailAsset : public EMLEmailAsset {
public:
    explicit MBOXEmailAsset(std::vector<uint8_t> bytes);

    // The stored bytes with one ">" taken off each quoted From line, lines ended by CR LF.
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    // The stored separator line, the synthesized Received line when due, the bytes unchanged.
    int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

    // "From - " and the message date (the time the item was made when the message has none),
    // written when asked for: a backup pass never needs it.
    std::string GetFromLine() const;

private:
    int64_t fromDate_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
