// olk-seeds DIR: writes the seed inputs of the Outlook for Mac fuzz targets from the record
// builder into DIR/olk_table, DIR/olk_lists, DIR/olk_message, DIR/olk_contact_event and
// DIR/olk_message_rfc.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/olkbuilder/OLKBuilder.h"

namespace {

using namespace olkbuild;

// A seed is the selector byte, then the kind byte if one is given, then the body. Selector 1 with
// kind 2 starts the file with 01 02; the default kind of -1 leaves that byte out, so the body
// follows the selector directly.
void Seed(const std::string& dir, const std::string& name, uint8_t selector, const Bytes& body, int kind = -1)
{
    Bytes bytes{selector};
    if (kind >= 0)
        bytes.push_back(static_cast<uint8_t>(kind));
    bytes.insert(bytes.end(), body.begin(), body.end());
    WriteFile(dir + "/" + name, bytes);
}

// Returns what follows the fixed file header, which is 40 bytes in layout 1 and 20 in layout 0. A
// file no longer than its header gives an empty result instead of an invalid range.
Bytes DataSection(const std::filesystem::path& file, int v)
{
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t header = v == 1 ? 40 : 20;
    return bytes.size() > header ? Bytes(bytes.begin() + header, bytes.end()) : Bytes{};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: olk-seeds DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string scratch = (std::filesystem::temp_directory_path() / "velmoor-olk-seeds").string();
    // Leftovers of an interrupted run would otherwise be picked up by the directory walk below and
    // turned into seeds.
    std::filesystem::remove_all(scratch);
    for (int v : {0, 1}) {
        const std::string root = scratch + "/v" + std::to_string(v);
        WriteReferenceFolder(v, root);
        // The selector is the reverse of the layout number: layout 0 gives 1 and layout 1 gives 0.
        // The olk_message_rfc seeds take v itself instead, so the two must not be swapped.
        const uint8_t selector = v == 0 ? 1 : 0;
        // The tag starts the seed names, so the second layout's files do not overwrite the
        // first's.
        const std::string tag = v == 0 ? "v0" : "v1";
        // Tables: every record's data section, and the upper-half attachment form.
        int n = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            // Names starting with "._" are the companion files macOS writes for metadata, not
            // records.
            if (!entry.is_regular_file() || entry.path().filename().string().rfind("._", 0) == 0)
                continue;
            const std::string ext = entry.path().extension().string();
            const Bytes data = DataSection(entry.path(), v);
            if (ext.find("message") != std::string::npos)
                Seed(out + "/olk_message", tag + "-" + entry.path().stem().string(), selector, data);
            // The message writer's target reads its layout from bit 0 and skips one byte.
            if (ext.find("message") != std::string::npos)
                Seed(out + "/olk_message_rfc", tag + "-" + entry.path().stem().string(), static_cast<uint8_t>(v), data,
                     0);
            // The position in this list is the kind byte of the seed, so "task" is written as 2.
            // Reordering the names would change which kind a seed stands for.
            static const char* const kKinds[] = {"contact", "event", "task", "note", "folder"};
            for (int k = 0; k < 5; ++k)
                if (ext.find(kKinds[k]) != std::string::npos)
                    Seed(out + "/olk_contact_event", tag + "-" + entry.path().stem().string(), selector, data, k);
            // At most six table seeds are taken per layout. The walk has no fixed order, so which
            // records they are can differ between file systems.
            if (ext.find("Msg") == std::string::npos && ext.find("Image") == std::string::npos && n < 6)
                Seed(out + "/olk_table", tag + "-" + std::to_string(n++), selector, data);
        }
        Table upper{{{Id(v, 0x1F000134, 0x1F01), Wide(v, u"a.txt")}, {Id(v, 0x1E000004, 0x1E04), Narrow("cid")}}};
        upper.idsInUpperHalf = true;
        // Bit 1 of the selector goes with the upper-half id form set on the table: the byte is 3
        // for layout 0 and 2 for layout 1.
        Seed(out + "/olk_table", tag + "-upper", static_cast<uint8_t>(selector | 2), BuildTable(v, upper));
        // The first entry claims 0xFFFFFFF0 bytes for a four-character text. Added to an offset of
        // 16 or more, that length wraps in 32 bits, so a bounds check on the plain sum would pass.
        Seed(out + "/olk_table", tag + "-hostile-length", selector,
             BuildTable(v, {{{0x1F000001, Wide(v, u"abcd"), 0xFFFFFFF0u}, {0x1F000002, Wide(v, u"efgh")}}}));
        // Lists: attachments, attendees, recipients, hostile counts.
        const Bytes attachment = BuildTable(v, {{{Id(v, 0x1F000134, 0x1F01), Wide(v, u"a.txt")}}});
        Seed(out + "/olk_lists", tag + "-records", selector, RecordList(v, {attachment, attachment}));
        Seed(out + "/olk_lists", tag + "-recipients", selector,
             RecipientList(v, {AddressEntry(v, "ann@example.org", u"Ann"), AddressEntry(v, "", u"Bob")}));
        // The count is chosen to overflow when multiplied: 0x80000001 times 8 is just 8 in 32
        // bits, which would seem to fit the 12 bytes that follow.
        Seed(out + "/olk_lists", tag + "-count-wraps", selector, Concat({U32(v, 0x80000001u), Bytes(12, 1)}));
        // Here the entry's own lengths and the list's value are at the 32-bit maximum, while only
        // one short entry is present.
        Seed(out + "/olk_lists", tag + "-huge-lengths", selector,
             RecipientList(v, {AddressEntry(v, "a@b", u"N", 0xFFFFFFFFu, 0xFFFFFFFFu)}, 0xFFFFFFFFu));
        // A message with every header field, an HTML body and an inline and a plain attachment (whose
        // files the target's missing data folder lacks).
        const Bytes inlineAttachment = BuildTable(v, {{{Id(v, 0x1F000134, 0x1F01), Wide(v, u"a.png")},
                                                       {Id(v, 0x1E000140, 0x1E03), Narrow("c1")},
                                                       {Id(v, 0x1400012C, 0x0305), U32(v, 7)}}});
        const Bytes fileAttachment = BuildTable(v, {{{Id(v, 0x1F000134, 0x1F01), Wide(v, u"b.txt")},
                                                     {Id(v, 0x1400012C, 0x0305), U32(v, 8)}}});
        // The names carry quotes and a line break followed by header-like text. Copied unchanged
        // into a message header, the second would begin a line of its own; the subject below does
        // the same with "Bcc: x".
        const std::vector<Bytes> addresses = {AddressEntry(v, "ann@example.org", u"Ann \"A\""),
                                              AddressEntry(v, "", u"Bob\r\nX: 1")};
        const Table full{{{Id(v, 0x1F000001, 0x1F01), Wide(v, u"Subject \u00e9\r\nBcc: x")},
                          {Id(v, 0x1E000002, 0x1E02), Narrow("id@example.org")},
                          {Id(v, 0x0D000003, 0x0D03), RecipientList(v, addresses)},
                          {Id(v, 0x0D000006, 0x0D06), RecipientList(v, addresses)},
                          {Id(v, 0x0D00001E, 0x0D1E), RecipientList(v, addresses)},
                          {Id(v, 0x1F00001E, 0x1F1E), Wide(v, u"<p>Hi</p>\r\nFrom here")},
                          {Id(v, 0x0B00001F, 0x0B1F), U8(1)},
                          {Id(v, 0x1E000022, 0x1E22), Narrow("<parent@example.org>")},
                          {Id(v, 0x0D000021, 0x0D21), RecordList(v, {inlineAttachment, fileAttachment})}}};
        // The trailing 0 is the byte this target skips, not a kind.
        Seed(out + "/olk_message_rfc", tag + "-full", static_cast<uint8_t>(v), BuildTable(v, full), 0);
        // Kind 0 is "contact" in the list above. The group holds one member but is given a count
        // of 0xFFFFFFFF.
        Seed(out + "/olk_contact_event", tag + "-group-count", selector,
             BuildTable(v, {{{Id(v, 0x0D00009F, 0x0D9F), RecipientList(v, {AddressEntry(v, "a@b", u"A")}, 0xFFFFFFFFu)},
                             {Id(v, 0x03000064, 0x0364), U32(v, 0xFFFFFFFFu)}}}),
             0);
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
