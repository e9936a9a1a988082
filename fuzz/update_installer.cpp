// A downloaded update package is outside data even once its signature is checked: whatever its
// bytes, the installer step writes at most one file, and only inside the folder it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/framework/UpdatePackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    std::string base = (fs::temp_directory_path() / "velmoor-fuzz-update-XXXXXX").string();
    if (!::mkdtemp(base.data()))
        return 0;
    const fs::path package = fs::path(base) / "upgrade.zip";
    const fs::path inside = fs::path(base) / "private";
    fs::create_directory(inside);
    {
        std::ofstream out(package, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string installer = VMRAppCommon::ExtractInstaller(package.string(), inside.string());
    if (!installer.empty() && fs::path(installer).parent_path() != inside)
        std::abort();
    int written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        if (entry.path() == package || entry.path() == inside)
            continue;
        if (entry.path().parent_path() != inside || ++written > 1)
            std::abort();
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
    return 0;
}
