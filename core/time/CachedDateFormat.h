// A date formatter built once and shared by every thread. Only the .cpp files of this folder
// include it (it pulls in ICU's formatting headers).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/timezone.h>

namespace Utilities {

// The locale of the fixed English forms of mail and iCalendar dates.
inline const icu::Locale& USEnglish()
{
    static const icu::Locale locale("en_US");
    return locale;
}

class CachedDateFormat {
public:
    CachedDateFormat(const char* pattern, const icu::Locale& locale)
    {
        Build(pattern, locale);
    }

    // Runs `use` with the formatter set to `zone`, or to the process default zone when `zone`
    // is null. A given zone works on a private copy, so only the copy is made under the lock;
    // the default-zone path uses the shared formatter under the lock and allocates no formatter.
    // Returns `fallback` when the formatter could not be built.
    template <class Result, class Use>
    Result With(const icu::TimeZone* zone, Result fallback, Use&& use)
    {
        std::unique_lock lock(mutex_);
        return WithLocked(lock, zone, std::move(fallback), std::forward<Use>(use));
    }

    // The same, after rebuilding the formatter when `pattern` differs from the one it was built
    // from (the check and the use happen under one lock, so two callers with different
    // patterns never see each other's formatter).
    template <class Result, class Use>
    Result WithPattern(const std::string& pattern, const icu::Locale& locale,
                       const icu::TimeZone* zone, Result fallback, Use&& use)
    {
        std::unique_lock lock(mutex_);
        if (pattern != pattern_)
            Build(pattern.c_str(), locale);
        return WithLocked(lock, zone, std::move(fallback), std::forward<Use>(use));
    }

private:
    template <class Result, class Use>
    Result WithLocked(std::unique_lock<std::mutex>& lock, const icu::TimeZone* zone, Result fallback,
                      Use&& use)
    {
        if (!format_)
            return fallback;
        if (zone != nullptr) {
            std::unique_ptr<icu::SimpleDateFormat> copy(format_->clone());
            lock.unlock();
            if (!copy)
                return fallback;
            copy->setTimeZone(*zone);
            return use(*copy);
        }
        // The default zone can change while the process runs; follow it.
        format_->adoptTimeZone(icu::TimeZone::createDefault());
        return use(*format_);
    }

    void Build(const char* pattern, const icu::Locale& locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), locale, status);
        pattern_ = pattern;
        format_ = U_SUCCESS(status) ? std::move(format) : nullptr;
    }

    std::mutex mutex_;
    std::string pattern_;
    std::unique_ptr<icu::SimpleDateFormat> format_;
};

// Milliseconds to whole seconds, truncated as the time functions of this folder do.
inline int64_t SecondsFromUDate(UDate ms)
{
    return static_cast<int64_t>(ms / 1000.0);
}

inline UDate UDateFromSeconds(int64_t seconds)
{
    return static_cast<UDate>(seconds) * 1000.0;
}

// No field of a date has more digits than this; a longer run is not a date.
inline constexpr int kLongestDateDigitRun = 20;

// ICU's parser divides by a power of ten as long as a fraction-of-second field's digits, and traps
// (SIGFPE) once a run of some forty digits overflows it: such text is refused before it gets there.
inline bool HasOverlongDigitRun(const icu::UnicodeString& text)
{
    int run = 0;
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
        run = u_isdigit(text.char32At(at)) ? run + 1 : 0;
        if (run > kLongestDateDigitRun)
            return true;
    }
    return false;
}

// Parses `text` from its start; 0 when nothing could be read.
inline int64_t ParseWith(icu::SimpleDateFormat& format, const icu::UnicodeString& text)
{
    if (HasOverlongDigitRun(text))
        return 0;
    icu::ParsePosition position(0);
    UDate ms = format.parse(text, position);
    if (position.getIndex() == 0 || position.getErrorIndex() >= 0)
        return 0;
    return SecondsFromUDate(ms);
}

// ASCII bytes of a formatted text; other characters become the substitution byte 0x1A.
inline std::string ToASCII(const icu::UnicodeString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.length()));
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        out.push_back(c < 0x80 ? static_cast<char>(c) : '\x1A');
        i += U16_LENGTH(c);
    }
    return out;
}

}  // namespace Utilities
