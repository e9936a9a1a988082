// Message, contact, event, task and note records of either layout (the harness writes the header;
// the second input byte picks the kind) made into the items a backup copies, and each item
// converted as a backup converts it: an e-mail's summary fields, EML and mbox forms; a contact's
// vCard; an event's iCalendar text; the XML and text forms where the item has them.
#include <cctype>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "fuzz/OLKFuzzing.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKRecordFactory.h"
#include "sources/olk/OLKStore.h"
#include "streams/ContainerData.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Conversions an item kind does not offer throw "... : Not implemented." (in either case); any other exception
// escapes and ends the run.
template <class Convert>
void Try(const Convert& convert)
{
    try {
        convert();
    } catch (const std::runtime_error& error) {
        std::string text = error.what();
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (text.find("not implemented") == std::string::npos)
            throw;
    }
}

void ConvertItem(const std::shared_ptr<IAsset>& asset)
{
    if (!asset)
        return;
    asset->GetDisplayName();
    asset->GetSize();
    std::ostringstream out;
    if (auto email = std::dynamic_pointer_cast<IEmailAsset>(asset)) {
        email->GetSubject();
        email->GetSentDate();
        email->GetReceivedDate();
        email->GetAddresses({0, 1, 2, 3, 4, 5});
        email->GetAttachmentNames();
        auto eml = std::make_shared<std::string>();
        Try([&] { email->ConvertToEML(std::make_shared<DVStringData>(eml), nullptr, nullptr); });
        Try([&] { email->ConvertToMBOX(out, nullptr, nullptr); });
    }
    if (auto contact = std::dynamic_pointer_cast<IContactAsset>(asset))
        Try([&] { contact->ConvertToVCF(out, 0, nullptr, nullptr); });
    if (auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(asset))
        Try([&] { event->ConvertToICS(out, 0, false, nullptr, nullptr); });
    if (auto task = std::dynamic_pointer_cast<ITaskAsset>(asset))
        Try([&] { task->ConvertToICS(out, 0, false, nullptr, nullptr); });
    if (auto note = std::dynamic_pointer_cast<INoteAsset>(asset))
        Try([&] { note->ConvertToPlainText(out, nullptr, nullptr); });
    Try([&] { asset->ConvertToXML(out, nullptr, nullptr); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    InitMimeLibrary();
    DraveneCommon::LogLevel.store(1000);
    static const char* const kKinds[] = {"message", "contact", "event", "task", "note"};
    static const char* const kSignatures[] = {"MLRC", "CTRC", "CLRC", "TSRC", "NTRC"};
    const int v = data[0] & 1;
    const int kind = data[1] % 5;
    std::vector<uint8_t> file(v == 1 ? 40 : 20, 0);
    for (int i = 0; i < 4; ++i)
        file[v == 1 ? 32 + i : i] = static_cast<uint8_t>(kSignatures[kind][v == 1 ? 3 - i : i]);
    file.insert(file.end(), data + 2, data + size);
    const std::string path =
        WriteOLKFuzzFile(file.data(), file.size(), std::string(v == 1 ? ".olk15" : ".olk14") + kKinds[kind]);
    if (path.empty())
        return 0;
    auto store = std::make_shared<olkintp::OLKStore>(u"\\tmp\\velmoor-fuzz-olk-no-such-root", olkintp::MessageSources);
    auto record = olkintp::CreateOLKRecord(DVPlatform::FromHostPath(path));
    std::string key;
    ConvertItem(CreateOLKAssetAnyLayout(record, store, key));
    ::unlink(path.c_str());
    return 0;
}
