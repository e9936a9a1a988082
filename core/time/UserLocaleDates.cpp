#include "core/time/UserLocaleDates.h"

#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "core/time/CachedDateFormat.h"
#include "platform/Locale.h"

namespace Utilities {

namespace {

// One formatter per function, built on first use from the user's locale.
class UserLocaleFormat {
public:
    explicit UserLocaleFormat(icu::DateFormat::EStyle style = icu::DateFormat::kShortRelative)
    {
        std::string name = DVPlatform::UserLocaleName();
        if (name.size() > 85)
            name.resize(85);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::forLanguageTag(name, status);
        if (U_FAILURE(status) || locale.isBogus())
            locale = icu::Locale::getDefault();
        format_.reset(icu::DateFormat::createDateInstance(style, locale));
    }

    template <class Result, class Use>
    Result With(Result fallback, Use&& use)
    {
        std::lock_guard lock(mutex_);
        if (!format_)
            return fallback;
        format_->adoptTimeZone(icu::TimeZone::createDefault());
        return use(*format_);
    }

private:
    std::mutex mutex_;
    std::unique_ptr<icu::DateFormat> format_;
};

// "YYYY-MM-DD" (one or two digits for month and day), a real date of years 1601 to 9999: the
// start of that day in the default zone; 0 otherwise.
int64_t ParseISODate(const icu::UnicodeString& text)
{
    int32_t parts[3] = {0, 0, 0};
    int32_t digits[3] = {0, 0, 0};
    int part = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text.charAt(i);
        if (c >= u'0' && c <= u'9') {
            if (++digits[part] > 4)
                return 0;
            parts[part] = parts[part] * 10 + (c - u'0');
        } else if (c == u'-' && part < 2 && digits[part] > 0) {
            ++part;
        } else {
            return 0;
        }
    }
    if (part != 2 || digits[0] != 4 || digits[1] > 2 || digits[2] == 0 || digits[2] > 2)
        return 0;
    if (parts[0] < 1601 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status))
        return 0;
    calendar.setLenient(false);
    calendar.clear();
    calendar.set(parts[0], parts[1] - 1, parts[2]);
    const UDate ms = calendar.getTime(status);
    // A day the month does not have (2019-02-30) fails the strict calendar.
    return U_FAILURE(status) ? 0 : SecondsFromUDate(ms);
}

}  // namespace

std::string FormatUserLocaleDate(int64_t time)
{
    static UserLocaleFormat format;
    return format.With(std::string(), [&](icu::DateFormat& f) {
        icu::UnicodeString out;
        f.format(UDateFromSeconds(time), out);
        std::string text;
        out.toUTF8String(text);
        return text;
    });
}

std::string FormatUserLocaleDateFixed(int64_t time)
{
    static UserLocaleFormat format(icu::DateFormat::kShort);
    return format.With(std::string(), [&](icu::DateFormat& f) {
        icu::UnicodeString out;
        f.format(UDateFromSeconds(time), out);
        std::string text;
        out.toUTF8String(text);
        return text;
    });
}

int64_t ParseUserLocaleDate(const std::u16string& text)
{
    static UserLocaleFormat format;
    icu::UnicodeString value(text.data(), static_cast<int32_t>(text.size()));
    value.trim();
    if (HasOverlongDigitRun(value))
        return 0;
    if (const int64_t iso = ParseISODate(value))
        return iso;
    return format.With(int64_t{0}, [&](icu::DateFormat& f) {
        // Strictly the style's fields: a lenient reading takes "2019-02-30" for some date.
        f.setLenient(false);
        icu::ParsePosition position(0);
        UDate ms = f.parse(value, position);
        // What the style reads must be the whole text: a leading part of another form
        // ("2019-06-01" read as a month and a day) is no date.
        if (position.getIndex() != value.length() || position.getErrorIndex() >= 0)
            return int64_t{0};
        return SecondsFromUDate(ms);
    });
}

}  // namespace Utilities
