// Contact, calendar-event, task and note assets, and the factory that picks an asset by signature.
#include <sstream>
#include <stdexcept>

#include "core/files/SafeFileNames.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"

namespace DraveneMIMEEngineCommon {

namespace olkitems {

// An absent time gives empty text rather than a formatted zero date.
std::u16string DateText(bool has, int64_t time)
{
    return has ? DraveneStringUtilities::UTF8ToWide(Utilities::FormatRFC2822Date(time, nullptr)) : std::u16string();
}

// Shared by the event, task and note constructors. Events pass true to use the display start time;
// tasks and notes pass false to use the plain start time. Subject and date come back empty when
// the record lacks them, so callers can join them into text unchecked.
template <class Record>
void SubjectAndDate(const Record& record, bool startFromDisplay, std::u16string& subject, std::u16string& date)
{
    if (!record.GetSubject(subject))
        subject.clear();
    int64_t time = 0;
    bool has = false;
    // Compiles the call only for record types that have the method. For a type without it, passing
    // true leaves the date empty.
    if constexpr (requires { record.GetDisplayStartTime(time); }) {
        if (startFromDisplay)
            has = record.GetDisplayStartTime(time);
    }
    if (!startFromDisplay)
        has = record.GetStartTime(time);
    date = DateText(has, time);
}

// Being marked noreturn lets the int methods below end with this call and no return statement.
[[noreturn]] void NotImplemented(const char* text)
{
    throw std::runtime_error(text);
}

}  // namespace olkitems

// The contact must not be null. Name parts are joined by single spaces and an absent part is
// skipped along with its space, so a contact without a middle name reads "First Last". The 0
// stands for no date, as in the mail asset.
template <int V>
OLKContactAsset<V>::OLKContactAsset(std::shared_ptr<olkintp::OLKContact<V>> contact,
                                    std::shared_ptr<olkintp::OLKStore> reader)
    : contact_(std::move(contact)), reader_(std::move(reader))
{
    std::u16string fullName;
    for (auto get : {&olkintp::OLKContact<V>::GetFirstName, &olkintp::OLKContact<V>::GetMiddleName,
                     &olkintp::OLKContact<V>::GetLastName}) {
        std::u16string part;
        if (((*contact_).*get)(part)) {
            if (!fullName.empty())
                fullName += u" ";
            fullName += part;
        }
    }
    displayName = u"\r\nContact\r\nName : " + fullName;
    fileNameStem = Utilities::MakeSafeFileName(fullName, 0);
}

// Returns 2 when no converter is installed or the asset has no reader; otherwise the converter's
// own result is passed on.
template <int V>
int OLKContactAsset<V>::ConvertToVCF(std::ostream& output, int option, CancelPtr, LoggerPtr)
{
    const auto& convert = GetOLKConverterSeams().contactToVCF;
    if (!convert || !reader_)
        return 2;
    // The caller's stream sees nothing unless the whole card was written.
    std::stringstream text;
    const int result = convert(text, option, contact_, *reader_);
    // A converter that returns 0 must have written something, because inserting an empty buffer
    // sets failbit on the output stream.
    if (result == 0)
        output << text.rdbuf();
    return result;
}

// The condition groups as (convert && reader_), so both are needed before the converter runs.
// There is no buffering here: the converter works directly on the target.
template <int V>
int OLKContactAsset<V>::ConvertToPSTContact(pstsdk::message& target, PSTContextPtr context, CancelPtr, LoggerPtr)
{
    const auto& convert = GetOLKConverterSeams().contactToPST;
    return convert && reader_ ? convert(target, std::move(context), contact_, *reader_) : 2;
}

// The event must not be null. The start date shown is the display start time, and it stays blank
// if the record has none.
template <int V>
OLKCalendarAsset<V>::OLKCalendarAsset(std::shared_ptr<olkintp::OLKCalenderEvent<V>> event,
                                      std::shared_ptr<olkintp::OLKStore> reader)
    : event_(std::move(event)), reader_(std::move(reader))
{
    std::u16string subject;
    std::u16string date;
    olkitems::SubjectAndDate(*event_, true, subject, date);
    displayName = u"Calendar Event\r\nSubject : " + subject + u"\r\nStart Date : " + date;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

// The bool argument is ignored; only option reaches the converter.
template <int V>
int OLKCalendarAsset<V>::ConvertToICS(std::ostream& output, int option, bool, CancelPtr, LoggerPtr)
{
    const auto& convert = GetOLKConverterSeams().eventToICS;
    if (!convert || !reader_)
        return 2;
    // As for contacts: the caller's stream sees nothing unless the whole event was written.
    std::stringstream text;
    const int result = convert(text, option, event_, *reader_);
    if (result == 0)
        output << text.rdbuf();
    return result;
}

// Same contract as the contact export to PST: 2 without a converter or reader, else the
// converter's result, with the target written directly.
template <int V>
int OLKCalendarAsset<V>::ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr context, CancelPtr, LoggerPtr)
{
    const auto& convert = GetOLKConverterSeams().eventToPST;
    return convert && reader_ ? convert(target, std::move(context), event_, *reader_) : 2;
}

// Unlike the event asset, this one shows the plain start time. The task must not be null.
template <int V>
OLKTaskAsset<V>::OLKTaskAsset(std::shared_ptr<olkintp::OLKTask<V>> task, std::shared_ptr<olkintp::OLKStore> reader)
    : task_(std::move(task)), reader_(std::move(reader))
{
    std::u16string subject;
    std::u16string date;
    olkitems::SubjectAndDate(*task_, false, subject, date);
    displayName = u"Task\r\nSubject : " + subject + u"\r\nStart Date : " + date;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

// All four task exports throw std::runtime_error instead of returning a code, so a caller that
// checks only for nonzero results must also be ready to catch.
template <int V>
int OLKTaskAsset<V>::ConvertToICS(std::ostream&, int, bool, CancelPtr, LoggerPtr)
{
    olkitems::NotImplemented("OLKTaskAsset::ConvertToICS : Not implemented.");
}

template <int V>
int OLKTaskAsset<V>::ConvertToPSTTask(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr)
{
    olkitems::NotImplemented("OLKTaskAsset::ConvertToPSTTask : Not implemented.");
}

template <int V>
int OLKTaskAsset<V>::ConvertToMAPITask(IMessage*, IMAPISession*, CancelPtr, LoggerPtr)
{
    olkitems::NotImplemented("OLKTaskAsset::ConvertToMAPITask : Not implemented.");
}

template <int V>
int OLKTaskAsset<V>::ConvertToXML(std::ostream&, CancelPtr, LoggerPtr)
{
    olkitems::NotImplemented("OLKTaskAsset::ConvertToXML : Not implemented.");
}

// Built like the task asset, including the "Start Date" label, which is filled from the note's
// start time.
template <int V>
OLKNoteAsset<V>::OLKNoteAsset(std::shared_ptr<olkintp::OLKNote<V>> note, std::shared_ptr<olkintp::OLKStore> reader)
    : note_(std::move(note)), reader_(std::move(reader))
{
    std::u16string subject;
    std::u16string date;
    olkitems::SubjectAndDate(*note_, false, subject, date);
    displayName = u"Note\r\nSubject : " + subject + u"\r\nStart Date : " + date;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

// As with tasks, every note export throws rather than returning 2.
template <int V>
int OLKNoteAsset<V>::ConvertToPlainText(std::ostream&, CancelPtr, LoggerPtr)
{
    olkitems::NotImplemented("OLKNoteAsset::ConvertToPlainText : Not implemented.");
}

template <int V>
int OLKNoteAsset<V>::ConvertToPSTNote(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr)
{
    olkitems::NotImplemented("OLKNoteAsset::ConvertToPSTNote : Not implemented.");
}

template <int V>
int OLKNoteAsset<V>::ConvertToMAPINote(IMessage*, IMAPISession*, CancelPtr, LoggerPtr)
{
    olkitems::NotImplemented("OLKNoteAsset::ConvertToMAPINote : Not implemented.");
}

template <int V>
int OLKNoteAsset<V>::ConvertToXML(std::ostream&, CancelPtr, LoggerPtr)
{
    olkitems::NotImplemented("OLKNoteAsset::ConvertToXML : Not implemented.");
}

// The signature picks the asset type, and the cast then checks that the record really has layout
// V. A record of the other layout fails the cast and gives null without a log line. The key is
// written only on success, so after a null result the caller's value is unchanged.
template <int V>
std::shared_ptr<IAsset> CreateOLKAsset(const std::shared_ptr<olkintp::OLKAsset>& record,
                                       const std::shared_ptr<olkintp::OLKStore>& reader, std::string& key)
{
    if (!record)
        return nullptr;
    const uint32_t signature = record->GetSignature();
    std::shared_ptr<IAsset> asset;
    std::string assetKey;
    // A generic lambda, because each case passes a different concrete type. The key is fetched
    // through that type before the pointer is stored as a plain IAsset.
    auto build = [&](auto made) {
        if (made) {
            assetKey = made->GetOLKAssetKey();
            asset = made;
        }
    };
    switch (signature) {
    case olkintp::OLKSignatureMessage:
        if (auto r = std::dynamic_pointer_cast<olkintp::OLKMessage<V>>(record))
            build(std::make_shared<OLKEmailAsset<V>>(r, reader));
        break;
    // A bare source needs no reader, and its asset key is empty, so success here sets the caller's
    // key to an empty string.
    case olkintp::OLKSignatureMessageSource:
        if (auto r = std::dynamic_pointer_cast<olkintp::OLKMessageSource<V>>(record))
            build(std::make_shared<OLKEmailAsset<V>>(r));
        break;
    case olkintp::OLKSignatureContact:
        if (auto r = std::dynamic_pointer_cast<olkintp::OLKContact<V>>(record))
            build(std::make_shared<OLKContactAsset<V>>(r, reader));
        break;
    case olkintp::OLKSignatureEvent:
        if (auto r = std::dynamic_pointer_cast<olkintp::OLKCalenderEvent<V>>(record))
            build(std::make_shared<OLKCalendarAsset<V>>(r, reader));
        break;
    case olkintp::OLKSignatureTask:
        if (auto r = std::dynamic_pointer_cast<olkintp::OLKTask<V>>(record))
            build(std::make_shared<OLKTaskAsset<V>>(r, reader));
        break;
    case olkintp::OLKSignatureNote:
        if (auto r = std::dynamic_pointer_cast<olkintp::OLKNote<V>>(record))
            build(std::make_shared<OLKNoteAsset<V>>(r, reader));
        break;
    default: {
        LogUnexpectedOLKSignature(signature);
        return nullptr;
    }
    }
    if (asset)
        key = assetKey;
    return asset;
}

void LogUnexpectedOLKSignature(uint32_t signature)
{
    // Least significant byte first: the folder signature 0x464C5243 shows as CRLF.
    char code[5] = {static_cast<char>(signature & 0xFF), static_cast<char>((signature >> 8) & 0xFF),
                    static_cast<char>((signature >> 16) & 0xFF), static_cast<char>((signature >> 24) & 0xFF), 0};
    // Unprintable bytes become '?', which also stops a zero byte from ending the text early:
    // 0x00414243 is logged as "CBA?". Where char is signed, bytes from 0x80 up are negative and
    // are caught by the first test.
    for (int i = 0; i < 4; ++i)
        if (code[i] < 0x20 || code[i] > 0x7E)
            code[i] = '?';
    DV_LOG(DraveneCommon::LogError, "%s ERROR: Unexpected asset signature (%4s) being processed.\n", code);
}

// Tries V=0 first and V=1 if that gives nothing. This works without asking for the layout because
// a failed first attempt leaves the key untouched. An unknown signature reaches the default case
// in both attempts and is logged by each.
std::shared_ptr<IAsset> CreateOLKAssetAnyLayout(const std::shared_ptr<olkintp::OLKAsset>& record,
                                                const std::shared_ptr<olkintp::OLKStore>& reader, std::string& key)
{
    if (auto asset = CreateOLKAsset<0>(record, reader, key))
        return asset;
    return CreateOLKAsset<1>(record, reader, key);
}

// The templates are defined only in this unit, so both layouts are instantiated here for callers
// elsewhere. A new item asset class needs its own pair of lines below.
template std::shared_ptr<IAsset> CreateOLKAsset<0>(const std::shared_ptr<olkintp::OLKAsset>&,
                                                   const std::shared_ptr<olkintp::OLKStore>&, std::string&);
template std::shared_ptr<IAsset> CreateOLKAsset<1>(const std::shared_ptr<olkintp::OLKAsset>&,
                                                   const std::shared_ptr<olkintp::OLKStore>&, std::string&);
template class OLKContactAsset<0>;
template class OLKContactAsset<1>;
template class OLKCalendarAsset<0>;
template class OLKCalendarAsset<1>;
template class OLKTaskAsset<0>;
template class OLKTaskAsset<1>;
template class OLKNoteAsset<0>;
template class OLKNoteAsset<1>;

}  // namespace DraveneMIMEEngineCommon
