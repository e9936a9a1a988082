#include "agents/security/RecoveryKeyFile.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace VMRAppCommon {

bool ReadRecoveryKeyFile(const std::filesystem::path& file, std::string& text)
{
    text.clear();
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kLargestRecoveryKeyFile)
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that grew while it was read is not trusted either.
    if (text.size() > kLargestRecoveryKeyFile || in.bad()) {
        text.clear();
        return false;
    }
    return true;
}

}  // namespace VMRAppCommon
