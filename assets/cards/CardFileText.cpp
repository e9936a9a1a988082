#include "assets/cards/CardFileText.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "assets/mime/MessageTextHelpers.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

bool ReadCardFile(const std::u16string& path, std::string& bytes)
{
    bytes.clear();
    const std::string hostPath = DVPlatform::ToHostPath(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(hostPath, error))
        return false;
    std::ifstream file(hostPath, std::ios::binary);
    if (!file)
        return false;
    // Read in one piece at the size the file has, so a large file is held once, not copied out
    // of a growing buffer; what it gained meanwhile is read after it.
    const uintmax_t size = std::filesystem::file_size(hostPath, error);
    if (!error && size > 0 && size < bytes.max_size()) {
        bytes.resize(static_cast<size_t>(size));
        file.read(bytes.data(), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<size_t>(file.gcount()));
    }
    if (file.bad())
        return false;
    if (file) {
        std::ostringstream rest;
        rest << file.rdbuf();
        if (file.bad())
            return false;
        bytes += rest.str();
    }
    return true;
}

std::string WithCRLFLineEnds(const std::string& text)
{
    std::istringstream input(text);
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    std::vector<uint8_t> line;
    while (ReadLineCRLF(input, line)) {
        out.append(line.begin(), line.end());
        out += "\r\n";
    }
    return out;
}

std::u16string FileNameOfPath(const std::u16string& path)
{
    const size_t separator = path.find_last_of(u"\\/");
    if (separator == std::u16string::npos)
        return path;
    if (separator + 1 == path.size())
        return u".";
    return path.substr(separator + 1);
}

}  // namespace DraveneMIMEEngineCommon
