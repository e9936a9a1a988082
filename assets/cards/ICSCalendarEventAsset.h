// A calendar event item over iCalendar text, from a file of a calendar folder or from archived
// bytes. Its text keeps the calendar's components without the calendar around them; the folders
// that write it put their own calendar lines around it. SplitICSEvents gives a file of many
// events one text each first.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "assets/ItemReport.h"
#include "assets/cards/ICSToCalendarEventViewConverter.h"

namespace DraveneMIMEEngineCommon {

// The conversion of an iCalendar event into a PST appointment lives with the converters above
// this library; they fill it in at start-up. Unset, it answers 2 (failed) and writes nothing.
// What the appointment leaves out of the event is named in `logger`, the log of the run.
using ICSToPSTAppointmentConversion =
    std::function<int(std::istream& text, pstsdk::message& target, PSTContextPtr file, LoggerPtr logger)>;
void SetICSToPSTAppointmentConversion(ICSToPSTAppointmentConversion conversion);
int ConvertICSToPSTAppointment(std::istream& text, pstsdk::message& target, PSTContextPtr file,
                               LoggerPtr logger = nullptr);

class ICSCalendarEventAsset : public CalendarAssetBase, public IItemSourceFile {
public:
    // Reads the file read-only; a file that cannot be read gives an empty item whose
    // GetReadResult is 2.
    explicit ICSCalendarEventAsset(const std::u16string& path);
    // `sourceFile`: the calendar file the event's text was taken from, which reports name.
    explicit ICSCalendarEventAsset(std::shared_ptr<std::vector<uint8_t>> bytes, std::u16string sourceFile = {});

    std::u16string SourceFile() const override { return sourceFile_; }
    // "Calendar Event: UID " and the UID for an event without a summary.
    std::u16string ReportSubject() const override;

    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                LoggerPtr logger) override;
    int ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;
    uint64_t GetSize() override { return Size; }
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;

    int GetReadResult() const { return readResult_; }

    std::stringstream Text;
    uint64_t Size = 0;
    ICSToCalendarEventViewConverter View;

private:
    int readResult_ = 0;
    std::u16string sourceFile_;
};

// Of a text that starts with BEGIN:VCALENDAR, keeps every component inside the calendar (events
// with their exceptions and alarms, time zones ...) and drops the BEGIN/END:VCALENDAR lines and
// the calendar's own properties (VERSION, PRODID, METHOD ...), each line ended by CR LF; nothing
// after the calendar's END line is kept. Any other text stays as it is.
void TrimToFirstEvent(ICSCalendarEventAsset& asset);

}  // namespace DraveneMIMEEngineCommon
