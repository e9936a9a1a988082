// Message records of either layout (the first input byte picks it; the harness writes the header)
// written as RFC 822 by the Outlook for Mac message writer, through the e-mail item as a backup
// asks for it: a failed message yields no text, a written one reads back in GMime.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "converters/olk/OLKConvertersRegistration.h"
#include "core/log/GlobalLog.h"
#include "fuzz/ConvertedMessageCheck.h"
#include "fuzz/OLKFuzzing.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKRecordFactory.h"
#include "sources/olk/OLKStore.h"
#include "streams/ContainerData.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;

// Input: byte 0 the layout (bit 0), byte 1 unused (the seeds share the item targets' form), then
// the record's data section.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    InitMimeLibrary();
    DraveneCommon::LogLevel.store(1000);
    static const bool registered = [] {
        RegisterOLKConverters();
        return true;
    }();
    (void)registered;
    const int v = data[0] & 1;
    std::vector<uint8_t> file(v == 1 ? 40 : 20, 0);
    static const char kSignature[] = "MLRC";
    for (int i = 0; i < 4; ++i)
        file[v == 1 ? 32 + i : i] = static_cast<uint8_t>(kSignature[v == 1 ? 3 - i : i]);
    file.insert(file.end(), data + 2, data + size);
    const std::string path = WriteOLKFuzzFile(file.data(), file.size(), v == 1 ? ".olk15message" : ".olk14message");
    if (path.empty())
        return 0;
    // No data folder: every attachment file is missing, so a message with attachments must fail.
    auto store = std::make_shared<olkintp::OLKStore>(u"\\tmp\\velmoor-fuzz-olk-no-such-root", 0);
    std::shared_ptr<IEmailAsset> asset;
    try {
        auto record = olkintp::CreateOLKRecord(DVPlatform::FromHostPath(path));
        if (auto m1 = std::dynamic_pointer_cast<olkintp::OLKMessage<1>>(record))
            asset = std::make_shared<OLKEmailAsset<1>>(m1, store);
        else if (auto m0 = std::dynamic_pointer_cast<olkintp::OLKMessage<0>>(record))
            asset = std::make_shared<OLKEmailAsset<0>>(m0, store);
    } catch (const std::exception&) {
        asset.reset();
    }
    if (asset) {
        auto eml = std::make_shared<std::string>();
        const int result = asset->ConvertToEML(std::make_shared<DVStringData>(eml), nullptr, nullptr);
        CheckConvertedMessage(result, *eml, false);
        std::ostringstream mbox;
        CheckConvertedMessage(asset->ConvertToMBOX(mbox, nullptr, nullptr), mbox.str(), true);
    }
    ::unlink(path.c_str());
    return 0;
}
