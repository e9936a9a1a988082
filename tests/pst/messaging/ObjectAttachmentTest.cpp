// Attachments of OLE objects, whose storage is a sub-node of the attachment named by a PT_OBJECT
// data value: their content is the object's storage, byte for byte what pypff reads, in our
// reader and in a deep copy into another file; a reference to a sub-node that is not there is
// an error, never the 8 bytes of the reference.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pst/messaging/MessageCopy.h"
#include "pst/messaging/WriteSupport.h"
#include "tests/pst/messaging/MessageWriteFixtures.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace object_attachment_test {
namespace {

constexpr uint32_t kDisplayName = 0x3001;

// Bytes that begin as a compound file does, then a pattern fixed by the seed.
Bytes ObjectStorage(size_t size, uint32_t seed)
{
    Bytes out(size);
    const uint8_t magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = i < sizeof magic ? magic[i] : uint8_t(state);
    }
    return out;
}

// A message with an OLE object of 21,504 bytes (several blocks), a file by value and a small
// object that fits one block.
MessageSpec MessageWithObjects()
{
    MessageSpec m;
    m.subject = "objects";
    m.body = "see the pictures";
    AttachmentSpec picture{"", ObjectStorage(21504, 1), 6};
    picture.withoutFilenames = true;
    picture.extraProps = {StringProp(kDisplayName, "Picture (Device Independent Bitmap)", Variant::Unicode)};
    AttachmentSpec file{"notes.txt", Bytes{'n', 'o', 't', 'e', 's'}};
    AttachmentSpec small{"sheet.xls", ObjectStorage(700, 2), 6};
    m.attachments = {picture, file, small};
    return m;
}

using ReadAttachments = std::map<std::pair<std::string, int>, Bytes>;

// Each attachment's bytes as pypff reads them, by message subject and attachment index; nothing
// without pypff.
std::optional<ReadAttachments> PypffAttachments(const std::filesystem::path& file, TempDir& dir)
{
    if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode != 0)
        return std::nullopt;
    ReadAttachments found;
    const auto out = dir / "pypff";
    std::filesystem::create_directories(out);
    const auto script = dir.WriteFile("attachments.py",
                                      "import sys, os, pypff\n"
                                      "f = pypff.file(); f.open(sys.argv[1])\n"
                                      "def walk(folder):\n"
                                      "    for m in folder.sub_messages:\n"
                                      "        for i in range(m.number_of_attachments):\n"
                                      "            a = m.get_attachment(i)\n"
                                      "            data = a.read_buffer(a.size) if a.size else b''\n"
                                      "            open(os.path.join(sys.argv[2], '%s.%d' % (m.subject, i)), 'wb').write(data)\n"
                                      "    for s in folder.sub_folders:\n"
                                      "        walk(s)\n"
                                      "walk(f.get_root_folder())\n");
    const CommandResult run = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file) + " " + Quoted(out));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        const size_t dot = name.rfind('.');
        const std::string text = ReadFile(entry.path());
        found[{name.substr(0, dot), std::stoi(name.substr(dot + 1))}] = Bytes(text.begin(), text.end());
    }
    return found;
}

// The message's three attachments, each with its bytes, and nothing else: a reader that lists
// none fails as one that reads them wrong.
void ExpectTheObjects(const ReadAttachments& read, const std::vector<Bytes>& expected, const std::string& reader)
{
    EXPECT_EQ(read.size(), expected.size()) << reader;
    for (int i = 0; i < int(expected.size()); ++i) {
        auto found = read.find({"objects", i});
        if (found == read.end())
            ADD_FAILURE() << reader << " lists no attachment " << i;
        else
            EXPECT_EQ(found->second, expected[size_t(i)]) << reader << ", attachment " << i;
    }
}

Bytes Content(pstsdk::attachment& a)
{
    pstsdk::hnid_istream in(a.open_content_stream());
    Bytes out;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        out.insert(out.end(), buffer, buffer + in.gcount());
    return out;
}

std::vector<Bytes> Contents(const std::shared_ptr<pstsdk::message>& m)
{
    std::vector<Bytes> out;
    for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it) {
        EXPECT_TRUE((*it)->has_content());
        out.push_back(Content(**it));
    }
    return out;
}

std::shared_ptr<pstsdk::folder> Inbox(pstsdk::pst& file)
{
    return file.open_root_folder()->open_sub_folder(u"Top of Personal Folders")->open_sub_folder(u"Inbox");
}

TEST(ObjectAttachments, TheObjectsStorageIsTheContentInTheReaderAndInACopy)
{
    TempDir dir;
    const MessageSpec spec = MessageWithObjects();
    const std::vector<Bytes> expected = {spec.attachments[0].payload, spec.attachments[1].payload,
                                         spec.attachments[2].payload};
    const auto sourcePath = WriteBytes(dir / "objects.pst", BuildStore({}, {FolderSpec{"Inbox", {spec}, {}}}));
    const auto theirs = PypffAttachments(sourcePath, dir);
    if (theirs)
        ExpectTheObjects(*theirs, expected, "pypff");

    pstsdk::pst source(SystemPath(sourcePath));
    auto message = *Inbox(source)->message_begin();
    EXPECT_EQ(Contents(message), expected);

    // A deep copy into another file keeps each object's storage; the readers agree on the copy.
    TemplateFile target;
    {
        auto inbox = target.Root()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Inbox", u"IPF.Note");
        auto copied = inbox->create_message(u"IPM.Note");
        const auto counts = message->copy_to(source, copied, *target.file);
        EXPECT_EQ(counts.skipped_values, 0u);
        copied->save();
        inbox->save();
        target.CommitAndReopen();
    }
    target.ExpectCheckClean();
    auto copy = *Inbox(*target.file)->message_begin();
    EXPECT_EQ(Contents(copy), expected);
    TempDir copyDir;
    const auto theirCopy = PypffAttachments(target.path, copyDir);
    if (theirCopy)
        ExpectTheObjects(*theirCopy, expected, "pypff on the copy");
}

TEST(ObjectAttachments, AReferenceToAMissingStorageIsAnError)
{
    TempDir dir;
    MessageSpec spec;
    spec.subject = "dangling";
    AttachmentSpec dangling{"x.bin", {}, 1};
    // A PT_OBJECT reference to a sub-node the attachment does not have.
    dangling.extraProps = {{0x3701, 0x000D, Bytes{0xFF, 0x08, 0, 0, 0x10, 0, 0, 0}}, LongProp(0x3705, 6)};
    AttachmentSpec embedded{"", {}, 5, std::make_shared<MessageSpec>()};
    spec.attachments = {dangling, embedded};
    const auto path = WriteBytes(dir / "dangling.pst", BuildStore({}, {FolderSpec{"Inbox", {spec}, {}}}));
    pstsdk::pst file(SystemPath(path));
    auto message = *Inbox(file)->message_begin();
    auto it = message->attachment_begin();
    auto first = *it;
    EXPECT_TRUE(first->has_content());
    EXPECT_ANY_THROW(first->open_content_stream());
    // An embedded message is not content of the attachment's own.
    auto second = *++it;
    EXPECT_FALSE(second->has_content());
    EXPECT_EQ(second->open_object_storage(), nullptr);
}

}  // namespace
}  // namespace object_attachment_test
