// PST messages of builder files copied into the in-memory MAPI: every kind of property, named
// properties by name, whole 64-bit times, Unicode recipients, large and embedded attachments, and
// the answer 2 with a log line whenever a part did not arrive.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstring>
#include <functional>
#include <set>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "pst/messaging/MAPIMigration.h"
#include "pst/messaging/NameIdMap.h"
#include "tests/mapisim/SimJson.h"
#include "tests/platform/mapi/SimTestSupport.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using mapisimtest::GetProps;
using mapisimtest::Read;
using mapisimtest::Ref;
using mapisimtest::SimTest;
using mapisimtest::TagArray;

namespace {

const Bytes kPublicStrings = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
const Bytes kAppointment = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

constexpr uint64_t FileTimeOf(int64_t unixSeconds)
{
    return static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
}
// 2040-01-01, 4500-08-31 ("no end date") and 1900-01-01, with a sub-second part on the first.
constexpr uint64_t k2040 = FileTimeOf(2208988800LL) + 1234567;
constexpr uint64_t k4500 = FileTimeOf(79839129600LL);
constexpr uint64_t k1900 = FileTimeOf(-2208988800LL);

Bytes Le(uint64_t value, size_t width)
{
    Bytes b(width);
    for (size_t i = 0; i < width; ++i)
        b[i] = uint8_t(value >> (8 * i));
    return b;
}

Bytes Concat3(Bytes a, Bytes b, Bytes c)
{
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

// A multi-valued variable-size value: count, offsets, elements.
Bytes MvValue(const std::vector<Bytes>& elements)
{
    Bytes table = Le(elements.size(), 4);
    uint32_t at = uint32_t(4 + 4 * elements.size());
    for (const auto& e : elements) {
        const Bytes o = Le(at, 4);
        table.insert(table.end(), o.begin(), o.end());
        at += uint32_t(e.size());
    }
    for (const auto& e : elements)
        table.insert(table.end(), e.begin(), e.end());
    return table;
}

PropValue Raw(uint16_t id, uint16_t type, Bytes value)
{
    return PropValue {id, type, std::move(value)};
}

Bytes Payload(size_t size)
{
    Bytes bytes(size);
    uint32_t state = 78;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    return bytes;
}

MessageSpec Rich(Variant variant, size_t largeAttachment)
{
    MessageSpec m;
    m.subject = "Quarterly report \xE2\x82\xAC";
    m.body = "Body text";
    m.senderName = "Ann Lee";
    m.senderAddress = "ann@example.com";
    m.deliveryTime = k2040;
    m.recipients = {{"Bob \xC3\x89tienne", "bob@example.org", 1}, {"Cy", "cy@example.org", 2}};
    m.extraProps = {
        TimeProp(0x0039, k2040),
        TimeProp(0x6650, k4500),
        TimeProp(0x6651, k1900),
        Raw(0x6652, 0x0002, Le(0xFFFE, 2)),
        Raw(0x6653, 0x0005, Le(0x4004000000000000ULL, 8)),                 // 2.5
        Raw(0x6654, 0x0014, Le(0x0123456789ABCDEFULL, 8)),
        Raw(0x6655, 0x1003, Concat3(Le(1, 4), Le(2, 4), Le(0xFFFFFFFF, 4))),
        Raw(0x6656, 0x1040, Concat3(Le(k4500, 8), Le(k1900, 8), {})),
        Raw(0x6657, 0x0006, Le(5, 8)),                                      // currency: not carried
        Raw(0x6658, 0x101F, MvValue({{'a', 0, 0xAC, 0x20}, {}, {'z', 0}})),
        Raw(0x6659, 0x1102, MvValue({{1, 2, 3}, {0xFF}})),
        Raw(0x665A, 0x1002, Concat3(Le(7, 2), Le(0x8000, 2), {})),
        Raw(0x665B, 0x0004, Le(0x3FC00000, 4)),                             // 1.5f
        Raw(0x665C, 0x0007, Le(0x40E5F90000000000ULL, 8)),                  // an OLE date: not carried
        LongProp(0x0E08, 1234),                                             // message size: skipped
        StringProp(0x0E04, "Bob", variant),                                 // display to: skipped
        BoolProp(0x8002, true),                                             // named by number
        StringProp(0x8003, "Blue", variant),                                // named by name
    };
    AttachmentSpec byValue;
    byValue.filename = "data.bin";
    byValue.payload = Payload(largeAttachment);
    AttachmentSpec embedded;
    embedded.filename = "inner.msg";
    embedded.method = 5;
    embedded.embedded = std::make_shared<MessageSpec>();
    embedded.embedded->subject = "Inner";
    embedded.embedded->recipients = {{"Dee", "dee@example.net", 1}};
    AttachmentSpec innerText;
    innerText.filename = "inner.txt";
    innerText.payload = Bytes(1500, 0x42);
    embedded.embedded->attachments = {innerText};
    embedded.embedded->extraProps = {TimeProp(0x6650, k4500)};
    m.attachments = {byValue, embedded};
    return m;
}

// The value sets of one pffexport ItemValues file: per set, the tag and raw bytes of each entry.
using ValueSet = std::map<uint32_t, Bytes>;
std::vector<ValueSet> PffexportValues(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<ValueSet> sets;
    std::string line;
    uint32_t set = 0, entryType = 0, valueType = 0;
    Bytes* value = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("Set:", 0) == 0) {
            set = static_cast<uint32_t>(std::stoul(line.substr(4)));
            if (sets.size() <= set)
                sets.resize(set + 1);
            value = nullptr;
        } else if (line.rfind("Entry type:", 0) == 0) {
            entryType = static_cast<uint32_t>(std::stoul(line.substr(11), nullptr, 16));
        } else if (line.rfind("Value type:", 0) == 0) {
            valueType = static_cast<uint32_t>(std::stoul(line.substr(11), nullptr, 16));
        } else if (line == "Value:") {
            value = &sets[set][(entryType << 16) | valueType];
        } else if (value && line.rfind("0x", 0) == 0 && line.size() > 12) {
            std::istringstream hex(line.substr(12, 48));
            std::string byte;
            while (hex >> byte)
                value->push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        } else if (line.empty()) {
            value = nullptr;
        }
    }
    return sets;
}

