// The reference data folder: one description written in both layouts.
#include <cstdio>
#include <filesystem>

#include "tests/olkbuilder/OLKBuilder.h"

namespace olkbuild {

namespace fs = std::filesystem;

namespace {

std::string Ext(int v, const char* kind)
{
    return std::string(v == 1 ? ".olk15" : ".olk14") + kind;
}

std::string ContentPath(int v, const std::string& folder, const char* prefix, const char* ext14, const char* ext15,
                        uint32_t number, const std::array<uint8_t, 16>& id)
{
    char text[256];
    if (v == 0) {
        std::snprintf(text, sizeof text, "%s/0T/%uB/%uM/%uK/%s%u%s", folder.c_str(), (number / 1000000000u) % 1000u,
                      (number / 1000000u) % 1000u, (number / 1000u) % 1000u, prefix, number, ext14);
        return text;
    }
    std::string hex;
    for (size_t i = 0; i < 16; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", id[i]);
        hex += pair;
        if (i == 3 || i == 5 || i == 7 || i == 9)
            hex += '-';
    }
    return folder + "/" + std::to_string(id[0]) + "/" + hex + ext15;
}

std::array<uint8_t, 16> MakeId(uint8_t seed)
{
    std::array<uint8_t, 16> id{};
    for (size_t i = 0; i < 16; ++i)
        id[i] = static_cast<uint8_t>(seed + 17 * i);
    return id;
}

// A source reference value: V=1 a 4-byte prefix then the identifier, V=0 the number.
Bytes SourceRef(int v, uint32_t number, const std::array<uint8_t, 16>& id)
{
    if (v == 0)
        return U32(0, number);
    Bytes out = U32(1, 0xCAFEF00Du);
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

// Seconds since 1904 that a 2011 message date of Unix time t holds in the UTC zone.
uint64_t MacSeconds(int64_t t)
{
    return static_cast<uint64_t>(t + 2082844800LL);
}

Bytes MessageDate(int v, int64_t t)
{
    return v == 1 ? Double(static_cast<double>(t - 978307200LL)) : U64(0, MacSeconds(t));
}

Bytes Addresses(int v, const std::vector<ManifestAddress>& list)
{
    std::vector<Bytes> entries;
    for (const auto& a : list)
        entries.push_back(AddressEntry(v, a.address, a.name));
    return RecipientList(v, entries);
}

Bytes Categories(int v, const std::vector<uint32_t>& ids)
{
    Bytes out;
    for (uint32_t id : ids) {
        Bytes one = U32(v, id);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

}  // namespace

Manifest WriteReferenceFolder(int v, const std::string& root)
{
    Manifest m;
    m.v = v;
    m.root = root;
    auto file = [&](const std::string& relative) { return root + "/" + relative; };

    // Accounts and categories.
    m.accounts[1] = u"Work";
    WriteFile(file(std::string("Mail Accounts/Work") + Ext(v, "mailaccount")),
              RecordFile(v, 0x4D414343,
                         BuildTable(v, {{{Id(v, 0x03000000, 0x2000), U32(v, 1)},
                                         {Id(v, 0x1F00012C, 0x1F10), Wide(v, u"Work")}}})));
    m.categories[5] = u"Red";
    m.categories[9] = u"Blue";
    for (auto [id, name] : {std::pair<uint32_t, std::u16string>{5, u"Red"}, {9, u"Blue"}})
        WriteFile(file("Categories/c" + std::to_string(id) + Ext(v, "category")),
                  RecordFile(v, 0x43415447,
                             BuildTable(v, {{{Id(v, 0x03000000, 0x2000), U32(v, id)},
                                             {Id(v, 0x1F000135, 0x1F01), Wide(v, name)}}})));

    // Folders: an Inbox with a special code, a folder below it, a placeholder name and a nameless
    // account folder.
    auto folder = [&](const std::string& name, int32_t id, std::u16string stored, std::u16string expected,
                      std::optional<int32_t> parent, std::optional<uint16_t> special, std::optional<uint32_t> account) {
        Table t;
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, static_cast<uint32_t>(id))});
        t.entries.push_back({Id(v, 0x0300014F, 0x0306), U32(v, 0)});
        t.entries.push_back({Id(v, 0x0300014E, 0x0302), U32(v, 0x6C634664)});
        if (!stored.empty())
            t.entries.push_back({Id(v, 0x1F000136, 0x1F01), Wide(v, stored)});
        if (parent)
            t.entries.push_back({Id(v, 0x03000152, 0x0303), U32(v, static_cast<uint32_t>(*parent))});
        if (special)
            t.entries.push_back({Id(v, 0x0200012D, 0x026D), U16(v, *special)});
        if (account)
            t.entries.push_back({Id(v, 0x14000130, 0x030A), v == 1 ? Concat({U32(1, *account), Bytes(16, 0)}) : U32(0, *account)});
        const std::string path = "Folders/" + name + Ext(v, "folder");
        WriteFile(file(path), RecordFile(v, kFolder, BuildTable(v, t)));
        m.folders[path] = {id, expected, 0, parent, special, account};
    };
    folder("Inbox", 10, u"Inbox", u"Inbox", std::nullopt, 1, 1);
    folder("Nested/Receipts", 11, u"Receipts", u"Receipts", 10, std::nullopt, std::nullopt);
    folder("Sent", 12, u"Placeholder_Sent_Items_Placeholder",
           v == 1 ? u"Sent Items" : u"Placeholder_Sent_Items_Placeholder", std::nullopt, 2, 1);
    folder("AccountRoot", 13, u"", u"", std::nullopt, std::nullopt, 1);
    WriteFile(file(std::string("Folders/._Inbox") + Ext(v, "folder")), Bytes(64, 0x00));
    m.nonRecords.push_back(std::string("Folders/._Inbox") + Ext(v, "folder"));

