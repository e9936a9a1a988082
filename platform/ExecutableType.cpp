#include "platform/ExecutableType.h"

#include <fstream>

#include "platform/HostPath.h"

namespace DVPlatform {

namespace {

// The DOS header's fields that lead to the PE header.
constexpr uint64_t kDosHeaderSize = 0x40;
constexpr uint64_t kPeOffsetField = 0x3C;
// "PE\0\0" followed by the 16-bit machine field.
constexpr uint64_t kPeSignatureAndMachine = 6;

constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineIA64 = 0x0200;
constexpr uint16_t kMachineAMD64 = 0x8664;
constexpr uint16_t kMachineARM64 = 0xAA64;

bool ReadAt(std::ifstream& file, uint64_t offset, char* buffer, uint64_t count)
{
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(buffer, static_cast<std::streamsize>(count));
    return file.good() && static_cast<uint64_t>(file.gcount()) == count;
}

}  // namespace

bool GetExecutableBinaryType(WStringView systemPath, uint32_t& type)
{
    type = 0;
    if (systemPath.empty())
        return false;
    std::ifstream file(ToHostPath(systemPath), std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (end < 0)
        return false;
    const auto size = static_cast<uint64_t>(end);
    if (size < kDosHeaderSize)
        return false;
    unsigned char dos[kDosHeaderSize];
    if (!ReadAt(file, 0, reinterpret_cast<char*>(dos), kDosHeaderSize) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    const uint64_t peOffset = uint64_t(dos[kPeOffsetField]) | uint64_t(dos[kPeOffsetField + 1]) << 8 |
                              uint64_t(dos[kPeOffsetField + 2]) << 16 | uint64_t(dos[kPeOffsetField + 3]) << 24;
    // The PE header lies past the DOS header and wholly inside the file.
    if (peOffset < kDosHeaderSize || peOffset > size || size - peOffset < kPeSignatureAndMachine)
        return false;
    unsigned char pe[kPeSignatureAndMachine];
    if (!ReadAt(file, peOffset, reinterpret_cast<char*>(pe), kPeSignatureAndMachine))
        return false;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return false;
    const uint16_t machine = static_cast<uint16_t>(pe[4] | pe[5] << 8);
    switch (machine) {
    case kMachineI386: type = SCS_32BIT_BINARY; return true;
    case kMachineAMD64:
    case kMachineARM64:
    case kMachineIA64: type = SCS_64BIT_BINARY; return true;
    default: return false;
    }
}

}  // namespace DVPlatform