// A value of the target in the bytes the PST stores for it.
Bytes StoredForm(const SPropValue& v)
{
    auto mv = [](const std::vector<Bytes>& elements) { return MvValue(elements); };
    switch (PROP_TYPE(v.ulPropTag)) {
    case 0x0002: return Le(static_cast<uint16_t>(v.Value.i), 2);
    case 0x0003: return Le(static_cast<uint32_t>(v.Value.l), 4);
    case 0x0004: return Le(std::bit_cast<uint32_t>(v.Value.flt), 4);
    case 0x000B: return Bytes {static_cast<uint8_t>(v.Value.b)};
    case 0x0005:
    case 0x0014:
    case 0x0040: return Le(static_cast<uint64_t>(v.Value.li), 8);
    case 0x001F: {
        Bytes out;
        for (const char16_t* p = v.Value.lpszW; *p; ++p) {
            out.push_back(static_cast<uint8_t>(*p));
            out.push_back(static_cast<uint8_t>(*p >> 8));
        }
        return out;
    }
    case 0x0102: return Bytes(v.Value.bin.lpb, v.Value.bin.lpb + v.Value.bin.cb);
    case 0x1002: {
        Bytes out;
        for (ULONG k = 0; k < v.Value.MVi.cValues; ++k)
            for (uint8_t b : Le(static_cast<uint16_t>(v.Value.MVi.lpi[k]), 2))
                out.push_back(b);
        return out;
    }
    case 0x1003: {
        Bytes out;
        for (ULONG k = 0; k < v.Value.MVl.cValues; ++k)
            for (uint8_t b : Le(static_cast<uint32_t>(v.Value.MVl.lpl[k]), 4))
                out.push_back(b);
        return out;
    }
    case 0x1014:
    case 0x1040: {
        Bytes out;
        for (ULONG k = 0; k < v.Value.MVli.cValues; ++k)
            for (uint8_t b : Le(static_cast<uint64_t>(v.Value.MVli.lpli[k]), 8))
                out.push_back(b);
        return out;
    }
    case 0x101F: {
        std::vector<Bytes> elements;
        for (ULONG k = 0; k < v.Value.MVszW.cValues; ++k) {
            Bytes e;
            for (const char16_t* p = v.Value.MVszW.lppszW[k]; *p; ++p) {
                e.push_back(static_cast<uint8_t>(*p));
                e.push_back(static_cast<uint8_t>(*p >> 8));
            }
            elements.push_back(e);
        }
        return mv(elements);
    }
    case 0x1102: {
        std::vector<Bytes> elements;
        for (ULONG k = 0; k < v.Value.MVbin.cValues; ++k)
            elements.emplace_back(v.Value.MVbin.lpbin[k].lpb, v.Value.MVbin.lpbin[k].lpb + v.Value.MVbin.lpbin[k].cb);
        return mv(elements);
    }
    default: return {};
    }
}

