// Bytes as the XML of an OLM message, written as RFC 822 by the OLM message writer in both forms
// and into a new message of a PST made from the program's empty file: a failed message yields no
// text, a written EML one reads back in GMime; the PST converter answers 0 or 2 and never throws,
// a failed message is taken out again as the folder does, and the committed file opens and reads
// whole; the MAPI converter answers 0 or 2 into a message of the in-memory MAPI, which ends with
// nothing alive. No archive stands behind the item, so any attachment that needs an entry fails
// the message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "converters/olm/OLMMessageToRFCConverter.h"
#include "converters/olm/OLMtoMAPIMailConverter.h"
#include "converters/olm/OLMtoPSTMailConverter.h"
#include "core/log/GlobalLog.h"
#include "fuzz/ConvertedMessageCheck.h"
#include "fuzz/PSTFuzzFile.h"
#include "pst/ltp/Folder.h"
#include "pst/ndb/DbContext.h"
#include "sources/olm/OLMEmailMessage.h"
#include "streams/MimeLibrary.h"
#include "tests/mapisim/SimProvider.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// A session that only hands out the provider's address book.
class Session final : public IMAPISession {
public:
    HRESULT QueryInterface(const IID&, void**) override { return MAPI_E_NO_SUPPORT; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetMsgStoresTable(ULONG, IMAPITable**) override { return MAPI_E_NO_SUPPORT; }
    HRESULT OpenMsgStore(ULONG_PTR, ULONG, const ENTRYID*, const IID*, ULONG, IMsgStore**) override
    {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT OpenEntry(ULONG, const ENTRYID*, const IID*, ULONG, ULONG*, IUnknown**) override { return MAPI_E_NO_SUPPORT; }
    HRESULT OpenAddressBook(ULONG_PTR, const IID*, ULONG, IAddrBook** book) override
    {
        *book = mapisim::Provider::Current().OpenAddressBook();
        return S_OK;
    }
    HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override { return S_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    auto index = std::make_shared<OLMAttachmentIndex>();
    OLMEmailMessage message(data, size, index);
    // A stored source goes out as the sender wrote it: only a message written from the fields
    // must read back.
    std::string source;
    const bool stored = message.GetSource(source) && !source.empty();
    for (const bool mbox : {false, true}) {
        OLMMessageToRFCConverter converter(false, mbox, 12345);
        std::ostringstream out;
        const int result = converter.Convert(out, &message, nullptr, nullptr, nullptr);
        CheckConvertedMessage(result, out.str(), mbox || stored);
    }

    const std::string path = fuzzpst::FreshFile("olmmail");
    pstsdk::node_id id = 0;
    bool kept = false;
    {
        auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(path), false));
        auto folder =
            file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Fuzz", u"IPF.Note");
        auto target = folder->create_message(u"IPM.Note");
        id = target->get_id();
        OLMtoPSTMailConverter converter(file, nullptr);
        const int result = converter.Convert(&message, *target, nullptr, nullptr);
        if (result != 0 && result != 2)
            std::abort();
        kept = result == 0;
        if (kept) {
            target->save();
        } else {
            target.reset();
            folder->remove_message(id);
        }
        folder->save();
        file->get_db()->commit(true);
    }
    // Our own file: any failure to read it back is the writer's fault.
    try {
        auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(path), true));
        if (kept)
            fuzzpst::ReadAll(pstsdk::open_message(pstsdk::node(file->get_db()->open_node(id)), nullptr));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the written message does not read back: %s\n", e.what());
        std::abort();
    }
    std::filesystem::remove(path);

    {
        mapisim::Provider provider;
        {
            auto store = provider.CreateStore();
            Session session;
            IMessage* target = store->CreateMessage(store);
            {
                OLMtoMAPIMailConverter converter(&session, nullptr);
                const int result = converter.Convert(&message, target, nullptr, nullptr);
                if (result != 0 && result != 2)
                    std::abort();
            }
            target->Release();
        }
        if (!provider.LeakReport().empty())
            std::abort();
    }
    return 0;
}
