// Writes a builder PST or OST file for manual checks, the acceptance runs and the benchmarks:
//   pstbuild OUT ansi|unicode|ost none|permute|cyclic FOLDERS MESSAGES [LONG-BODY-EVERY
//            [BIG-ATTACHMENT-EVERY BIG-ATTACHMENT-MAX]]
// With the last two, every BIG-ATTACHMENT-EVERY-th message (counted over the whole file) gets one
// more attachment of 1 to BIG-ATTACHMENT-MAX bytes, its size and bytes fixed by its number.
//   pstbuild OUT ansi|unicode|ost none|permute|cyclic rich
// writes one folder of messages with multi-valued and OLE-date values, embedded messages two deep,
// named properties in several property sets and messages whose only body is compressed RTF (one
// wrapping HTML, one an RTF document of its own): the seed of the messaging fuzz targets.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest::PstBuilder;

namespace {

// Changes the folders in place. Both `every` and `largest` are used as divisors, so neither may be
// zero; main tests that before the call. The running number carries on from one folder to the
// next: with `every` 3 and two folders of four messages, messages 3 and 6 get an attachment, the
// second of them in the second folder.
void AddBigAttachments(std::vector<FolderSpec>& folders, size_t every, size_t largest)
{
    size_t number = 0;
    for (auto& folder : folders) {
        for (auto& message : folder.messages) {
            // The number is raised before the test, so the first message is 1 and an `every` of 1
            // selects each message.
            if (++number % every != 0)
                continue;
            // The seed depends on the message number alone, so the same arguments give the same
            // bytes on every run. The product wraps at 32 bits.
            uint32_t state = uint32_t(number) * 2654435761u + 7;
            AttachmentSpec a;
            a.filename = "big" + std::to_string(number) + ".bin";
            // Widened to 64 bits, so this product does not wrap as the seed does. The remainder is
            // 0 to largest - 1, and the added 1 rules out an empty attachment. Message 3 with a
            // largest of 1000: 7963307283 % 1000 = 283, so 284 bytes.
            a.payload.resize(1 + size_t((uint64_t(number) * 2654435761u) % largest));
            for (auto& b : a.payload) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                b = uint8_t(state);
            }
            message.attachments.push_back(std::move(a));
        }
    }
}

// Writes the low byte first whatever the byte order of the host: Le(0x1234, 4) is 34 12 00 00.
// Higher bytes that do not fit in `width` are dropped; `width` must not exceed 8, since the shift
// would then reach the size of the type.
Bytes Le(uint64_t value, size_t width)
{
    Bytes b(width);
    for (size_t i = 0; i < width; ++i)
        b[i] = uint8_t(value >> (8 * i));
    return b;
}

