// A PST made from the program's empty file with a calendar folder, for the appointment converter
// tests: appointments are written by the engine, saved, committed and read back; their events are
// checked with libical as a calendar program reads them.
#pragma once

#include <libical/ical.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "converters/ConvertersRegistration.h"
#include "converters/calendar/PSTAppointmentToICSConverter.h"
#include "core/text/StringConversions.h"
#include "core/time/VTimeZoneWriter.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/pst/PstTestFiles.h"

namespace VelmoorTest::calendar {

struct CalendarFile {
    TempDir dir;
    std::filesystem::path path = dir / "calendar.pst";
    std::shared_ptr<pstsdk::pst> file;

    CalendarFile()
    {
        DraveneMIMEEngineCommon::RegisterConverters();
        EXPECT_EQ(DraveneMIMEEngineCommon::CreatePSTFromTemplate(SystemPath(path)), 0);
        Open();
    }
    void Open() { file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false)); }
    std::shared_ptr<pstsdk::folder> Calendar()
    {
        auto top = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders");
        try {
            return top->open_sub_folder(u"Calendar");
        } catch (const std::exception&) {
            return top->create_sub_folder(u"Calendar", u"IPF.Appointment");
        }
    }
    // A new appointment filled by `fill` (which returns what the caller wants back, e.g. a
    // conversion's result), saved and committed; the message read back.
    std::shared_ptr<pstsdk::message> Make(const std::function<void(std::shared_ptr<pstsdk::message>)>& fill)
    {
        auto folder = Calendar();
        auto m = folder->create_message(u"IPM.Appointment");
        const auto id = m->get_id();
        fill(m);
        m->save();
        folder->save();
        file->get_db()->commit(true);
        file.reset();
        Open();
        for (auto it = Calendar()->message_begin(); it != Calendar()->message_end(); ++it)
            if ((*it)->get_id() == id)
                return *it;
        return nullptr;
    }
    std::string ToICS(pstsdk::message& m)
    {
        std::ostringstream out;
        EXPECT_EQ(DraveneMIMEEngineCommon::ConvertPSTAppointmentToICS(out, m, *file, true, 1252), 0);
        return out.str();
    }
    uint32_t Named(const pstsdk::guid& set, uint16_t number, uint16_t type)
    {
        const pstsdk::named_prop p(set, number);
        auto map = file->get_name_id_map();
        return map->exists(p) ? uint32_t(map->lookup(p)) << 16 | type : 0;
    }
};

// The events wrapped in a calendar with the VTIMEZONEs they use, as a whole-file writer does.
inline std::string WholeCalendar(const std::string& events)
{
    return Utilities::AddMissingVTimeZones("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmoor//Test//EN\r\n" +
                                           events + "END:VCALENDAR\r\n");
}

// What libical makes of a calendar: its VEVENTs and whether any property or component carries an
// X-LIC-ERROR (libical's mark for what it could not read).
struct LibicalReading {
    int events = 0;
    int errors = 0;
};

inline int CountErrors(icalcomponent* c)
{
    int errors = icalcomponent_count_properties(c, ICAL_XLICERROR_PROPERTY);
    for (icalcomponent* child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        errors += CountErrors(child);
    return errors;
}

inline LibicalReading ReadWithLibical(const std::string& calendar)
{
    LibicalReading r;
    icalcomponent* root = icalparser_parse_string(calendar.c_str());
    if (!root) {
        r.errors = 1;
        return r;
    }
    r.events = icalcomponent_count_components(root, ICAL_VEVENT_COMPONENT);
    r.errors = CountErrors(root);
    icalcomponent_free(root);
    return r;
}

// The unfolded lines of the text's VEVENTs, one list per event.
inline std::vector<std::vector<std::string>> EventLines(const std::string& text)
{
    std::string unfolded;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text.compare(k, 3, "\r\n ") == 0) {
            k += 2;
            continue;
        }
        unfolded += text[k];
    }
    std::vector<std::vector<std::string>> events;
    size_t at = 0;
    while (at < unfolded.size()) {
        size_t next = unfolded.find("\r\n", at);
        if (next == std::string::npos)
            next = unfolded.size();
        const std::string line = unfolded.substr(at, next - at);
        if (line == "BEGIN:VEVENT")
            events.emplace_back();
        else if (!events.empty() && line != "END:VEVENT")
            events.back().push_back(line);
        at = next + 2;
    }
    return events;
}

// The first line of the event that starts with `prefix`; empty when none.
inline std::string LineOf(const std::vector<std::string>& event, const std::string& prefix)
{
    for (const auto& line : event)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return std::string();
}

}  // namespace VelmoorTest::calendar
