#include "stores/localmail/MBOXEmailAsset.h"

#include <ctime>
#include <ostream>

#include "assets/mime/MboxBody.h"
#include "assets/mime/MessageDates.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"

namespace DraveneMIMEEngineCommon {

MBOXEmailAsset::MBOXEmailAsset(std::vector<uint8_t> bytes)
    : EMLEmailAsset(std::make_shared<std::vector<uint8_t>>(std::move(bytes)), 0)
{
    int64_t date = GetMessageDate(GetMessage().get());
    // Bytes GMime made nothing of still get a summary, built from empty values.
    if (!GetMessage())
        displayName = u"From : \r\nDate : " +
                      DraveneStringUtilities::UTF8ToWide(Utilities::FormatRFC2822Date(date, nullptr)) +
                      u"\r\nSubject : ";
    if (date == 0)
        date = static_cast<int64_t>(std::time(nullptr));
    fromDate_ = date;
}

std::string MBOXEmailAsset::GetFromLine() const
{
    char text[256];
    Utilities::FormatMboxFromDate(fromDate_, text, sizeof text, nullptr);
    return std::string("From - ") + text;
}

int MBOXEmailAsset::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr, LoggerPtr)
{
    if (!target)
        return 2;
    const auto& bytes = *GetContent();
    WriteMBOXEntryAsEML(bytes.data(), bytes.size(), target);
    return 0;
}

int MBOXEmailAsset::ConvertToMBOX(std::ostream& output, CancelPtr, LoggerPtr)
{
    output << GetFromLine() << "\n";
    WriteSynthesizedReceivedHeader(GetMessage().get(), output);
    const auto& bytes = *GetContent();
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    output << "\n";
    output.flush();
    return output.fail() ? 2 : 0;
}

}  // namespace DraveneMIMEEngineCommon
