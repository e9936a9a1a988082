// One message cut out of an mbox file: its own copy of the bytes (lines ended by LF, the "From "
// separator left out, one ">" taken off each quoted From line, so the message as its sender wrote
// it), and the separator line that goes back in front of it when it is written to an mbox file
// again. A backup pass only copies the bytes, so
// the message is parsed on the first use that needs its MIME tree (a summary field, the separator
// line, a conversion other than EML), never for its bytes, size or EML form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"

namespace DraveneMIMEEngineCommon {

class MBOXEmailAsset : public EMLEmailAsset {
public:
    // `separatorDate`: the date of the "From " line in front of the message, 0 when it gives none.
    explicit MBOXEmailAsset(std::vector<uint8_t> bytes, int64_t separatorDate = 0);

    // The parsed message's summary; bytes GMime made nothing of still get one, built from empty
    // values.
    std::u16string GetDisplayName() override;
    // The message, lines ended by CR LF.
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger) override;
    // The stored separator line, the synthesized Received line when due, the message with its
    // From lines quoted again (the bytes the file held).
    int ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

    // "From - " and the message date (the time the item was made when the message has none),
    // written when asked for: a backup pass never needs it.
    std::string GetFromLine() const;
    // The "From " line's date.
    int64_t GetArrivalDate() override { return separatorDate_; }

protected:
    // The message's date, or its "From " line's when the message gives none.
    int64_t ItemDate() override;

private:
    int64_t madeAt_ = 0;
    int64_t separatorDate_ = 0;
    bool unparsedSummaryPending_ = true;
};

}  // namespace DraveneMIMEEngineCommon