struct Built {
    TempDir dir;
    std::shared_ptr<pstsdk::pst> file;
    std::shared_ptr<pstsdk::message> message;

    Built(Variant variant, const MessageSpec& spec)
    {
        StoreOptions options;
        options.ndb.variant = variant;
        options.namedProps = {{kAppointment, false, 0x8215, ""}, {kPublicStrings, true, 0, "Colour"}};
        const auto path = WriteBytes(dir / "rich.pst", BuildStore(options, {{"Inbox", {spec}, {}}}));
        file = std::make_shared<pstsdk::pst>(SystemPath(path));
        const auto root = file->open_root_folder();
        const auto top = *root->subfolder_begin();
        const auto folder = *top->subfolder_begin();
        message = *folder->message_begin();
    }
};

// The global log into a temporary file for the length of a test.
class LogCapture {
public:
    LogCapture() : file_(std::tmpfile()), previous_(DraveneCommon::GlobalLogStream.exchange(file_)),
                   level_(DraveneCommon::LogLevel.exchange(DraveneCommon::LogDiagnostic)) {}
    ~LogCapture()
    {
        DraveneCommon::GlobalLogStream = previous_;
        DraveneCommon::LogLevel = level_;
        std::fclose(file_);
    }
    std::string Text() const
    {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            text.append(buffer, got);
        return text;
    }

private:
    FILE* file_;
    FILE* previous_;
    int32_t level_;
};

class Migration : public SimTest {
protected:
    std::unique_ptr<Read> Props(IMAPIProp* object, std::initializer_list<ULONG> tags)
    {
        return GetProps(object, TagArray(tags));
    }
    ULONG NamedId(const Bytes& set, bool isString, LONG id, const std::u16string& name)
    {
        mapisim::PropName p;
        std::memcpy(&p.guid, set.data(), 16);
        p.isString = isString;
        p.id = id;
        p.name = name;
        return store->IdOfName(p, false);
    }
};