    // Messages.
    auto message = [&](const std::string& name, ManifestMessage msg, bool writeSource, bool relocate) {
        Table t;
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, static_cast<uint32_t>(msg.id))});
        if (msg.parent)
            t.entries.push_back({Id(v, 0x03000152, 0x0301), U32(v, static_cast<uint32_t>(*msg.parent))});
        t.entries.push_back({Id(v, 0x1F000001, 0x1F01), Wide(v, msg.subject)});
        if (msg.messageId)
            t.entries.push_back({Id(v, 0x1E000002, 0x1E02), Narrow(msg.messageId->substr(1, msg.messageId->size() - 2))});
        if (!msg.from.empty())
            t.entries.push_back({Id(v, 0x0D000003, 0x0D03), Addresses(v, msg.from)});
        if (!msg.to.empty())
            t.entries.push_back({Id(v, 0x0D00001E, 0x0D1E), Addresses(v, msg.to)});
        if (!msg.cc.empty())
            t.entries.push_back({Id(v, 0x0D00001F, 0x0D1F), Addresses(v, msg.cc)});
        if (msg.htmlBody) {
            t.entries.push_back({Id(v, 0x1F00001E, 0x1F1E), Wide(v, *msg.htmlBody)});
            t.entries.push_back({Id(v, 0x0B00001F, 0x0B1F), U8(1)});
        } else if (msg.plainBody) {
            t.entries.push_back({Id(v, 0x1F00001E, 0x1F1E), Wide(v, *msg.plainBody)});
        }
        t.entries.push_back({Id(v, 0x4D000001, 0x0701), MessageDate(v, msg.sent)});
        if (v == 1) {
            t.entries.push_back({0x0B00004B, U8(msg.partial ? 1 : 0)});
            t.entries.push_back({0x0B00017D, U8(msg.read ? 1 : 0)});
        } else {
            uint32_t status = (msg.partial ? 0x02020000u : 0u) | (msg.read ? 0x2u : 0u);
            t.entries.push_back({0x0303, U32(0, status)});
        }
        if (!msg.categories.empty())
            t.entries.push_back({Id(v, 0x0D000080, 0x0D80), Categories(v, msg.categories)});
        if (!msg.attachmentNames.empty()) {
            std::vector<Bytes> records;
            for (size_t i = 0; i < msg.attachmentNames.size(); ++i) {
                Table a;
                a.idsInUpperHalf = v == 0;
                a.entries.push_back({Id(v, 0x1F000134, 0x1F01), Wide(v, msg.attachmentNames[i])});
                a.entries.push_back({Id(v, 0x1E000004, 0x1E04), Narrow("part" + std::to_string(i))});
                records.push_back(BuildTable(v, a));
            }
            t.entries.push_back({Id(v, 0x0D000021, 0x0D21), RecordList(v, records)});
        }
        if (writeSource) {
            t.entries.push_back({Id(v, 0x03000007, 0x0307), SourceRef(v, msg.sourceNumber, msg.sourceId)});
            const std::string path = relocate
                ? "Message Sources/Moved/m" + std::to_string(msg.id) + Ext(v, "MsgSource")
                : ContentPath(v, "Message Sources", "x27_", ".olk14MsgSource", ".olk15MsgSource", msg.sourceNumber,
                              msg.sourceId);
            WriteFile(file(path), RecordFile(v, kSource, Narrow(msg.source), msg.sourceId, msg.sourceNumber));
            if (relocate)
                msg.relocatedTo = file(path);
        } else if (v == 0) {
            t.entries.push_back({0x0307, U32(0, 0xFFFFFFFFu)});
        }
        const std::string path = "Messages/" + name + Ext(v, "message");
        WriteFile(file(path), RecordFile(v, kMessage, BuildTable(v, t)));
        m.messages[path] = msg;
    };
    const std::string source1 = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Hello\r\n"
                                "Message-ID: <abc@example.org>\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\n\r\nHi Bob.\r\n";
    ManifestMessage m1;
    m1.id = 100;
    m1.parent = 10;
    m1.subject = u"Hello";
    m1.messageId = "<abc@example.org>";
    m1.from = {{"ann@example.org", u"Ann"}};
    m1.to = {{"bob@example.org", u"Bob"}, {"cy@example.org", u"Cy \u00e9"}};
    m1.cc = {{"dee@example.org", u""}};
    m1.htmlBody = u"<p>Hi Bob.</p>";
    m1.sent = 1796119200;
    m1.read = true;
    m1.categories = {5, 9};
    m1.attachmentNames = {u"a.txt", u"b.png"};
    m1.source = source1;
    m1.sourceNumber = 1234567;
    m1.sourceId = MakeId(10);
    message("m100", m1, true, false);

    ManifestMessage m2;
    m2.id = 101;
    m2.parent = 11;
    m2.subject = u"No source";
    m2.plainBody = u"plain text";
    m2.sent = 1796119300;
    m2.partial = true;
    message("Deep/m101", m2, false, false);

    ManifestMessage m3;
    m3.id = 102;
    m3.parent = 999;
    m3.subject = u"Lost parent";
    m3.sent = 1796119400;
    message("m102", m3, false, false);

    ManifestMessage m4;
    m4.id = 103;
    m4.parent = 0;
    m4.subject = u"Parent zero";
    m4.sent = 1796119500;
    message("m103", m4, false, false);

    ManifestMessage m5;
    m5.id = 104;
    m5.parent = 10;
    m5.subject = u"Relocated";
    m5.messageId = "<moved@example.org>";
    m5.sent = 1796119600;
    m5.source = "Subject: Relocated\r\nMessage-ID: <moved@example.org>\r\n\r\nmoved body\r\n";
    m5.sourceNumber = 42;
    m5.sourceId = MakeId(200);
    message("m104", m5, true, true);

    // A source no message names, and a resource fork beside it.
    const std::string orphan = ContentPath(v, "Message Sources", "x27_", ".olk14MsgSource", ".olk15MsgSource", 777,
                                           MakeId(77));
    WriteFile(file(orphan), RecordFile(v, kSource, Narrow("Subject: Orphan\r\n\r\nalone\r\n"), MakeId(77), 777));
    m.nonRecords.push_back(orphan);
    WriteFile(file(std::string("Messages/._m100") + Ext(v, "message")), Bytes(4096, 0));
    m.nonRecords.push_back(std::string("Messages/._m100") + Ext(v, "message"));

    // Contacts: a person with a photo, and a group.
    const std::string photo = "\x89PNG\r\n\x1a\nphoto-bytes";
    WriteFile(file(ContentPath(v, "Images", "x22_", ".olk14Image", ".olk15Image", 42, MakeId(33))),
              RecordFile(v, 0x494D4745, Narrow(photo)));
    {
        Table t;
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, 200)});
        t.entries.push_back({Id(v, 0x1F000001, 0x1F01), Wide(v, u"Ann")});
        t.entries.push_back({Id(v, 0x1F000002, 0x1F02), WideUtf8("M\xc3\xbcller")});
        t.entries.push_back({Id(v, 0x03000064, 0x0364), U32(v, 3)});
        t.entries.push_back({Id(v, 0x030000E4, 0x03E4), U32(v, 0x24)});
        t.entries.push_back({Id(v, 0x1D000066, 0x1D66), Narrow("ann@work.example")});
        t.entries.push_back({Id(v, 0x1D000067, 0x1D67), Narrow("ann@home.example")});
        t.entries.push_back({Id(v, 0x1D000068, 0x1D68), Narrow("ann@other.example")});
        if (v == 1) {
            const auto photoId = MakeId(33);
            Bytes ref(photoId.begin(), photoId.end());
            t.entries.push_back({0x030003E8, ref});
        } else {
            t.entries.push_back({0x03E8, U32(0, 42)});
        }
        const std::string path = std::string("Contacts/Ann") + Ext(v, "contact");
        WriteFile(file(path), RecordFile(v, kContact, BuildTable(v, t)));
        ManifestContact c;
        c.id = 200;
        c.firstName = u"Ann";
        c.lastName = u"M\u00fcller";
        c.workEmails = {"ann@work.example"};
        c.homeEmails = {"ann@home.example"};
        c.photo = photo;
        m.contacts[path] = c;
    }
    {
        ManifestContact c;
        c.id = 201;
        c.firstName = u"Team";
        c.group = true;
        c.members = {{"ann@example.org", u"Ann"}, {"bob@example.org", u"Bob"}};
        Table t;
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, 201)});
        t.entries.push_back({Id(v, 0x1F000001, 0x1F01), Wide(v, c.firstName)});
        std::vector<Bytes> entries;
        for (const auto& member : c.members) {
            Bytes entry = AddressEntry(v, member.address, member.name);
            // The stored length counts 8 bytes more than the entry holds.
            entries.push_back(entry);
        }
        t.entries.push_back({Id(v, 0x0D00009F, 0x0D9F), RecipientList(v, entries)});
        const std::string path = std::string("Contacts/Team") + Ext(v, "contact");
        WriteFile(file(path), RecordFile(v, kContact, BuildTable(v, t)));
        m.contacts[path] = c;
    }

    // Events: a recurring one with a time zone and attendees, and a plain one.
    {
        ManifestEvent e;
        e.id = 300;
        e.subject = u"Standup";
        e.location = u"Room 1";
        e.uid = "uid-300";
        e.start = 1796119200;
        e.end = 1796121000;
        e.recurring = true;
        e.timeZone = "Europe/Berlin";
        e.attendees = {{"ann@example.org", u"Ann", 0}, {"room@example.org", u"Room", 2}, {"opt@example.org", u"", 1}};
        Table t;
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, 300)});
        t.entries.push_back({Id(v, 0x1F000002, 0x1F02), Wide(v, e.subject)});
        t.entries.push_back({Id(v, 0x1F000004, 0x1F04), Wide(v, e.location)});
        t.entries.push_back({Id(v, 0x1E000004, 0x1E04), Narrow(e.uid)});
        t.entries.push_back({Id(v, 0x03000013, 0x0313), U32(v, static_cast<uint32_t>((e.start + 11644473600LL) / 60))});
        t.entries.push_back({Id(v, 0x03000014, 0x0314), U32(v, static_cast<uint32_t>((e.end + 11644473600LL) / 60))});
        t.entries.push_back({Id(v, 0x0B000003, 0x0B03), U8(1)});
        t.entries.push_back({Id(v, 0x0D000002, 0x0D02), BuildTable(v, {{{0x52524C45, U32(v, 1)}, {0x52524C46, U32(v, 2)}}})});
        t.entries.push_back({Id(v, 0x0D000009, 0x0D09), BuildTable(v, {{{0x4346747A, Narrow(*e.timeZone)}}})});
        std::vector<Bytes> attendees;
        for (const auto& a : e.attendees) {
            Table at;
            at.entries.push_back({Id(v, 0x1E000001, 0x1E01), Narrow(a.address)});
            if (!a.name.empty())
                at.entries.push_back({Id(v, 0x1F000001, 0x1F01), Wide(v, a.name)});
            if (a.type != 1)
                at.entries.push_back({Id(v, 0x03000001, 0x0301), U32(v, a.type)});
            attendees.push_back(BuildTable(v, at));
        }
        t.entries.push_back({Id(v, 0x0D00000B, 0x0D0B), RecordList(v, attendees)});
        const std::string path = std::string("Events/Standup") + Ext(v, "event");
        WriteFile(file(path), RecordFile(v, kEvent, BuildTable(v, t)));
        m.events[path] = e;
    }
    {
        ManifestEvent e;
        e.id = 301;
        e.subject = u"Lunch";
        e.start = 1796130000;
        e.end = 1796133600;
        Table t;
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, 301)});
        t.entries.push_back({Id(v, 0x1F000002, 0x1F02), Wide(v, e.subject)});
        t.entries.push_back({Id(v, 0x03000013, 0x0313), U32(v, static_cast<uint32_t>((e.start + 11644473600LL) / 60))});
        t.entries.push_back({Id(v, 0x03000014, 0x0314), U32(v, static_cast<uint32_t>((e.end + 11644473600LL) / 60))});
        const std::string path = std::string("Events/Lunch") + Ext(v, "event");
        WriteFile(file(path), RecordFile(v, kEvent, BuildTable(v, t)));
        m.events[path] = e;
    }

    // A task and a note.
    {
        const std::string path = std::string("Tasks/Call") + Ext(v, "task");
        WriteFile(file(path), RecordFile(v, kTask,
                                         BuildTable(v, {{{Id(v, 0x03000000, 0x2000), U32(v, 400)},
                                                         {Id(v, 0x1F000001, 0x1F01), Wide(v, u"Call Ann")}}})));
        m.tasks[path] = u"Call Ann";
        const std::string note = std::string("Notes/Idea") + Ext(v, "note");
        WriteFile(file(note), RecordFile(v, kNote,
                                         BuildTable(v, {{{Id(v, 0x03000000, 0x2000), U32(v, 500)},
                                                         {Id(v, 0x1F000137, 0x1F01), Wide(v, u"Idea")}}})));
        m.notes[note] = u"Idea";
    }
    return m;
}

