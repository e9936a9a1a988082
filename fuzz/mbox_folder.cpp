// Bytes as an mbox file, read through the mbox folder's iterator as a backup reads it, every
// message converted to EML and back to an mbox entry. Checked: the walk ends, and no message
// holds more bytes than the file did (and the line end given to an unfinished last line).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "streams/ContainerData.h"
#include "streams/MimeLibrary.h"
#include "stores/localmail/MBOXAssetFolder.h"
#include "stores/localmail/MBOXEmailAsset.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string WorkFile()
{
    static const std::string file = [] {
        char name[] = "/tmp/velmoor-fuzz-mbox-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made != nullptr ? made : "/tmp") + "/Inbox";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const std::string file = WorkFile();
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    auto folder = std::make_shared<MBOXAssetFolder>(DVPlatform::FromHostPath(file), u"", false,
                                                    std::weak_ptr<IAssetStore>(), std::weak_ptr<AssetFolderBase>(), true);
    folder->RefreshProperties();
    auto iterator = folder->GetAssetIterator(0, nullptr, nullptr, nullptr);
    if (!iterator || iterator->Initialize() != 0)
        return 0;
    size_t steps = 0;
    for (; iterator->IsValid(); iterator->Increment()) {
        if (++steps > size + 1)
            std::abort();  // more messages than bytes: the walk does not end
        auto result = iterator->Dereference();
        auto message = result ? std::dynamic_pointer_cast<MBOXEmailAsset>(result->GetAsset()) : nullptr;
        if (!message)
            continue;
        // Each kept line ends in one LF, so only a last line without a line end grows, by one byte.
        if (message->GetSize() > size + 1)
            std::abort();
        message->GetDisplayName();
        message->GetFromLine();
        auto eml = std::make_shared<std::string>();
        message->ConvertToEML(std::make_shared<DVStringData>(eml), nullptr, nullptr);
        std::ostringstream entry;
        message->ConvertToMBOX(entry, nullptr, nullptr);
    }
    return 0;
}
