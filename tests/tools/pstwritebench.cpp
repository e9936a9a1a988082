// The two writers of the PST write benchmark (bench/pst_write_vs_builder.sh), the same content
// each: N messages over 10 folders, each with a subject, a body, two recipients and one 20 KB
// attachment.
//   pstwritebench writers FILE N   through the messaging writers into FILE (made from the
//                                  program's empty PST), committing at the engine's block limit
//   pstwritebench builder FILE N   the test builder's whole file, built in memory and written
// Prints the number of messages per second of the writing alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/pstbuilder/StoreBuilder.h"

namespace {

constexpr size_t kFolders = 10;
constexpr size_t kAttachmentSize = 20 * 1024;

std::vector<uint8_t> Attachment(size_t number)
{
    std::vector<uint8_t> bytes(kAttachmentSize);
    uint32_t state = uint32_t(number) * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    return bytes;
}

std::string Subject(size_t n)
{
    return "Message " + std::to_string(n);
}

std::string Body(size_t n)
{
    return "Body of message " + std::to_string(n) + ", a few words long like a short note.";
}

void WriteWithWriters(const std::string& path, size_t count)
{
    if (DraveneMIMEEngineCommon::CreatePSTFromTemplate(DVPlatform::FromHostPath(path)) != 0)
        throw std::runtime_error("cannot create " + path);
    pstsdk::pst file(pstsdk::open_db_file(DVPlatform::FromHostPath(path), false));
    const auto db = file.get_db();
    const auto top = file.open_root_folder()->open_sub_folder(u"Top of Personal Folders");
    std::vector<std::shared_ptr<pstsdk::folder>> folders;
    for (size_t f = 0; f < kFolders; ++f)
        folders.push_back(top->create_sub_folder(DraveneStringUtilities::UTF8ToWide("Folder " + std::to_string(f)), u"IPF.Note"));
    // As the store's copy-in writes: the folders' tables and counts are saved before each commit only.
    for (const auto& folder : folders)
        folder->set_saves_deferred(true);
    for (size_t n = 0; n < count; ++n) {
        const auto& folder = folders[n % kFolders];
        const auto m = folder->create_message(u"IPM.Note");
        const DVWString subject = DraveneStringUtilities::UTF8ToWide(Subject(n));
        const DVWString body = DraveneStringUtilities::UTF8ToWide(Body(n));
        const DVWString* subjectPointer = &subject;
        const DVWString* bodyPointer = &body;
        m->write_prop(0x0037001F, &subjectPointer);
        m->write_prop(0x1000001F, &bodyPointer);
        m->add_recipient(u"To " + DraveneStringUtilities::UTF8ToWide(std::to_string(n)), 1, u"to@example.org", u"SMTP");
        m->add_recipient(u"Cc " + DraveneStringUtilities::UTF8ToWide(std::to_string(n)), 2, u"cc@example.org", u"SMTP");
        m->add_attachment(u"file.bin", u"", u"", u"file.bin", u"", u"application/octet-stream", Attachment(n), u"", false);
        m->save();
        if (db->pending_blocks_over_limit()) {
            for (const auto& f : folders)
                f->save();
            db->commit(false);
        }
    }
    for (const auto& f : folders)
        f->save();
    top->save();
    db->commit(true);
}

void WriteWithBuilder(const std::string& path, size_t count)
{
    using namespace VelmoorTest::PstBuilder;
    std::vector<FolderSpec> folders(kFolders);
    for (size_t f = 0; f < kFolders; ++f)
        folders[f].name = "Folder " + std::to_string(f);
    for (size_t n = 0; n < count; ++n) {
        MessageSpec m;
        m.subject = Subject(n);
        m.body = Body(n);
        m.recipients = {{"To " + std::to_string(n), "to@example.org", 1}, {"Cc " + std::to_string(n), "cc@example.org", 2}};
        AttachmentSpec a;
        a.filename = "file.bin";
        a.payload = Attachment(n);
        m.attachments.push_back(std::move(a));
        folders[n % kFolders].messages.push_back(std::move(m));
    }
    StoreOptions options;
    options.ndb.variant = Variant::Unicode;
    options.ndb.crypt = Crypt::Permute;
    WriteBytes(path, BuildStore(options, folders));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s writers|builder FILE N\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const size_t count = size_t(std::strtoull(argv[3], nullptr, 10));
    const auto start = std::chrono::steady_clock::now();
    try {
        if (mode == "writers")
            WriteWithWriters(argv[2], count);
        else if (mode == "builder")
            WriteWithBuilder(argv[2], count);
        else
            return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pstwritebench: %s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %zu messages %.1f s %.0f messages/s\n", mode.c_str(), count, seconds, seconds > 0 ? double(count) / seconds : 0.0);
    return 0;
}
