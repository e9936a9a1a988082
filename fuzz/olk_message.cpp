// A message record of either layout (the harness writes the header, the input is the data
// section): every accessor, the address lists, the attachments and the MIME stream.
#include <cstdint>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "fuzz/OLKFuzzing.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKRecordFactory.h"

using namespace olkintp;

namespace {

// The target wraps the input in a record file, loads it through the record factory, and hands the
// result to ReadOLKFuzzMessage, which runs this helper on its five address lists. Values are read
// and dropped, so a run fails only by crashing or throwing. The list type is a template parameter,
// so any range of pointer-like addresses fits.
template <class List>
void ReadOLKFuzzAddresses(const List& list)
{
    for (const auto& address : list) {
        std::string text;
        std::u16string name;
        address->GetAddress(text);
        address->GetName(name);
    }
}

// V must match the layout the file was written in. A null record, or one of another type, makes
// the cast yield null and ends the read quietly.
template <int V>
void ReadOLKFuzzMessage(const std::shared_ptr<OLKAsset>& record, const OLKStore& store)
{
    auto message = std::dynamic_pointer_cast<OLKMessage<V>>(record);
    if (!message)
        return;
    int32_t parent = 0;
    message->GetParentId(parent);
    message->GetCategoryIds();
    ReadOLKFuzzAddresses(message->GetFromAddresses());
    ReadOLKFuzzAddresses(message->GetSenderAddresses());
    ReadOLKFuzzAddresses(message->GetToRecipients());
    ReadOLKFuzzAddresses(message->GetCcRecipients());
    ReadOLKFuzzAddresses(message->GetBccRecipients());
    for (const auto& attachment : message->GetAttachments()) {
        std::u16string name;
        std::string cid;
        OLKAttachmentGetName(*attachment, name);
        OLKAttachmentGetContentId(*attachment, cid);
        OLKAttachmentGetContent(*attachment, store);
    }
    // These three outputs are reused from call to call, so a getter may be handed a string that
    // still holds the previous value.
    std::u16string wide;
    std::string narrow;
    int64_t time = 0;
    message->GetSubject(wide);
    message->GetMessageId(narrow);
    message->GetInReplyTo(narrow);
    message->GetReferences(narrow);
    message->GetHTMLBody(wide);
    message->GetPlainTextBody(wide);
    message->HasHTMLBody();
    message->HasPlainTextBody();
    message->GetPriority();
    message->GetSentTime(time);
    message->GetReceivedTime(time);
    message->GetLastModifiedTime(time);
    message->IsPartiallyDownloaded();
    message->IsRead();
    message->GetMessageSourceRef();
    message->GetMIMEStream(store);
    message->RefreshIfModified();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    DraveneCommon::LogLevel.store(600);
    const int v = data[0] & 1;
    // The header is zeros apart from the signature. Layout 1 has 40 bytes with the signature
    // reversed at 32, so bytes 32 to 35 read C, R, L, M; layout 0 has 20 bytes starting M, L, R,
    // C.
    std::vector<uint8_t> file(v == 1 ? 40 : 20, 0);
    const uint8_t signature[4] = {'M', 'L', 'R', 'C'};
    for (int i = 0; i < 4; ++i)
        file[v == 1 ? 32 + i : i] = signature[v == 1 ? 3 - i : i];
    // A one-byte input adds nothing here and leaves a header with an empty data section.
    file.insert(file.end(), data + 1, data + size);
    const std::string path = WriteOLKFuzzFile(file.data(), file.size(), v == 1 ? ".olk15message" : ".olk14message");
    if (path.empty())
        return 0;
    const OLKStore store(u"\\tmp\\velmoor-fuzz-olk-no-such-root", MessageSources);
    auto record = CreateOLKRecord(DVPlatform::FromHostPath(path));
    // The file is unlinked only after this read, because RefreshIfModified runs while it should
    // still be on disk.
    if (v == 1)
        ReadOLKFuzzMessage<1>(record, store);
    else
        ReadOLKFuzzMessage<0>(record, store);
    ::unlink(path.c_str());
    return 0;
}
