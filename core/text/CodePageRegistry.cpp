#include "core/text/CodePageRegistry.h"

#include <unicode/ucnv.h>

#include "core/log/GlobalLog.h"
#include "core/text/CodePageTable.h"
#include "core/text/WindowsCodePages.h"

namespace DraveneStringUtilities {

namespace {

// ICU's own name of the converter a charset label opens ("" when ICU does not know the label),
// so that every alias of a charset finds the same code page.
std::string CanonicalConverterName(const char* charsetName)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charsetName, &status);
    if (U_FAILURE(status) || converter == nullptr)
        return {};
    const char* name = ucnv_getName(converter, &status);
    std::string canonical = U_SUCCESS(status) && name != nullptr ? name : "";
    ucnv_close(converter);
    return canonical;
}

// A function-local static: the first caller builds it, a second concurrent caller waits.
const CodePageRegistry& ProcessRegistry()
{
    static const CodePageRegistry registry;
    return registry;
}

}  // namespace

CodePageRegistry::CodePageRegistry()
{
    for (const CodePageRow& row : CodePageTable()) {
        const std::string canonical = CanonicalConverterName(row.charsetName);
        const bool available = !canonical.empty();
        if (available) {
            byConverterName_.emplace(canonical, row.codePage);
            const std::string windows = CanonicalConverterName(WindowsConverterName(row.codePage, row.charsetName));
            if (!windows.empty())
                byConverterName_.emplace(windows, row.codePage);
        }
        if (!available)
            DV_LOG(DraveneCommon::LogDiagnostic, "%s LOG: Conversion not supported for %s\n", row.charsetName);
        // emplace keeps the first row of a code page should the table ever repeat one.
        entries_.emplace(row.codePage,
                         std::make_shared<const TextEncodingInfo>(TextEncodingInfo::Key(), available, row.codePage,
                                                                  row.reserved, row.charsetName, row.displayName));
    }
}

TextEncodingRef CodePageRegistry::Find(int32_t codePage) const
{
    auto found = entries_.find(codePage);
    return found == entries_.end() ? TextEncodingRef() : found->second;
}

TextEncodingRef CodePageRegistry::FindByCharsetName(const std::string& charsetName) const
{
    const std::string canonical = CanonicalConverterName(charsetName.c_str());
    if (canonical.empty())
        return {};
    auto found = byConverterName_.find(canonical);
    return found == byConverterName_.end() ? TextEncodingRef() : Find(found->second);
}

void BuildCodePageRegistry()
{
    ProcessRegistry();
}

TextEncodingRef EncodingForCodePage(int32_t codePage)
{
    return ProcessRegistry().Find(codePage);
}

TextEncodingRef EncodingForCharsetName(const std::string& charsetName)
{
    return ProcessRegistry().FindByCharsetName(charsetName);
}

TextEncodingRef UTF16LEEncoding()
{
    // Asked for every Unicode string a PST read decodes: found once, not on each call.
    static const TextEncodingRef entry = EncodingForCodePage(1200);
    return entry;
}

TextEncodingRef UTF32LEEncoding()
{
    return EncodingForCodePage(12000);
}

TextEncodingRef UTF8Encoding()
{
    return EncodingForCodePage(65001);
}

}  // namespace DraveneStringUtilities
