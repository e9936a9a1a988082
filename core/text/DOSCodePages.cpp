#include "core/text/DOSCodePages.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

namespace DraveneStringUtilities {

namespace {

constexpr char16_t kUndefined = 0xFFFD;

struct Cell {
    uint8_t byte;
    char16_t unit;
};

struct PageCorrections {
    int32_t codePage;
    const char* icuName;
    std::initializer_list<Cell> cells;  // besides the control bytes every page corrects
};

// Windows' readings where they differ from ICU's IBM tables (checked against glibc's iconv, and
// for 720, which glibc lacks, against Python's table made from Windows').
const PageCorrections kPages[] = {
    {437, "IBM437", {{0xE6, 0x00B5}}},
    {720, "DOS-720",
     {{0x80, 0x0080}, {0x81, 0x0081}, {0x84, 0x0084}, {0x86, 0x0086}, {0x8D, 0x008D}, {0x8E, 0x008E},
      {0x8F, 0x008F}, {0x90, 0x0090}}},
    {737, "IBM737", {}},
    {775, "IBM775", {}},
    {850, "IBM850", {}},
    {852, "IBM852", {{0xAA, 0x00AC}}},
    {855, "IBM855", {}},
    {857, "IBM857", {}},
    {858, "IBM00858", {}},
    {860, "IBM860", {{0xE6, 0x00B5}}},
    {861, "IBM861", {{0xE6, 0x00B5}}},
    {862, "DOS-862", {{0xE6, 0x00B5}}},
    {863, "IBM863", {{0xE6, 0x00B5}}},
    {864, "IBM864",
     {{0x25, 0x066A}, {0x9F, kUndefined}, {0xD7, 0xFEC1}, {0xD8, 0xFEC5}, {0xF1, 0x0651}}},
    {865, "IBM865", {{0xE6, 0x00B5}}},
    {866, "IBM866", {}},
    {869, "IBM869", {{0x88, 0x00B7}, {0xEF, 0x0384}}},
};

// The control bytes keep their own code points (ICU's IBM tables rotate them).
constexpr Cell kControlCells[] = {{0x1A, 0x001A}, {0x1C, 0x001C}, {0x7F, 0x007F}};

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

struct DOSCodePageBuilder {
    static std::unique_ptr<DOSCodePage> Build(const PageCorrections& corrections)
    {
        UErrorCode error = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(corrections.icuName, &error);
        if (U_FAILURE(error) || converter == nullptr) {
            if (converter != nullptr)
                ucnv_close(converter);
            return nullptr;
        }
        auto page = std::make_unique<DOSCodePage>();
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            UChar units[4];
            error = U_ZERO_ERROR;
            ucnv_reset(converter);
            const int32_t length = ucnv_toUChars(converter, units, 4, &byte, 1, &error);
            page->decode_[b] = U_SUCCESS(error) && length == 1 ? static_cast<char16_t>(units[0]) : kUndefined;
        }
        ucnv_close(converter);

        // What ICU's table reads at a corrected byte is still written to that byte, so that text
        // written before the correction reads and writes as it did (U+03BC stays E6 in 437).
        std::vector<std::pair<char16_t, uint8_t>> kept;
        auto correct = [&](const Cell& cell) {
            const char16_t before = page->decode_[cell.byte];
            if (before != kUndefined && before >= 0x20 && before != 0x7F)
                kept.emplace_back(before, cell.byte);
            page->decode_[cell.byte] = cell.unit;
        };
        for (const Cell& cell : kControlCells)
            correct(cell);
        for (const Cell& cell : corrections.cells)
            correct(cell);

        for (int b = 0; b < 256; ++b) {
            if (page->decode_[b] != kUndefined)
                page->encode_.emplace_back(page->decode_[b], static_cast<uint8_t>(b));
        }
        page->encode_.insert(page->encode_.end(), kept.begin(), kept.end());
        // A character that has its own byte keeps it; one read at two bytes writes the first.
        std::stable_sort(page->encode_.begin(), page->encode_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        page->encode_.erase(std::unique(page->encode_.begin(), page->encode_.end(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; }),
                            page->encode_.end());
        return page;
    }
};

const DOSCodePage* DOSCodePage::ForCodePage(int32_t codePage)
{
    static const auto tables = [] {
        std::array<std::pair<int32_t, std::unique_ptr<DOSCodePage>>, std::size(kPages)> built;
        for (size_t i = 0; i < std::size(kPages); ++i)
            built[i] = {kPages[i].codePage, DOSCodePageBuilder::Build(kPages[i])};
        return built;
    }();
    for (const auto& [page, table] : tables) {
        if (page == codePage)
            return table.get();
    }
    return nullptr;
}

void DOSCodePage::Decode(const uint8_t* bytes, size_t count, char16_t* units) const
{
    for (size_t i = 0; i < count; ++i)
        units[i] = decode_[bytes[i]];
}

uint8_t DOSCodePage::Encode(char16_t unit) const
{
    if (unit < 0x80 && decode_[unit] == unit)
        return static_cast<uint8_t>(unit);
    const auto found = std::lower_bound(encode_.begin(), encode_.end(), unit,
                                        [](const auto& entry, char16_t u) { return entry.first < u; });
    return found != encode_.end() && found->first == unit ? found->second : static_cast<uint8_t>('?');
}

size_t DOSCodePage::Encode(const char16_t* units, size_t count, uint8_t* out, bool& afterHighSurrogate) const
{
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        const bool pairEnd = afterHighSurrogate && IsLowSurrogate(unit);
        afterHighSurrogate = IsHighSurrogate(unit);
        if (pairEnd)
            continue;  // its '?' was written with the high half
        out[written++] = IsHighSurrogate(unit) || IsLowSurrogate(unit) ? static_cast<uint8_t>('?') : Encode(unit);
    }
    return written;
}

}  // namespace DraveneStringUtilities
