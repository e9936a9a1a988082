// olk-dump FILE [--v0|--v1]: prints an Outlook for Mac record file's signature and property table
// as JSON, for tests and reviewers. The layout follows the extension (".olk14…" is the 2011 layout)
// unless an option names it. Values longer than 64 bytes are shown by their first 64 bytes.
#include <cstdio>
#include <string>

#include "platform/HostPath.h"
#include "sources/olk/OLKFile.h"
#include "sources/olk/OLKStore.h"

namespace {

using namespace olkintp;

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// V picks the record layout at compile time: 0 is printed as layout 14 and 1 as layout 15. The
// result is the program's exit code.
template <int V>
int Dump(const std::u16string& path)
{
    OLKPropertyFile<V> file(OpenOLKRecordStream(path), path);
    const uint32_t signature = file.GetSignature();
    std::string letters;
    // Takes the signature from its highest byte down, with a question mark for unprintable bytes:
    // 0x41420043 gives "AB?C". The exact number is printed beside it.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(signature >> shift);
        letters += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    std::printf("{\"layout\":%d,\"signature\":%s,\"signatureValue\":%u,\"dataSize\":%llu,\"properties\":[", V == 1 ? 15 : 14,
                JsonText(letters).c_str(), signature, static_cast<unsigned long long>(file.GetDataSize()));
    bool first = true;
    for (const auto& entry : file.GetTable().GetEntries()) {
        const OLKWrappedDataPtr value = file.FindProperty(entry.id);
        std::string hex;
        uint64_t shown = 0;
        // An entry whose value cannot be found is still listed, with empty hex.
        if (value) {
            value->Seek(0, 0);
            unsigned char bytes[64];
            shown = value->Read(bytes, sizeof bytes);
            for (uint64_t i = 0; i < shown; ++i) {
                char pair[3];
                std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
                hex += pair;
            }
        }
        // The table's length is compared with the bytes really read, so a 100-byte value shows 64
        // and is marked truncated, as is a missing value with a non-zero length.
        std::printf("%s{\"id\":\"0x%08X\",\"length\":%u,\"hex\":\"%s\",\"truncated\":%s}", first ? "" : ",", entry.id,
                    entry.length, hex.c_str(), entry.length > shown ? "true" : "false");
        first = false;
    }
    std::printf("]}\n");
    // An empty data section gives exit code 1, though the JSON has been printed by then.
    return file.GetDataSize() > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: olk-dump FILE [--v0|--v1]\n");
        return 2;
    }
    const std::string host = argv[1];
    int layout = host.find(".olk14") != std::string::npos ? 0 : 1;
    // A second argument overrides the guess from the name: "--v0" selects layout 0 and other text
    // selects layout 1.
    if (argc > 2)
        layout = std::string(argv[2]) == "--v0" ? 0 : 1;
    const std::u16string path = DVPlatform::FromHostPath(host);
    return layout == 0 ? Dump<0>(path) : Dump<1>(path);
}
