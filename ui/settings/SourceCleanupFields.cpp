#include "ui/settings/SourceCleanupFields.h"

#include <charconv>

#include "core/text/StringConversions.h"
#include "core/time/UserLocaleDates.h"
#include "core/time/ZoneArithmetic.h"

namespace VMRAppCommon {

namespace {

constexpr int64_t kYearSeconds = 31536000;

// A whole decimal number with an optional sign and nothing else.
bool ReadWholeNumber(const std::string& text, int& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    auto [last, error] = std::from_chars(begin, end, value);
    return error == std::errc() && last == end;
}

}  // namespace

SourceCleanupFields ReadSourceCleanup(bool offered, int filterResult, const CleanupFilter& filter, int64_t now)
{
    SourceCleanupFields fields;
    if (!offered)
        return fields;
    fields.mode = 0;
    fields.days = 365;
    fields.date = Utilities::StartOfDay(now - kYearSeconds, nullptr);
    if (filterResult != 0 || filter.size() != 1 || filter.front().first != "before")
        return fields;
    const std::string& value = filter.front().second;
    int number = 0;
    if (ReadWholeNumber(value, number)) {
        fields.mode = 1;
        fields.days = -number;
        return fields;
    }
    fields.mode = 2;
    fields.date = Utilities::ParseUserLocaleDate(DraveneStringUtilities::UTF8ToUTF16(value));
    if (fields.date == 0)
        fields.keptText = value;
    return fields;
}

CleanupFilter SourceCleanupFilter(const SourceCleanupFields& fields)
{
    if (fields.mode == 1)
        return {{"before", std::to_string(-static_cast<int64_t>(fields.days))}};
    if (fields.mode == 2) {
        if (!fields.keptText.empty())
            return {{"before", fields.keptText}};
        // Near days would be written as "today" or "yesterday" and read back as another date.
        return {{"before", Utilities::FormatUserLocaleDateFixed(fields.date)}};
    }
    return {};
}

}  // namespace VMRAppCommon