void WriteBulkFolder(int v, const std::string& root, int messages, int contacts)
{
    for (int i = 0; i < messages; ++i) {
        const uint32_t number = static_cast<uint32_t>(i + 1);
        std::array<uint8_t, 16> id = MakeId(static_cast<uint8_t>(i));
        id[15] = static_cast<uint8_t>(i >> 8);
        id[14] = static_cast<uint8_t>(i >> 16);
        Table t;
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, 1000 + number)});
        t.entries.push_back({Id(v, 0x03000152, 0x0301), U32(v, 10)});
        t.entries.push_back({Id(v, 0x1F000001, 0x1F01), Wide(v, u"Bulk message subject")});
        t.entries.push_back({Id(v, 0x1E000002, 0x1E02), Narrow("bulk" + std::to_string(i) + "@example.org")});
        t.entries.push_back({Id(v, 0x0D000003, 0x0D03), Addresses(v, {{"ann@example.org", u"Ann"}})});
        t.entries.push_back({Id(v, 0x0D00001E, 0x0D1E), Addresses(v, {{"bob@example.org", u"Bob"}, {"cy@example.org", u"Cy"}})});
        t.entries.push_back({Id(v, 0x1F00001E, 0x1F1E), Wide(v, std::u16string(200, u'x'))});
        t.entries.push_back({Id(v, 0x4D000001, 0x0701), MessageDate(v, 1796119200 + i)});
        t.entries.push_back({Id(v, 0x03000007, 0x0307), SourceRef(v, number, id)});
        WriteFile(root + "/Messages/" + std::to_string(i / 1000) + "/m" + std::to_string(i) + Ext(v, "message"),
                  RecordFile(v, kMessage, BuildTable(v, t)));
        WriteFile(root + "/" + ContentPath(v, "Message Sources", "x27_", ".olk14MsgSource", ".olk15MsgSource", number, id),
                  RecordFile(v, kSource, Narrow("Subject: Bulk\r\n\r\n" + std::string(1500, 'b')), id, number));
    }
    for (int i = 0; i < contacts; ++i) {
        Table t;
        t.entries.push_back({Id(v, 0x03000000, 0x2000), U32(v, static_cast<uint32_t>(50000 + i))});
        t.entries.push_back({Id(v, 0x1F000001, 0x1F01), Wide(v, u"First")});
        t.entries.push_back({Id(v, 0x1F000002, 0x1F02), Wide(v, u"Last")});
        t.entries.push_back({Id(v, 0x03000064, 0x0364), U32(v, 1)});
        t.entries.push_back({Id(v, 0x1D000066, 0x1D66), Narrow("c" + std::to_string(i) + "@example.org")});
        WriteFile(root + "/Contacts/c" + std::to_string(i) + Ext(v, "contact"), RecordFile(v, kContact, BuildTable(v, t)));
    }
}

}  // namespace olkbuild