uint64_t Ticks(const FILETIME& ft)
{
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

TEST_F(Migration, EveryPartArrivesWithItsOwnValues)
{
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        SCOPED_TRACE(variant == Variant::Ansi ? "ANSI" : "Unicode");
        Built built(variant, Rich(variant, 9 * 1024 * 1024 + 7));
        Ref<IMessage> target(NewMessage());
        LogCapture log;
        ASSERT_EQ(DraveneMIMEEngineCommon::MigratePSTMessageToMAPI(*built.message, *built.file, target.get()), 0)
            << log.Text();
        EXPECT_EQ(log.Text().find("[Error]"), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("No migration for this property : " + std::to_string(0x66570006)), std::string::npos)
            << "the currency value is named in the log: " << log.Text();

        auto read = Props(target.get(), {PR_SUBJECT_W, 0x00390040, 0x66500040, 0x66510040, 0x66520002, 0x66530005,
                                         0x66540014, 0x66551003, 0x66561040, 0x66570006, PR_MESSAGE_SIZE});
        EXPECT_EQ(std::u16string((*read)[0].Value.lpszW), u"Quarterly report €") << "PT_UNICODE on the target";
        EXPECT_EQ(Ticks((*read)[1].Value.ft), k2040);
        EXPECT_EQ(Ticks((*read)[2].Value.ft), k4500);
        EXPECT_EQ(Ticks((*read)[3].Value.ft), k1900);
        EXPECT_EQ((*read)[4].Value.i, -2);
        EXPECT_EQ((*read)[5].Value.dbl, 2.5);
        EXPECT_EQ((*read)[6].Value.li, 0x0123456789ABCDEFLL);
        ASSERT_EQ((*read)[7].Value.MVl.cValues, 3u);
        EXPECT_EQ((*read)[7].Value.MVl.lpl[2], -1);
        ASSERT_EQ((*read)[8].Value.MVft.cValues, 2u);
        EXPECT_EQ(Ticks((*read)[8].Value.MVft.lpft[0]), k4500);
        EXPECT_EQ(PROP_TYPE((*read)[9].ulPropTag), ::PT_ERROR) << "currency is not carried";
        EXPECT_NE((*read)[10].Value.l, 1234) << "the size is the target's own";

        // Named properties land on the target's ids for the same names.
        const ULONG numbered = NamedId(kAppointment, false, 0x8215, u"");
        const ULONG named = NamedId(kPublicStrings, true, 0, u"Colour");
        ASSERT_NE(numbered, 0u);
        ASSERT_NE(named, 0u);
        auto namedRead = Props(target.get(), {PROP_TAG(::PT_BOOLEAN, numbered), PROP_TAG(::PT_UNICODE, named)});
        EXPECT_EQ((*namedRead)[0].Value.b, 1);
        EXPECT_EQ(std::u16string((*namedRead)[1].Value.lpszW), u"Blue");

        // Recipients, their texts in Unicode.
        Ref<IMAPITable> recipients;
        ASSERT_EQ(target->GetRecipientTable(MAPI_UNICODE, recipients.out()), S_OK);
        ULONG rows = 0;
        ASSERT_EQ(recipients->GetRowCount(0, &rows), S_OK);
        EXPECT_EQ(rows, 2u);
        const std::string dump = mapisim::DumpMessage(target.get());
        EXPECT_NE(dump.find("Bob \xC3\x89tienne"), std::string::npos);
        EXPECT_EQ(dump.find("001E\""), std::string::npos) << "no 8-bit text anywhere: " << dump.substr(0, 2000);

        // The attachments: the large one whole, the embedded one with its own parts.
        Ref<IAttach> data;
        ASSERT_EQ(target->OpenAttach(0, nullptr, 0, data.out()), S_OK);
        auto bytes = Props(data.get(), {PR_ATTACH_DATA_BIN});
        ASSERT_EQ(PROP_TYPE((*bytes)[0].ulPropTag), ::PT_BINARY);
        EXPECT_EQ(Bytes((*bytes)[0].Value.bin.lpb, (*bytes)[0].Value.bin.lpb + (*bytes)[0].Value.bin.cb),
                  Payload(9 * 1024 * 1024 + 7));
        Ref<IAttach> holder;
        ASSERT_EQ(target->OpenAttach(1, nullptr, 0, holder.out()), S_OK);
        Ref<IMessage> inner;
        ASSERT_EQ(holder->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, reinterpret_cast<IUnknown**>(inner.out())),
                  S_OK);
        auto innerRead = Props(inner.get(), {PR_SUBJECT_W, 0x66500040});
        EXPECT_EQ(std::u16string((*innerRead)[0].Value.lpszW), u"Inner");
        EXPECT_EQ(Ticks((*innerRead)[1].Value.ft), k4500);
        Ref<IMAPITable> innerAttachments;
        ASSERT_EQ(inner->GetAttachmentTable(0, innerAttachments.out()), S_OK);
        ASSERT_EQ(innerAttachments->GetRowCount(0, &rows), S_OK);
        EXPECT_EQ(rows, 1u);
    }
}

