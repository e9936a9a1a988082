// Fixes ICU's default zone and locale for one test and restores them afterwards.
#pragma once

#include <memory>

#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace VelmoorTest {

// The defaults belong to the whole process, so objects of this class must nest: the last one made
// has to go first.
class DefaultZone {
public:
    explicit DefaultZone(const char* id) : saved_(icu::TimeZone::createDefault()), locale_(icu::Locale::getDefault())
    {
        // ICU takes ownership of the new zone.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    ~DefaultZone()
    {
        // release() hands the saved zone to ICU, which deletes it later.
        icu::TimeZone::adoptDefault(saved_.release());
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale_, status);
    }
    DefaultZone(const DefaultZone&) = delete;
    DefaultZone& operator=(const DefaultZone&) = delete;

private:
    std::unique_ptr<icu::TimeZone> saved_;
    icu::Locale locale_;
};

// An unknown id gives ICU's "Etc/Unknown" zone with GMT rules, not null.
inline std::unique_ptr<icu::TimeZone> Zone(const char* id)
{
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id));
}

}  // namespace VelmoorTest
