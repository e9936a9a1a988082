#include "core/files/UniqueFilePath.h"

#include <filesystem>
#include <system_error>

#include "core/files/FileNameLimits.h"
#include "platform/HostPath.h"

namespace Utilities {

namespace {

std::u16string SafeElement(std::u16string text)
{
    for (auto& c : text)
        if (IsUnsafeFileNameCharacter(c))
            c = '_';
    return text;
}

bool Exists(const std::u16string& path)
{
    std::error_code error;
    auto status = std::filesystem::symlink_status(DVPlatform::ToHostPath(path), error);
    // A status that cannot be determined counts as free.
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

std::u16string Decimal(uint64_t n)
{
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string MakeUniqueFilePath(const std::u16string& directory, const std::u16string& name,
                                  const std::u16string& extension)
{
    std::u16string stem = SafeElement(name);
    std::u16string dottedExtension = extension.empty() ? std::u16string() : u"." + SafeElement(extension);
    if (stem.empty() || ((stem == u"." || stem == u"..") && dottedExtension.empty()))
        stem = u"_";
    std::u16string prefix = directory;
    if (!prefix.empty() && prefix.back() != u'\\' && prefix.back() != u'/')
        prefix.push_back(u'\\');

    for (uint64_t n = 0;; ++n) {
        std::u16string suffix = (n == 0 ? std::u16string() : u" (" + Decimal(n) + u")") + dottedExtension;
        std::u16string fitted = stem;
        FitStem(fitted, suffix);
        std::u16string candidate = prefix + fitted + suffix;
        if (!Exists(candidate))
            return candidate;
    }
}

std::u16string ReplaceNameTailWithCounter(std::u16string name, uint32_t counter)
{
    std::string digits = std::to_string(counter);
    std::u16string letters;
    for (char d : digits)
        letters.push_back(static_cast<char16_t>(u'A' + (d - '0')));
    if (name.size() <= letters.size())
        return letters;
    size_t cut = name.size() - letters.size();
    // Never leave half of a surrogate pair behind.
    if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF)
        --cut;
    name.resize(cut);
    return name + letters;
}

}  // namespace Utilities
