#include "assets/FolderChildIndex.h"

#include <unicode/uchar.h>

namespace DraveneMIMEEngineCommon {

namespace {

int CompareIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const UChar32 x = u_toupper(a[i]);
        const UChar32 y = u_toupper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool FolderNameLess::operator()(const std::u16string& a, const std::u16string& b) const
{
    return CompareIgnoringCase(a, b) < 0;
}

bool FolderNamesEqual(const std::u16string& a, const std::u16string& b)
{
    return CompareIgnoringCase(a, b) == 0;
}

}  // namespace DraveneMIMEEngineCommon
