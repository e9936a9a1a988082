#include "core/text/CodePageRegistry.h"

#include <unicode/ucnv.h>

#include "core/log/GlobalLog.h"
#include "core/text/CodePageTable.h"

namespace DraveneStringUtilities {

namespace {

bool CanOpenConverter(const char* charsetName)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charsetName, &status);
    if (U_FAILURE(status))
        return false;
    ucnv_close(converter);
    return true;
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
        const bool available = CanOpenConverter(row.charsetName);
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

void BuildCodePageRegistry()
{
    ProcessRegistry();
}

TextEncodingRef EncodingForCodePage(int32_t codePage)
{
    return ProcessRegistry().Find(codePage);
}

TextEncodingRef UTF16LEEncoding()
{
    return EncodingForCodePage(1200);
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
