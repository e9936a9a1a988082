#include "core/time/UserLocaleDates.h"

#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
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
    if (HasOverlongDigitRun(value))
        return 0;
    return format.With(int64_t{0}, [&](icu::DateFormat& f) {
        icu::ParsePosition position(0);
        UDate ms = f.parse(value, position);
        if (position.getIndex() == 0 || position.getErrorIndex() >= 0)
            return int64_t{0};
        return SecondsFromUDate(ms);
    });
}

}  // namespace Utilities
