// Bytes as an Outlook for Mac archive, through both modes of the entry access: as given (the zip
// reader when it accepts them), and with every end-of-central-directory signature broken, which
// leaves only the direct walk of local headers. Every entry is read whole and streamed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olm/OLMFileProxy.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The static initialiser runs once per process, so every input reuses one folder. mkdtemp fills in
// the X characters in place, which is why the template is a writable array; if it fails, "/tmp"
// itself is used.
std::string OLMFuzzFolder()
{
    static std::string folder = [] {
        char name[] = "/tmp/velmoor-fuzz-olm-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

void WriteOLMFuzzFile(const std::string& path, const std::string& bytes)
{
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void Exercise(const std::string& path)
{
    OLMFileProxy proxy(DVPlatform::FromHostPath(path));
    if (!proxy.Open())
        return;
    std::vector<OLMArchiveEntryInfo> entries;
    proxy.ResetEnumeration();
    OLMArchiveEntryInfo info;
    // The limit is tested after the fetch: at most 256 entries are kept, and a 257th is fetched
    // but dropped. Listing ends before any entry is read.
    while (proxy.GetNextEntry(info) && entries.size() < 256)
        entries.push_back(info);
    uint8_t buffer[1024];
    for (const auto& entry : entries) {
        std::vector<uint8_t> bytes;
        proxy.ReadEntry(entry.locator, bytes);
        if (proxy.SelectEntry(entry.locator)) {
            // A short read between two seeks, so the full pass below starts on a stream that has
            // already been moved.
            proxy.Seek(3, 0);
            proxy.Read(buffer, 7);
            proxy.Seek(0, 0);
            uint64_t total = 0;
            while (const uint32_t got = proxy.Read(buffer, sizeof buffer)) {
                total += got;
                // Caps a small entry that inflates hugely: the loop stops once the total passes
                // 67,108,864 bytes.
                if (total > (64u << 20))
                    break;
            }
            proxy.CloseEntryStream();
        }
    }
    // Enumeration must also restart after entry streams have been used.
    proxy.ResetEnumeration();
    proxy.GetNextEntry(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = OLMFuzzFolder() + "/input.olm";
    WriteOLMFuzzFile(path, bytes);
    Exercise(path);
    // Only the fourth signature byte changes, so the length and all offsets stay as they were.
    for (size_t at = bytes.find("PK\x05\x06"); at != std::string::npos; at = bytes.find("PK\x05\x06", at + 1))
        bytes[at + 3] = 0x07;
    // The Zip64 form of the same end record.
    for (size_t at = bytes.find("PK\x06\x06"); at != std::string::npos; at = bytes.find("PK\x06\x06", at + 1))
        bytes[at + 3] = 0x07;
    WriteOLMFuzzFile(path, bytes);
    Exercise(path);
    ::unlink(path.c_str());
    return 0;
}
