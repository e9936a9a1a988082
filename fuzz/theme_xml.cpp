// Theme documents loaded from files the user picks.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "app/VMRColorTheme.h"

// Each input is applied to one theme object kept for the whole run, so state left by earlier
// documents carries over; XML is built only after a successful apply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VMRAppCommon::VMRColorTheme* theme = new VMRAppCommon::VMRColorTheme(nullptr);
    const QString document = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (theme->ApplyThemeXml(document))
        theme->BuildThemeXml();
    theme->lightenColor(document.left(12), size % 3 == 0 ? -0.25 : 0.5);
    return 0;
}
