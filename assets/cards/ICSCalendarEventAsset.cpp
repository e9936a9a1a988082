#include "assets/cards/ICSCalendarEventAsset.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "assets/NotImplemented.h"
#include "assets/cards/CardFileText.h"
#include "assets/cards/CardTextEncoding.h"
#include "assets/mime/MessageTextHelpers.h"
#include "core/files/SafeFileNames.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "core/types/OperationResultCode.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

namespace {

ICSToPSTAppointmentConversion& AppointmentConversion()
{
    static ICSToPSTAppointmentConversion conversion;
    return conversion;
}

}  // namespace

void SetICSToPSTAppointmentConversion(ICSToPSTAppointmentConversion conversion)
{
    AppointmentConversion() = std::move(conversion);
}

int ConvertICSToPSTAppointment(std::istream& text, pstsdk::message& target, PSTContextPtr file, LoggerPtr logger)
{
    const auto& conversion = AppointmentConversion();
    return conversion ? conversion(text, target, std::move(file), std::move(logger)) : DraveneCommon::OperationFailed;
}

namespace {
bool LineIs(const std::vector<uint8_t>& line, const char* text)
{
    return ContentLineEqualsIgnoringCase(std::string(line.begin(), line.end()), text);
}

// The line's property name is `name`, ignoring case and the white space around it, read as
// SplitICSEvents reads it (a line without a colon is all name; a line that begins with a blank or
// tab continues the line before), so both agree on the nesting.
bool ContentLineNameIs(const std::string& line, const char* name)
{
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
        return false;
    size_t end = std::min(line.find(':'), line.find(';'));
    if (end == std::string::npos)
        end = line.size();
    size_t begin = 0;
    while (begin < end && std::isspace(static_cast<unsigned char>(line[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(line[end - 1])))
        --end;
    return ContentLineEqualsIgnoringCase(line.substr(begin, end - begin), name);
}
}  // namespace

void TrimToFirstEvent(ICSCalendarEventAsset& asset)
{
    asset.Text.clear();
    asset.Text.seekg(0);
    std::vector<uint8_t> line;
    if (!ReadLineCRLF(asset.Text, line) || !LineIs(line, "BEGIN:VCALENDAR")) {
        asset.Text.clear();
        asset.Text.seekg(0);
        return;
    }
    // Nesting is counted, not recursed into; lines directly inside the calendar are its own
    // properties (and their folded continuations), which the writing folder sets itself.
    std::string trimmed;
    size_t depth = 0;
    while (ReadLineCRLF(asset.Text, line)) {
        const std::string text(line.begin(), line.end());
        const bool begin = ContentLineNameIs(text, "BEGIN");
        const bool end = ContentLineNameIs(text, "END");
        if (depth == 0 && end)
            break;
        if (depth == 0 && !begin)
            continue;
        if (begin)
            ++depth;
        else if (end)
            --depth;
        trimmed += text;
        trimmed += "\r\n";
    }
    asset.Text.str(trimmed);
    asset.Text.clear();
}

ICSCalendarEventAsset::ICSCalendarEventAsset(const std::u16string& path)
{
    std::string bytes;
    if (ReadCardFile(path, bytes)) {
        Size = bytes.size();
        // A byte-order mark would hide the first line from the trimming.
        Text.str(DecodeCardText(bytes));
        TrimToFirstEvent(*this);
    } else {
        readResult_ = DraveneCommon::OperationFailed;
    }
}

ICSCalendarEventAsset::ICSCalendarEventAsset(std::shared_ptr<std::vector<uint8_t>> bytes, std::u16string sourceFile)
    : sourceFile_(std::move(sourceFile))
{
    if (!bytes)
        bytes = std::make_shared<std::vector<uint8_t>>();
    Size = bytes->size();
    Text.str(std::string(bytes->begin(), bytes->end()));
    TrimToFirstEvent(*this);
    std::shared_ptr<DVDataStreamIn> memory = std::make_shared<DVByteVectorData>(bytes);
    View.Parse(LockDataStream(std::move(memory)));
    displayName = u"Calendar Event: " + View.Summary;
    if (!View.OrganizerName.empty() || !View.OrganizerAddress.empty())
        displayName += u"\r\nOrganized By:" + (View.OrganizerName.empty() ? View.OrganizerAddress : View.OrganizerName);
    if (View.StartTime > 0)
        displayName += u"\r\nStart:" + Utilities::FormatDisplayDateTime(View.StartTime, nullptr, true);
    fileNameStem = u"Calendar Event - " + Utilities::MakeSafeFileName(View.Summary, 0);
}

std::u16string ICSCalendarEventAsset::ReportSubject() const
{
    if (!View.Summary.empty() || View.Uid.empty())
        return {};
    return u"Calendar Event: UID " + DraveneStringUtilities::UTF8ToWide(View.Uid);
}

int ICSCalendarEventAsset::ConvertToICS(std::ostream& output, int, bool, CancelPtr, LoggerPtr)
{
    Text.clear();
    Text.seekg(0);
    const std::string text = Text.str();
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
    return output.good() ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
}

int ICSCalendarEventAsset::ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr context, CancelPtr,
                                                   LoggerPtr logger)
{
    Text.clear();
    Text.seekg(0);
    return ConvertICSToPSTAppointment(Text, target, std::move(context), std::move(logger));
}

int ICSCalendarEventAsset::ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr)
{
    ThrowNotImplemented("ICSCalendarEventAsset::ConvertToMAPIMessage");
}

int ICSCalendarEventAsset::ConvertToXML(std::ostream&, CancelPtr, LoggerPtr)
{
    return DraveneCommon::OperationFailed;
}

}  // namespace DraveneMIMEEngineCommon
