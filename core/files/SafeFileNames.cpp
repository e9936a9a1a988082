#include "core/files/SafeFileNames.h"

#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "core/files/FileNameLimits.h"
#include "core/time/PatternDates.h"

namespace Utilities {

namespace {

constexpr size_t kMaxSafeNameLength = 64;
// Longest extension (with its dot) that a cut keeps.
constexpr size_t kMaxKeptExtension = 16;

// Every script to Latin, Latin to ASCII, then whatever is still not printable ASCII removed.
class NameTransliterator {
public:
    NameTransliterator()
    {
        UErrorCode status = U_ZERO_ERROR;
        transliterator_.reset(icu::Transliterator::createInstance(
            "Any-Latin; Latin-ASCII; [[:^Ascii:][:Control:]] Remove;", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            transliterator_.reset();
    }

    std::u16string Apply(const std::u16string& name)
    {
        // Printable ASCII comes out of every step unchanged; most names (mail subjects) are
        // nothing else, and the transliterator, under its lock, was the bulk of their cost.
        bool printableASCII = true;
        for (char16_t c : name)
            printableASCII = printableASCII && c >= 0x20 && c < 0x7F;
        if (printableASCII)
            return name;
        if (!transliterator_) {
            // Without transliteration data the name still comes out usable: ASCII only.
            std::u16string ascii;
            for (char16_t c : name)
                if (c >= 0x20 && c < 0x7F)
                    ascii.push_back(c);
            return ascii;
        }
        icu::UnicodeString text(name.data(), static_cast<int32_t>(name.size()));
        {
            std::lock_guard lock(mutex_);
            transliterator_->transliterate(text);
        }
        return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
    }

private:
    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> transliterator_;
};

// The bidirectional controls reorder what a name shows: "gpj.exe" behind U+202E reads "exe.jpg".
bool IsBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void Trim(std::u16string& text)
{
    size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && IsSpace(text[start]))
        ++start;
    text = text.substr(start, end - start);
}

}  // namespace

std::u16string MakeSafeFileName(std::u16string name, int64_t time)
{
    static NameTransliterator transliterator;
    std::u16string safe = transliterator.Apply(name);
    for (auto& c : safe)
        if (IsUnsafeFileNameCharacter(c) || c == '~' || c == 0x7F)
            c = '_';
    // Trimmed before the leading-dot rule, so that " .." cannot become "..".
    Trim(safe);
    if (!safe.empty() && safe.front() == '.')
        safe.insert(safe.begin(), u'_');
    if (safe.size() > kMaxSafeNameLength) {
        safe.resize(kMaxSafeNameLength - 3);
        safe.append(u"...");
    }
    if (time > 0) {
        std::string stamp = FormatDateTime(time, "yyyy'-'MM'-'dd HH'-'mm'-'ss ", nullptr);
        std::u16string wideStamp(stamp.begin(), stamp.end());
        // A locale with other digits leaves substitution bytes, which no file name may hold.
        for (auto& c : wideStamp)
            if (IsUnsafeFileNameCharacter(c))
                c = '_';
        safe.insert(0, wideStamp);
    }
    return safe;
}

void SanitizeFileName(std::u16string& name, char16_t replacement)
{
    if (IsUnsafeFileNameCharacter(replacement) || replacement == '.' || replacement == 0x7F)
        replacement = '_';
    std::erase_if(name, IsBidiControl);
    for (auto& c : name)
        if (IsUnsafeFileNameCharacter(c))
            c = replacement;
    if (name.empty() || name == u"." || name == u"..") {
        name.assign(1, replacement);
        return;
    }
    std::u16string extension;
    size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension) {
        extension = name.substr(dot);
        name.resize(dot);
    }
    FitStem(name, extension);
    name += extension;
}

}  // namespace Utilities