// Every property of the source that the migration carries is on the target under the same id (named
// ones under the target's id for the same name), text as Unicode, with the same value.
TEST_F(Migration, EveryCarriedPropertyOfTheSourceIsOnTheTarget)
{
    const std::set<uint32_t> skipped = {0x0E02001E, 0x0E02001F, 0x0E03001E, 0x0E03001F, 0x0E04001E, 0x0E04001F,
                                        0x0E080003, 0x0E1B000B, 0x6704000B, 0x6742000B, 0x67430014, 0x67F40014};
    const std::set<uint32_t> carried = {0x0002, 0x0003, 0x0004, 0x0005, 0x000B, 0x0014, 0x001E, 0x001F, 0x0040,
                                        0x0102, 0x1002, 0x1003, 0x1004, 0x1005, 0x1014, 0x101E, 0x101F, 0x1040, 0x1102};
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        SCOPED_TRACE(variant == Variant::Ansi ? "ANSI" : "Unicode");
        Built built(variant, Rich(variant, 3000));
        Ref<IMessage> target(NewMessage());
        ASSERT_EQ(DraveneMIMEEngineCommon::MigratePSTMessageToMAPI(*built.message, *built.file, target.get()), 0);
        const auto& bag = built.message->get_property_bag();
        const auto names = built.file->get_name_id_map();
        size_t compared = 0;
        for (uint32_t tag : bag.list_prop_tags()) {
            const uint32_t type = tag & 0xFFFF;
            if (skipped.count(tag) || !carried.count(type))
                continue;
            ULONG id = tag >> 16;
            if (id >= 0x8000) {
                const pstsdk::named_prop name = names->named_prop_at(id - 0x8000);
                mapisim::PropName p;
                std::memcpy(&p.guid, &name.set_guid.data1, 4);
                p.guid.Data2 = name.set_guid.data2;
                p.guid.Data3 = name.set_guid.data3;
                std::memcpy(p.guid.Data4, name.set_guid.data4.data(), 8);
                p.isString = name.is_string;
                p.id = static_cast<LONG>(name.id);
                p.name = name.name;
                id = store->IdOfName(p, false);
                ASSERT_NE(id, 0u) << std::hex << tag;
            }
            const ULONG targetType = type == 0x001E ? 0x001F : type == 0x101E ? 0x101F : type;
            auto read = GetProps(target.get(), TagArray {PROP_TAG(targetType, id)});
            const SPropValue& v = (*read)[0];
            SCOPED_TRACE(testing::Message() << std::hex << "source tag 0x" << tag);
            if (type == 0x001E || type == 0x001F) {
                const auto text = bag.read_string_prop(tag);
                if (text.empty()) {
                    EXPECT_EQ(PROP_TYPE(v.ulPropTag), ::PT_ERROR) << "an empty text is not set";
                    continue;
                }
                ASSERT_EQ(PROP_TYPE(v.ulPropTag), ::PT_UNICODE);
                EXPECT_EQ(std::u16string(v.Value.lpszW), text);
            } else if (type == 0x0102) {
                const auto bytes = bag.read_variable_value(tag);
                if (bytes.empty())
                    continue;
                ASSERT_EQ(PROP_TYPE(v.ulPropTag), ::PT_BINARY);
                EXPECT_EQ(Bytes(v.Value.bin.lpb, v.Value.bin.lpb + v.Value.bin.cb), bytes);
            } else if (tag == PR_MESSAGE_FLAGS) {
                // The has-attachments bit is the target's own, from the attachments it holds.
                EXPECT_EQ(static_cast<uint32_t>(v.Value.l) | MSGFLAG_HASATTACH,
                          static_cast<uint32_t>(bag.read_4byte_value(tag)) | MSGFLAG_HASATTACH);
            } else if (type == 0x0003) {
                EXPECT_EQ(static_cast<uint32_t>(v.Value.l), static_cast<uint32_t>(bag.read_4byte_value(tag)));
            } else if (type == 0x0040 || type == 0x0014) {
                EXPECT_EQ(static_cast<uint64_t>(v.Value.li), bag.read_8byte_value(tag));
            } else if (type == 0x101E || type == 0x101F) {
                const auto texts = bag.read_mv_string_prop(tag);
                ASSERT_EQ(v.Value.MVszW.cValues, texts.size());
                for (size_t k = 0; k < texts.size(); ++k)
                    EXPECT_EQ(std::u16string(v.Value.MVszW.lppszW[k]), texts[k]);
            } else if (type == 0x1102) {
                const auto values = bag.read_mv_binary_prop(tag);
                ASSERT_EQ(v.Value.MVbin.cValues, values.size());
                for (size_t k = 0; k < values.size(); ++k)
                    EXPECT_EQ(Bytes(v.Value.MVbin.lpbin[k].lpb, v.Value.MVbin.lpbin[k].lpb + v.Value.MVbin.lpbin[k].cb),
                              values[k]);
            } else {
                EXPECT_NE(PROP_TYPE(v.ulPropTag), ::PT_ERROR);
            }
            ++compared;
        }
        EXPECT_GE(compared, 15u);
    }
}

