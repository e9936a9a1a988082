#include "stores/localmail/MBOXEmailAsset.h"

#include <ctime>
#include <ostream>

#include "assets/mime/MboxBody.h"
#include "assets/mime/MessageDates.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"

namespace DraveneMIMEEngineCommon {

namespace {

// The message as its sender wrote it: the one form every use reads (a PST or EML conversion, the
// backup, an upload, a search), so that none of them keeps the file's From quoting as text.
std::shared_ptr<std::vector<uint8_t>> Unquoted(std::vector<uint8_t> bytes)
{
    UnquoteMBOXEntry(bytes);
    return std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

}  // namespace

MBOXEmailAsset::MBOXEmailAsset(std::vector<uint8_t> bytes, int64_t separatorDate)
    : EMLEmailAsset(Unquoted(std::move(bytes)), 0, DeferParse{}), madeAt_(static_cast<int64_t>(std::time(nullptr))),
      separatorDate_(separatorDate)
{
}

int64_t MBOXEmailAsset::ItemDate()
{
    const int64_t date = EMLEmailAsset::ItemDate();
    return date != 0 ? date : separatorDate_;
}

std::u16string MBOXEmailAsset::GetDisplayName()
{
    if (unparsedSummaryPending_) {
        unparsedSummaryPending_ = false;
        if (!GetMessage()) {
            const std::string dateText = Utilities::FormatRFC2822Date(separatorDate_, nullptr);
            displayName = u"From : \r\nDate : " + DraveneStringUtilities::UTF8ToWide(dateText) + u"\r\nSubject : ";
        }
    }
    return EMLEmailAsset::GetDisplayName();
}

std::string MBOXEmailAsset::GetFromLine() const
{
    int64_t date = GetMessageDate(GetMessage().get());
    if (date == 0)
        date = separatorDate_;
    if (date == 0)
        date = madeAt_;
    char text[256];
    Utilities::FormatMboxFromDate(date, text, sizeof text, nullptr);
    return std::string("From - ") + text;
}

int MBOXEmailAsset::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr, LoggerPtr)
{
    if (!target)
        return 2;
    const auto& bytes = *GetContent();
    WriteLinesAsEML(bytes.data(), bytes.size(), target);
    return 0;
}

int MBOXEmailAsset::ConvertToMBOX(std::ostream& output, CancelPtr, LoggerPtr)
{
    output << GetFromLine() << "\n";
    WriteSynthesizedReceivedHeader(GetMessage().get(), output);
    const auto& bytes = *GetContent();
    // Quoted again as the file held it.
    DraveneStringUtilities::EscapeFromLineState state;
    DraveneStringUtilities::EscapeFromLines(bytes.data(), bytes.size(), true, state, output);
    output << "\n";
    output.flush();
    return output.fail() ? 2 : 0;
}

}  // namespace DraveneMIMEEngineCommon
