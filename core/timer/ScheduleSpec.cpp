#include "core/timer/ScheduleSpec.h"

#include <cstdio>
#include <vector>

#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::vector<std::string> SplitAtBars(const std::string& text)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '|')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::string FormatTimeOfDay(int32_t seconds)
{
    int hour = seconds / 3600;
    int minute = (seconds % 3600) / 60;
    const char* marker = hour < 12 ? "AM" : "PM";
    int shown = hour == 12 ? 12 : hour % 12;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%2d:%02d %s.", shown, minute, marker);
    return buffer;
}

}  // namespace

ScheduleSpec ParseScheduleSpec(const std::string& text)
{
    ScheduleSpec spec;
    std::vector<std::string> parts = SplitAtBars(text);
    std::string fields = parts[0];
    if (parts.size() >= 2) {
        spec.id = parts[0];
        fields = parts[1];
    }
    unsigned int seconds = static_cast<uint32_t>(spec.seconds);
    // Stops at the first field that does not convert; the rest keep their defaults.
    int read = std::sscanf(fields.c_str(), "%02hhX%02hhX%08X%02hhX", &spec.flags, &spec.kind,
                           &seconds, &spec.weekdays);
    if (read >= 3)
        spec.seconds = static_cast<int32_t>(seconds);
    return spec;
}

std::string FormatScheduleSpec(const ScheduleSpec& spec, bool withId)
{
    char fields[32];
    std::snprintf(fields, sizeof fields, "%02X%02X%08X%02X", spec.flags, spec.kind,
                  static_cast<uint32_t>(spec.seconds), spec.weekdays);
    // Built as a string rather than in a fixed buffer, so a long id is never cut.
    return withId ? spec.id + "|" + fields : std::string(fields);
}

std::u16string DescribeSchedule(const ScheduleSpec& spec)
{
    std::string text;
    switch (spec.kind) {
    case ScheduleAutomatic:
        text = "Automatically";
        break;
    case ScheduleManual:
        text = "Manually.";
        break;
    case ScheduleInterval: {
        int hours = spec.seconds / 3600;
        int minutes = (spec.seconds % 3600) / 60;
        text = "Every ";
        if (hours > 0)
            text += std::to_string(hours) + " Hours";
        if (hours > 0 && minutes > 0)
            text += " and ";
        if (minutes > 0)
            text += std::to_string(minutes) + " Minutes";
        text += ".";
        break;
    }
    case ScheduleDaily:
        text = "Daily at " + FormatTimeOfDay(spec.seconds);
        break;
    case ScheduleWeekly: {
        static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        text = "Weekly on ";
        bool first = true;
        for (int day = 0; day < 7; ++day) {
            if ((spec.weekdays & (1u << day)) == 0)
                continue;
            if (!first)
                text += ", ";
            text += kDays[day];
            first = false;
        }
        text += " at " + FormatTimeOfDay(spec.seconds);
        break;
    }
    default:
        break;
    }
    return DraveneStringUtilities::UTF8ToWide(text);
}

}  // namespace DraveneMIMEEngineCommon