// What pffexport reads from the file is what the target holds: every carried property of the
// message and of each recipient, byte for byte in the form the PST stores it.
TEST_F(Migration, TheTargetHoldsWhatPffexportReads)
{
    if (!HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport (pff-tools) is not installed";
    const std::set<uint32_t> skipped = {0x0E02001F, 0x0E03001F, 0x0E04001F, 0x0E080003, 0x0E1B000B, 0x6704000B,
                                        0x6742000B, 0x67430014, 0x67F40014, PR_ROWID, 0x0FF60102, 0x67F20003, 0x67F30003};
    const std::set<uint32_t> carried = {0x0002, 0x0003, 0x0004, 0x0005, 0x000B, 0x0014, 0x001F, 0x0040,
                                        0x0102, 0x1002, 0x1003, 0x1014, 0x101F, 0x1040, 0x1102};
    Built built(Variant::Unicode, Rich(Variant::Unicode, 3000));
    Ref<IMessage> target(NewMessage());
    ASSERT_EQ(DraveneMIMEEngineCommon::MigratePSTMessageToMAPI(*built.message, *built.file, target.get()), 0);
    ASSERT_EQ(RunCommand("cd " + Quoted(built.dir.Path()) + " && /usr/bin/pffexport -q -d -t out rich.pst").exitCode, 0);
    const auto folder = built.dir / "out.export" / "Top of Personal Folders" / "Inbox" / "Message00001";
    const auto names = built.file->get_name_id_map();
    auto targetId = [&](uint32_t tag) -> ULONG {
        ULONG id = tag >> 16;
        if (id < 0x8000)
            return id;
        const pstsdk::named_prop name = names->named_prop_at(id - 0x8000);
        mapisim::PropName p;
        std::memcpy(&p.guid, &name.set_guid.data1, 4);
        p.guid.Data2 = name.set_guid.data2;
        p.guid.Data3 = name.set_guid.data3;
        std::memcpy(p.guid.Data4, name.set_guid.data4.data(), 8);
        p.isString = name.is_string;
        p.id = static_cast<LONG>(name.id);
        p.name = name.name;
        return store->IdOfName(p, false);
    };
    auto compare = [&](const ValueSet& expected, const std::function<const SPropValue*(ULONG)>& find) -> size_t {
        size_t compared = 0;
        for (const auto& [tag, bytes] : expected) {
            if (skipped.count(tag) || !carried.count(tag & 0xFFFF))
                continue;
            SCOPED_TRACE(testing::Message() << std::hex << "tag 0x" << tag);
            const bool empty = bytes.empty() && ((tag & 0xFFFF) == 0x001F || (tag & 0xFFFF) == 0x0102);
            const ULONG id = targetId(tag);
            EXPECT_NE(id, 0u);
            const SPropValue* value = id == 0 ? nullptr : find(PROP_TAG(tag & 0xFFFF, id));
            if (empty) {
                EXPECT_TRUE(value == nullptr) << "an empty value is not set";
                continue;
            }
            EXPECT_TRUE(value != nullptr);
            if (value == nullptr)
                continue;
            Bytes stored = StoredForm(*value);
            Bytes want = bytes;
            if (tag == PR_MESSAGE_FLAGS) {
                stored[0] |= MSGFLAG_HASATTACH;
                want[0] |= MSGFLAG_HASATTACH;
            }
            EXPECT_EQ(stored, want);
            ++compared;
        }
        return compared;
    };

    const auto message = PffexportValues(folder / "ItemValues.txt");
    ASSERT_EQ(message.size(), 1u);
    std::vector<std::unique_ptr<Read>> reads;
    const size_t properties = compare(message[0], [&](ULONG tag) -> const SPropValue* {
        reads.push_back(GetProps(target.get(), TagArray {tag}));
        const SPropValue& v = (*reads.back())[0];
        return PROP_TYPE(v.ulPropTag) == ::PT_ERROR ? nullptr : &v;
    });
    EXPECT_GE(properties, 20u);

    const auto recipients = PffexportValues(folder / "RecipientsItemValues.txt");
    ASSERT_EQ(recipients.size(), 2u);
    Ref<IMAPITable> table;
    ASSERT_EQ(target->GetRecipientTable(MAPI_UNICODE, table.out()), S_OK);
    mapisimtest::MAPIRowSetPtr rows;
    ASSERT_EQ(table->QueryRows(10, 0, rows.Receive()), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    for (ULONG r = 0; r < 2; ++r) {
        const SRow& row = rows->aRow[r];
        const size_t columns = compare(recipients[r], [&](ULONG tag) -> const SPropValue* {
            for (ULONG c = 0; c < row.cValues; ++c)
                if (row.lpProps[c].ulPropTag == tag)
                    return &row.lpProps[c];
            return nullptr;
        });
        EXPECT_GE(columns, 4u) << "recipient " << r;
    }
}

TEST_F(Migration, APartThatDoesNotArriveMakesTheAnswerTwoWithALogLine)
{
    Built built(Variant::Unicode, Rich(Variant::Unicode, 2000));
    struct Case {
        const char* what;
        std::function<void(mapisim::Faults&)> fault;
        int expected;
        const char* logged;
    };
    const Case cases[] = {
        {"a refused value is a warning", [](mapisim::Faults& f) { f.refuseSetProps[0x6654] = {MAPI_E_NO_ACCESS, true}; },
         0, "[Warning] The target refused the property 0x66540014"},
        {"a failed value", [](mapisim::Faults& f) { f.refuseSetProps[0x6654] = {MAPI_E_NO_ACCESS, false}; }, 2,
         "[Error] The property 0x66540014"},
        {"recipients", [](mapisim::Faults& f) { f.modifyRecipients = MAPI_E_CALL_FAILED; }, 2,
         "[Error] The recipient 1 could not be added"},
        {"attachments", [](mapisim::Faults& f) { f.createAttach = MAPI_E_CALL_FAILED; }, 2,
         "[Error] The attachment 1 could not be created"},
        {"the data stream", [](mapisim::Faults& f) { f.openProperty = std::make_pair(PR_ATTACH_DATA_BIN, MAPI_E_NO_ACCESS); },
         2, "[Error] The attachment's data stream could not be opened"},
        {"the embedded message", [](mapisim::Faults& f) { f.openProperty = std::make_pair(PR_ATTACH_DATA_OBJ, MAPI_E_NO_ACCESS); },
         2, "[Error] The embedded message of attachment 2 could not be created"},
        {"a short write", [](mapisim::Faults& f) { f.shortStreamWrite = 100u; }, 2,
         "[Error] The attachment's data could not be written whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        provider.faults() = {};
        c.fault(provider.faults());
        Ref<IMessage> target(NewMessage());
        LogCapture log;
        EXPECT_EQ(DraveneMIMEEngineCommon::MigratePSTMessageToMAPI(*built.message, *built.file, target.get()), c.expected);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        provider.faults() = {};
        // The other attachments still arrive after one failed.
        if (std::string(c.what) == "the data stream") {
            Ref<IMAPITable> attachments;
            ASSERT_EQ(target->GetAttachmentTable(0, attachments.out()), S_OK);
            ULONG rows = 0;
            ASSERT_EQ(attachments->GetRowCount(0, &rows), S_OK);
            EXPECT_EQ(rows, 1u) << "the embedded message follows the failed one";
        }
    }
}

TEST_F(Migration, EmbeddedMessagesPastTheReadersGuardFailThatAttachment)
{
    MessageSpec m;
    m.subject = "deep";
    MessageSpec* level = &m;
    for (int depth = 0; depth < 34; ++depth) {
        AttachmentSpec a;
        a.filename = "inner.msg";
        a.method = 5;
        a.embedded = std::make_shared<MessageSpec>();
        a.embedded->subject = "level " + std::to_string(depth + 1);
        level->attachments.push_back(a);
        level = level->attachments.back().embedded.get();
    }
    Built built(Variant::Unicode, m);
    Ref<IMessage> target(NewMessage());
    LogCapture log;
    EXPECT_EQ(DraveneMIMEEngineCommon::MigratePSTMessageToMAPI(*built.message, *built.file, target.get()), 2);
    EXPECT_NE(log.Text().find("[Error] The attachment 1 cannot be read from the PST file"), std::string::npos)
        << log.Text();
}

}  // namespace

namespace {

// Damaged multi-valued values (as the reading tests build them): each is left out with its own line
// and the answer 2, and the sound values beside them still arrive.
TEST_F(Migration, DamagedValuesAreLeftOutOneByOneAndTheRestArrives)
{
    MessageSpec m;
    m.subject = "damaged values";
    m.extraProps = {
        Raw(0x6660, 0x101F, MvValue({{'x', 0}, {'y', 0}})),
        Raw(0x6670, 0x1102, Bytes {1, 0, 0}),                                                   // too short
        Raw(0x6671, 0x1102, Concat3(Le(2, 4), Le(12, 4), {})),                                  // count past the value
        Raw(0x6672, 0x1102, Concat3(Le(2, 4), Le(20, 4), Concat3(Le(16, 4), Bytes(12, 0), {}))),  // offsets backwards
        Raw(0x6673, 0x1102, Concat3(Le(1, 4), Le(90, 4), Bytes(8, 0))),                         // offset past the end
        Raw(0x6674, 0x1102, Concat3(Le(0x40000000, 4), Le(8, 4), Bytes(8, 0))),                 // table would wrap
    };
    for (const Variant variant : {Variant::Ansi, Variant::Unicode}) {
        SCOPED_TRACE(variant == Variant::Ansi ? "ANSI" : "Unicode");
        Built built(variant, m);
        Ref<IMessage> target(NewMessage());
        LogCapture log;
        EXPECT_EQ(DraveneMIMEEngineCommon::MigratePSTMessageToMAPI(*built.message, *built.file, target.get()), 2);
        for (const char* tag : {"0x66701102", "0x66711102", "0x66721102", "0x66731102", "0x66741102"})
            EXPECT_NE(log.Text().find(std::string("[Error] The property ") + tag + " cannot be read from the PST file"),
                      std::string::npos)
                << tag << "\n"
                << log.Text();
        auto read = GetProps(target.get(), TagArray {PROP_TAG(PT_MV_UNICODE, 0x6660), PR_SUBJECT_W,
                                                     PROP_TAG(PT_MV_BINARY, 0x6670)});
        const SPropValue& strings = (*read)[0];
        ASSERT_EQ(strings.ulPropTag, PROP_TAG(PT_MV_UNICODE, 0x6660));
        ASSERT_EQ(strings.Value.MVszW.cValues, 2u);
        EXPECT_EQ(std::u16string(strings.Value.MVszW.lppszW[1]), u"y");
        EXPECT_EQ(std::u16string((*read)[1].Value.lpszW), u"damaged values");
        EXPECT_EQ(PROP_TYPE((*read)[2].ulPropTag), ::PT_ERROR);
    }
}

}  // namespace