// With the table, the result is a 4-byte count, one 4-byte offset for each part, then the parts;
// offsets count from the start of the value. Parts of 3 and 0 bytes give count 2 and offsets 12
// and 15, so an empty part starts where the value ends. Without the table the parts simply follow
// one another, which suits elements of a fixed width.
Bytes Joined(const std::vector<Bytes>& parts, bool withTable)
{
    Bytes out = withTable ? Le(parts.size(), 4) : Bytes{};
    uint32_t at = uint32_t(4 + 4 * parts.size());
    for (const auto& p : parts) {
        if (withTable) {
            const Bytes o = Le(at, 4);
            out.insert(out.end(), o.begin(), o.end());
        }
        at += uint32_t(p.size());
    }
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A compressed RTF value of literal runs only (a zero control byte before every eight bytes), with
// the CRC the format asks for (the standard table, initial value 0, no final inversion).
Bytes CompressedRTF(const std::string& rtf)
{
    // Ten characters become twelve bytes: a control byte, eight literals, another control byte,
    // two literals.
    Bytes content;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (i % 8 == 0)
            content.push_back(0);
        content.push_back(uint8_t(rtf[i]));
    }
    // The CRC runs over the control bytes as well as the text but not over the header, so the
    // content has to be complete before this loop.
    uint32_t crc = 0;
    for (uint8_t byte : content) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The first field counts what follows it: the content and the three other 4-byte header
    // fields, hence the 12. Ten characters of RTF give 12 + 12 = 24, while the next field holds
    // the plain length, 10.
    Bytes out = Le(content.size() + 12, 4);
    for (const Bytes& field : {Le(rtf.size(), 4), Le(0x75465A4C, 4), Le(crc, 4)})
        out.insert(out.end(), field.begin(), field.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Fills `options` as well as returning the folders, so it has to run before BuildStore is given
// those options.
std::vector<FolderSpec> RichFolders(StoreOptions& options)
{
    const Bytes own = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes publicStrings = {0x29, 0x03, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    options.namedProps = {{publicStrings, true, 0, "Keywords"}, {own, false, 7, ""}, {own, true, 0, "Caf\xC3\xA9"}};
    // The messages are built from the innermost outwards, because make_shared copies the spec it
    // is given: a change made to `inner` after it is attached to `middle` would not reach the
    // file.
    MessageSpec inner;
    inner.subject = "inner";
    inner.recipients.push_back({"Inner", "inner@example.org", 2});
    inner.attachments.push_back({"deep.txt", Bytes{'h', 'i'}});
    MessageSpec middle;
    middle.subject = "middle";
    AttachmentSpec innerAttachment{"inner.msg", {}, 5, std::make_shared<MessageSpec>(inner), {}};
    middle.attachments.push_back(innerAttachment);
    MessageSpec outer;
    outer.subject = "outer";
    outer.recipients.push_back({"To", "to@example.org", 1});
    outer.attachments.push_back({"middle.msg", {}, 5, std::make_shared<MessageSpec>(middle), {}});
    outer.attachments.push_back({"file.bin", Bytes(64, 0x42)});
    double date = 45000.5;
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof date);
    // Copies the bit pattern of the double into an integer so that Le can write it low byte first.
    // The half in 45000.5 is a time of day, noon.
    __builtin_memcpy(&bits, &date, sizeof bits);
    // The strings and binaries vary in length and need the offset table; the two 8-byte times do
    // without. The second binary element is empty on purpose of the layout: its offset, 15, equals
    // the length of the value.
    outer.extraProps = {
        {0x8002, 0x101F, Joined({Bytes{'a', 0}, Bytes{1, 0, 1, 0, 'b', 0}}, true)},
        {0x8003, 0x101E, Joined({Bytes{'C', 0xE9}, Bytes{0x80}}, true)},
        {0x8004, 0x1040, Joined({Le(116444736000000000ull, 8), Le(132000000000000000ull, 8)}, false)},
        {0x8000, 0x1102, Joined({Bytes{1, 2, 3}, Bytes{}}, true)},
        {0x8001, 0x0007, Le(bits, 8)},
    };
    MessageSpec wrappedHTML;
    wrappedHTML.subject = "rtf html";
    wrappedHTML.withoutBody = true;
    wrappedHTML.extraProps = {
        {0x1009, 0x0102,
         CompressedRTF("{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
                       "{\\*\\htmltag19 <html>}\\htmlrtf {\\htmlrtf0 Caf\\'e9 \\u8364?{\\f0 \\'c0}\\htmlrtf\\par}"
                       "\\htmlrtf0{\\*\\htmltag27 </html>}}")}};
    MessageSpec document;
    document.subject = "rtf document";
    document.withoutBody = true;
    // Without \fromhtml in its header, this text counts as RTF in its own right.
    document.extraProps = {{0x1009, 0x0102, CompressedRTF("{\\rtf1\\ansi\\ansicpg1252\\pard hello {\\b world}\\par}")}};
    // `middle` is written twice, as a message of the folder and as the attachment inside `outer`.
    return {{"Rich", {outer, middle, wrappedHTML, document}, {}}};
}

// Right for ASCII only: each byte becomes one code unit with a zero high byte, so "ab" is 61 00 62
// 00. No terminator is added.
Bytes Utf16(const std::string& ascii)
{
    Bytes out;
    for (const char c : ascii) {
        out.push_back(uint8_t(c));
        out.push_back(0);
    }
    return out;
}

// A "Contacts" folder of `count` contacts: names, an e-mail address, phones, a home address and
// a note, each contact its own values.
std::vector<FolderSpec> ContactFolders(StoreOptions& options, size_t count)
{
    const Bytes address = {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    // The order of these two calls matters: the entries 0x8002 and 0x8003 in each contact's
    // extraProps rely on the ids noted here.
    options.namedProps.push_back({address, false, 0x8083, ""});  // id 0x8002: e-mail 1
    options.namedProps.push_back({address, false, 0x8082, ""});  // id 0x8003: its address type
    FolderSpec folder{"Contacts", {}, {}};
    folder.containerClass = "IPF.Contact";
    for (size_t k = 0; k < count; ++k) {
        const std::string n = std::to_string(k);
        MessageSpec m;
        m.subject = "Person " + n + " Example";
        m.body = "Met at the conference, table " + n + ".\r\nCall back before Friday.";
        m.messageClass = "IPM.Contact";
        // The contact's number is appended to the fixed text, so phone numbers grow with it:
        // contact 7 has +1 555 017, contact 12 has +1 555 0112.
        m.extraProps = {{0x3A06, 0x001F, Utf16("Person " + n)},          {0x3A11, 0x001F, Utf16("Example")},
                        {0x3001, 0x001F, Utf16("Person " + n + " Example")}, {0x3A16, 0x001F, Utf16("Company " + n)},
                        {0x3A08, 0x001F, Utf16("+1 555 01" + n)},        {0x3A1C, 0x001F, Utf16("+1 555 02" + n)},
                        {0x3A09, 0x001F, Utf16("+1 555 03" + n)},        {0x3A5D, 0x001F, Utf16(n + " Main Street")},
                        {0x3A59, 0x001F, Utf16("Springfield")},          {0x3A5B, 0x001F, Utf16("12345")},
                        {0x8002, 0x001F, Utf16("person" + n + "@example.com")}, {0x8003, 0x001F, Utf16("SMTP")}};
        folder.messages.push_back(m);
    }
    return {folder};
}

}  // namespace

int main(int argc, char** argv)
{
    // The contacts and rich forms have three and four arguments, counts the general form does not
    // accept, so the forms cannot be confused.
    if (argc == 4 && std::string(argv[2]) == "contacts") {
        StoreOptions options;
        // Has to come before BuildStore, which needs the named properties this call adds. A COUNT
        // that is not a number reads as 0 and gives an empty folder.
        const auto folders = ContactFolders(options, std::strtoul(argv[3], nullptr, 10));
        WriteBytes(argv[1], BuildStore(options, folders));
        return 0;
    }
    if (argc == 5 && std::string(argv[4]) == "rich") {
        StoreOptions options;
        const std::string variant = argv[2];
        const std::string crypt = argv[3];
        // A word other than ansi or ost selects Unicode, and in the next line one other than none
        // or cyclic selects Permute.
        options.ndb.variant = variant == "ansi" ? Variant::Ansi : variant == "ost" ? Variant::Ost2013 : Variant::Unicode;
        options.ndb.crypt = crypt == "none" ? Crypt::None : crypt == "cyclic" ? Crypt::Cyclic : Crypt::Permute;
        const auto folders = RichFolders(options);
        WriteBytes(argv[1], BuildStore(options, folders));
        return 0;
    }
    // Eight is left out because the two big-attachment arguments come only as a pair.
    if (argc != 6 && argc != 7 && argc != 9) {
        std::fprintf(stderr,
                     "usage: %s OUT ansi|unicode|ost none|permute|cyclic FOLDERS MESSAGES [LONG-BODY-EVERY "
                     "[BIG-ATTACHMENT-EVERY BIG-ATTACHMENT-MAX]]\n       %s OUT contacts COUNT\n",
                     argv[0], argv[0]);
        return 2;
    }
    StoreOptions options;
    const std::string variant = argv[2];
    const std::string crypt = argv[3];
    options.ndb.variant = variant == "ansi" ? Variant::Ansi : variant == "ost" ? Variant::Ost2013 : Variant::Unicode;
    options.ndb.crypt = crypt == "none" ? Crypt::None : crypt == "cyclic" ? Crypt::Cyclic : Crypt::Permute;
    const size_t longBodyEvery = argc >= 7 ? std::strtoul(argv[6], nullptr, 10) : 5;
    auto folders = GenerateFolders(std::strtoul(argv[4], nullptr, 10), std::strtoul(argv[5], nullptr, 10), 1, longBodyEvery);
    if (argc == 9) {
        const size_t every = std::strtoul(argv[7], nullptr, 10);
        const size_t largest = std::strtoul(argv[8], nullptr, 10);
        // A zero for either value, which is also what strtoul returns for text that is no number,
        // turns the big attachments off and keeps zero out of the divisions.
        if (every != 0 && largest != 0)
            AddBigAttachments(folders, every, largest);
    }
    WriteBytes(argv[1], BuildStore(options, folders));
    return 0;
}
