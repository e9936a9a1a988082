// Contact, event, task, note and folder records of either layout (the harness writes the header;
// the second input byte picks the kind): every accessor.
#include <cstdint>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "fuzz/OLKFuzzing.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKCalendar.h"
#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKRecordFactory.h"

using namespace olkintp;

namespace {

// V is the record layout, 1 for .olk15 and 0 for .olk14. The casts find the record's kind, and a
// record of the other layout would match none of them, so V has to agree with the header written.
// Returned values are dropped: the point is that reading damaged fields ends normally.
template <int V>
void ReadOLKFuzzRecord(const std::shared_ptr<OLKAsset>& record, const OLKStore& store)
{
    // The factory may give no record for a file it cannot use.
    if (!record)
        return;
    int32_t parent = 0;
    record->GetParentId(parent);
    record->GetCategoryIds();
    std::u16string wide;
    std::string narrow;
    int64_t time = 0;
    uint32_t u32 = 0;
    if (auto contact = std::dynamic_pointer_cast<OLKContact<V>>(record)) {
        for (uint32_t tag : {0x01u, 0x02u, 0x6Au, 0x3Fu, 0x40u, 0x3Eu, 0x15u, 0x14u, 0x1Bu, 0x04u, 0x4Bu, 0x4Cu, 0x49u,
                             0x4Au, 0xC8u, 0xD5u, 0xE5u, 0xE6u, 6u, 22u, 11u, 33u, 90u})
            contact->GetStringProperty(tag, wide);
        contact->GetAddressCity(6, wide);
        contact->GetAddressCountry(22, wide);
        contact->GetChildren();
        contact->GetCustomFields();
        for (uint32_t kind : {0u, 1u, 2u})
            contact->GetEmailAddresses(kind);
        contact->GetIMAddresses();
        contact->GetGroupMembers();
        contact->IsContactGroup();
        // The only accessor here that needs the store, which is why the function takes one.
        contact->GetPhoto(store);
    }
    if (auto event = std::dynamic_pointer_cast<OLKCalenderEvent<V>>(record)) {
        event->GetSubject(wide);
        event->GetDescription(wide);
        event->GetLocation(wide);
        event->GetUID(narrow);
        event->GetStartTime(time);
        event->GetEndTime(time);
        event->GetDisplayStartTime(time);
        event->GetCreationTime(time);
        event->GetLastModifiedTime(time);
        event->GetReminderMinutes(u32);
        event->GetBusyStatus(u32);
        event->IsRecurring();
        event->IsAllDayEvent();
        event->IsResponseRequested();
        // The attendees come from a list inside the record, so their number and fields depend on
        // the input as well.
        for (const auto& attendee : event->GetAttendees()) {
            OLKAttendeeGetAddress<V>(*attendee);
            OLKAttendeeGetName<V>(*attendee);
            OLKAttendeeGetType<V>(*attendee);
        }
        event->GetRecurrence();
        event->GetTimeZoneName(narrow);
    }
    if (auto task = std::dynamic_pointer_cast<OLKTask<V>>(record)) {
        task->GetSubject(wide);
        task->GetStartTime(time);
    }
    if (auto note = std::dynamic_pointer_cast<OLKNote<V>>(record)) {
        note->GetSubject(wide);
        note->GetStartTime(time);
    }
    if (auto folder = std::dynamic_pointer_cast<OLKFolder<V>>(record)) {
        uint16_t special = 0;
        folder->GetSpecialFolderType(special);
        folder->GetAccountId(u32);
        folder->GetFolderClass(u32);
        CheckFolderClass(folder);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first two bytes choose layout and kind; an input of exactly two bytes gives a file with
    // a header only.
    if (size < 2)
        return 0;
    DraveneCommon::LogLevel.store(600);
    // Both arrays are indexed by kind, so their order must stay the same, and the modulo below
    // must match their length.
    static const char* const kKinds[] = {"contact", "event", "task", "note", "folder"};
    static const char* const kSignatures[] = {"CTRC", "CLRC", "TSRC", "NTRC", "FLRC"};
    // The low bit of the first byte is the layout. Bytes 3 and 7 give layout 1 and kind 2, a task,
    // written with the suffix ".olk15task".
    const int v = data[0] & 1;
    const int kind = data[1] % 5;
    std::vector<uint8_t> file(v == 1 ? 40 : 20, 0);
    // Layout 1 holds the signature reversed at offset 32, layout 0 holds it forwards at offset 0.
    // For a task that is "CRST" in bytes 32 to 35, or "TSRC" in bytes 0 to 3. The rest of the
    // header stays zero.
    for (int i = 0; i < 4; ++i)
        file[v == 1 ? 32 + i : i] = static_cast<uint8_t>(kSignatures[kind][v == 1 ? 3 - i : i]);
    file.insert(file.end(), data + 2, data + size);
    const std::string path =
        WriteOLKFuzzFile(file.data(), file.size(), std::string(v == 1 ? ".olk15" : ".olk14") + kKinds[kind]);
    if (path.empty())
        return 0;
    // The root is meant not to exist, so lookups through the store, such as the one for a photo,
    // have no real profile to read.
    const OLKStore store(u"\\tmp\\velmoor-fuzz-olk-no-such-root", 0);
    auto record = CreateOLKRecord(DVPlatform::FromHostPath(path));
    // The layout is known only at run time while the reader is a template, hence the two
    // instantiations.
    if (v == 1)
        ReadOLKFuzzRecord<1>(record, store);
    else
        ReadOLKFuzzRecord<0>(record, store);
    ::unlink(path.c_str());
    return 0;
}
