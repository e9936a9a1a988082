// Hostile bytes parsed by GMime and written by the MIME-to-PST converter into a new message of a
// PST made from the program's empty file; the file is committed, opened again and read whole
// (every property, recipient, attachment and embedded message), and the message is written back
// as RFC 822. The converter answers 0 or 2 and never throws; the file it leaves always opens and
// reads; a message written back is one GMime reads.
#include <gmime/gmime.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "converters/mail/GMimeToPSTMessageConverter.h"
#include "converters/mail/PSTMessageConversion.h"
#include "core/log/GlobalLog.h"
#include "fuzz/ConvertedMessageCheck.h"
#include "fuzz/PSTFuzzFile.h"
#include "platform/HostPath.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "streams/MimeLibrary.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    DraveneMIMEEngineCommon::InitMimeLibrary();
    const std::string path = fuzzpst::FreshFile("mimetopst");

    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(data), size);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);

    pstsdk::node_id id = 0;
    {
        auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(path), false));
        auto folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Fuzz", u"IPF.Note");
        auto message = folder->create_message(u"IPM.Note");
        id = message->get_id();
        DraveneMIMEEngineCommon::GMimeToPSTMessageConverter converter(*file);
        const int result = converter.Convert(parsed, message, true);
        if (result != 0 && result != 2)
            std::abort();
        if (parsed == nullptr && result != 2)
            std::abort();
        message->save();
        folder->save();
        file->get_db()->commit(true);
    }
    if (parsed)
        g_object_unref(parsed);

    // Our own file: any failure to read it back is the writer's fault.
    try {
        auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(path), true));
        const auto message = pstsdk::open_message(pstsdk::node(file->get_db()->open_node(id)), nullptr);
        fuzzpst::ReadAll(message);
        std::ostringstream out;
        const int result = DraveneMIMEEngineCommon::ConvertPSTMessageToMIME(out, *message, true, nullptr, false);
        CheckConvertedMessage(result, out.str(), false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the written message does not read back: %s\n", e.what());
        std::abort();
    }
    std::filesystem::remove(path);
    return 0;
}
