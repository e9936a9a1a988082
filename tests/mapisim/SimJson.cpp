/*
 * Turns a simulated message into indented JSON and builds a stored message back from such text.
 * Dumping walks the message data and calls itself for embedded messages, writing named properties
 * by name because their ids belong to one store. Loading runs in two stages: Loader first checks
 * the whole text into Parsed structures that know no store, then Build maps names to ids and fills
 * the message data that is saved. Between the stages LoadMessage checks that the store has room
 * for the new names, so text that fails the checks leaves the store untouched. Several readers
 * accept a text only if the matching writer would produce it again.
 */
#include "tests/mapisim/SimJson.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

#include "tests/mapisim/SimObjects.h"
#include "tests/mapisim/SimProvider.h"

namespace mapisim {

namespace {

// Limits of the loader: a fixture is far below them, hostile text meets them.
constexpr size_t kMaxJsonBytes = 64u << 20;
// The outermost message has depth 0, so 16 further levels load and the 17th is refused. This also
// bounds the recursion of Build and CollectNames.
constexpr int kMaxEmbeddingDepth = 16;
// Counted for each property list, not for the whole text.
constexpr qsizetype kMaxProperties = 10000;
// Applies to the recipients and to the attachments of each message separately.
constexpr qsizetype kMaxRows = 10000;
// The limit on the elements of one multi-valued property.
constexpr qsizetype kMaxValues = 100000;

const char kHex[] = "0123456789ABCDEF";

// Two upper-case digits per byte, so 0x0A gives "0A". Reading the bytes as unsigned keeps the
// table index within 0 to 15 for bytes from 0x80 up.
QString Hex(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        text.push_back(kHex[c >> 4]);
        text.push_back(kHex[c & 15]);
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Accepts both letter cases; "3f" becomes 3 * 16 + 15 = 63. Empty text is valid and gives no
// bytes. After a bad digit the output holds the bytes read so far, so callers must not use it on
// failure.
bool FromHex(const QString& text, std::string& bytes)
{
    if (text.size() % 2)
        return false;
    bytes.clear();
    bytes.reserve(static_cast<size_t>(text.size() / 2));
    auto digit = [](QChar c) -> int {
        // The whole 16-bit unit is compared, so digits of other scripts are refused and not cut
        // down to something that looks valid.
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        return -1;
    };
    for (qsizetype k = 0; k < text.size(); k += 2) {
        const int high = digit(text[k]);
        const int low = digit(text[k + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// Pads with zeros to the given number of digits, so 0x1F with 4 digits gives "0x001F". A larger
// value is printed in full and not cut off.
QString TagText(ULONG value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*X", digits, static_cast<unsigned>(value));
    return QString::fromLatin1(text);
}

// Demands exactly the given number of digits after a lower-case "0x". The count has to be even,
// because FromHex reads pairs; callers use 4 and 8. The output is written only on success.
bool ParseTagText(const QJsonValue& value, int digits, ULONG& out)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (text.size() != 2 + digits || !text.startsWith(QLatin1String("0x")))
        return false;
    std::string bytes;
    if (!FromHex(text.mid(2), bytes))
        return false;
    // The bytes are joined with the highest first: 00 37 00 1F becomes 0x0037001F.
    out = 0;
    for (unsigned char c : bytes)
        out = (out << 8) | c;
    return true;
}

QString GuidText(const GUID& g)
{
    // The text has 32 digits, four hyphens and two braces, 38 characters in all, and the
    // terminating zero still fits.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return QString::fromLatin1(text);
}

bool ParseGuid(const QJsonValue& value, GUID& g)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // The length is tested first, which makes the fixed positions after it valid to read.
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-')
        return false;
    std::string bytes;
    if (!FromHex(text.mid(1, 8) + text.mid(10, 4) + text.mid(15, 4) + text.mid(20, 4) + text.mid(25, 12), bytes))
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The numeric fields are put together by shifting, so the result does not depend on the byte
    // order of the machine. Data4 is a plain byte array and is copied as it stands.
    g.Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    g.Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    g.Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    std::memcpy(g.Data4, b + 8, 8);
    return true;
}

// ---- Times: FILETIME ticks as UTC text ----------------------------------------------------------

constexpr int64_t kTicksPerSecond = 10000000;
// The span is 134774 days of 86400 seconds. FILETIME counts from 1601, while the date functions
// below count from 1970.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// Days from 1 January 1970 to a date in the Gregorian calendar, negative before it. The year is
// taken to start in March, which puts the leap day last. For 1970-01-01 the year becomes 1969, era
// 4, year of era 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    // Integer division rounds towards zero, so negative years are shifted by 399 first to get the
    // 400-year block that contains them.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Counts months from March as 0. For March the -3 is converted to unsigned and the sum wraps
    // round to exactly 0, so the mixed signs do no harm.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 becomes 719468, which is era 4 and day of era 135080, then
// year of era 369 and day of year 306, and from there 1 January 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March: 0 to 9 are March to December, 10 and 11 are January and
    // February of the next calendar year. That is why the year is raised at the end.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

QString TimeText(int64_t ticks)
{
    // Read as unsigned, a negative tick count is a time far past year 9999 and is written as a
    // plain number.
    const auto unsignedTicks = static_cast<uint64_t>(ticks);
    const int64_t seconds = static_cast<int64_t>(unsignedTicks / kTicksPerSecond) - kSecondsFrom1601To1970;
    const auto fraction = static_cast<unsigned>(unsignedTicks % kTicksPerSecond);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds towards zero, so times before 1970 can leave a negative rest. For -1 second,
    // day 0 and rest -1 become day -1 and rest 86399, the last second of 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    // Past year 9999 (the "never" times some stores keep) the ticks are written as they are.
    if (y > 9999)
        return QString::number(unsignedTicks);
    char text[48];
    // Whole seconds omit the fraction, which gives 20 characters. Otherwise seven digits of ticks
    // follow, which gives 28. ParseTime expects these two lengths.
    if (fraction)
        std::snprintf(text, sizeof(text), "%04lld-%02u-%02uT%02u:%02u:%02u.%07uZ", static_cast<long long>(y), m, d,
                      static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
                      static_cast<unsigned>(rest % 60), fraction);
    else
        std::snprintf(text, sizeof(text), "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(y), m, d,
                      static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
                      static_cast<unsigned>(rest % 60));
    return QString::fromLatin1(text);
}

// Reads either form that TimeText writes. Callers must go by the result, since the ticks may
// already be set when it is false.
bool ParseTime(const QJsonValue& value, int64_t& ticks)
{
    if (!value.isString())
        return false;
    bool isNumber = false;
    const qulonglong raw = value.toString().toULongLong(&isNumber);
    // A plain number is valid only for times that TimeText writes as a number. "0" is refused,
    // because that tick count is written as 1601-01-01T00:00:00Z.
    if (isNumber) {
        ticks = static_cast<int64_t>(raw);
        return TimeText(ticks) == value.toString();
    }
    const QByteArray text = value.toString().toLatin1();
    if (text.size() != 20 && text.size() != 28)
        return false;
    const char* s = text.constData();
    // Reads a fixed number of digits at a fixed place. It does no bounds check of its own and
    // depends on the length test above.
    auto number = [s](int at, int width, unsigned& out) {
        out = 0;
        for (int k = at; k < at + width; ++k) {
            if (s[k] < '0' || s[k] > '9')
                return false;
            out = out * 10 + unsigned(s[k] - '0');
        }
        return true;
    };
    unsigned y, mo, d, h, mi, se, fraction = 0;
    if (!number(0, 4, y) || s[4] != '-' || !number(5, 2, mo) || s[7] != '-' || !number(8, 2, d) || s[10] != 'T' ||
        !number(11, 2, h) || s[13] != ':' || !number(14, 2, mi) || s[16] != ':' || !number(17, 2, se))
        return false;
    if (text.size() == 28) {
        if (s[19] != '.' || !number(20, 7, fraction) || s[27] != 'Z')
            return false;
    } else if (s[19] != 'Z') {
        return false;
    }
    // These ranges are coarse, with 31 days for every month. The comparison at the end settles the
    // rest.
    if (y < 1601 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59)
        return false;
    const int64_t seconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se + kSecondsFrom1601To1970;
    if (seconds < 0 || seconds > INT64_MAX / kTicksPerSecond - 1)
        return false;
    // 1970-01-01T00:00:00Z gives 116444736000000000. A written fraction of seven zeros fails the
    // comparison below, because TimeText leaves a zero fraction out.
    ticks = seconds * kTicksPerSecond + fraction;
    // A day that the month does not have (31 February) would come back as another date.
    return TimeText(ticks) == value.toString();
}

// ---- Values -----------------------------------------------------------------------------------

QJsonValue SingleToJson(const Value& v, ULONG base)
{
    switch (base) {
    case PT_I2:
    case PT_LONG:
    case PT_ERROR: return QJsonValue(static_cast<qint64>(v.i));
    case PT_BOOLEAN: return QJsonValue(v.i != 0);
    case PT_R4:
    case PT_DOUBLE:
    case PT_APPTIME:
        // JSON has no numbers for these; the texts keep a value that a caller stored loadable.
        if (std::isnan(v.d))
            return QJsonValue(QStringLiteral("NaN"));
        if (std::isinf(v.d))
            return QJsonValue(v.d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
        return QJsonValue(v.d);
    case PT_I8:
    // Written as text because a double, the usual form of a JSON number, holds whole numbers
    // exactly only up to 2^53, or 9007199254740992.
    case PT_CURRENCY: return QJsonValue(QString::number(v.i));
    case PT_SYSTIME: return QJsonValue(TimeText(v.i));
    // Each byte becomes the character with the same code, from 0 to 255. No code page is involved,
    // so the bytes can be recovered exactly.
    case PT_STRING8: return QJsonValue(QString::fromLatin1(v.bytes.data(), static_cast<qsizetype>(v.bytes.size())));
    case PT_UNICODE: return QJsonValue(QString::fromUtf16(v.text.data(), static_cast<qsizetype>(v.text.size())));
    case PT_BINARY: return QJsonValue(Hex(v.bytes));
    case PT_CLSID: {
        GUID g {};
        // A stored value shorter than a GUID leaves the remaining bytes zero, and a longer one is
        // cut, so the copy stays within both buffers.
        std::memcpy(&g, v.bytes.data(), std::min(v.bytes.size(), sizeof(GUID)));
        return QJsonValue(GuidText(g));
    }
    default: return QJsonValue();
    }
}

QJsonValue ValueToJson(const Value& v)
{
    // Multi-valued properties become an array. The elements are written by the base type taken
    // from the outer value.
    if (!(v.type & MV_FLAG))
        return SingleToJson(v, v.type);
    QJsonArray items;
    for (const Value& item : v.items)
        items.append(SingleToJson(item, v.type & ~MV_FLAG));
    return items;
}

// Starts from an empty value and sets the type first, so a refused value may be partly filled and
// must be dropped by the caller.
bool SingleFromJson(const QJsonValue& json, ULONG base, Value& v)
{
    v = Value {};
    v.type = base;
    switch (base) {
    case PT_I2:
    case PT_LONG: {
        if (!json.isDouble())
            return false;
        const double d = json.toDouble();
        // PT_LONG takes the signed and the unsigned range together, so a word with its top bit set
        // can be written either way.
        const double low = base == PT_I2 ? -32768.0 : -2147483648.0;
        const double high = base == PT_I2 ? 32767.0 : 4294967295.0;
        // The range test is phrased so that a NaN fails it too. The floor comparison refuses
        // fractions such as 1.5.
        if (!(d >= low && d <= high) || std::floor(d) != d)
            return false;
        // Both spellings end up as the same signed number: 4294967295 and -1 pass through
        // 0xFFFFFFFF and are stored as -1.
        v.i = base == PT_I2 ? int64_t(d) : int64_t(static_cast<LONG>(static_cast<uint32_t>(static_cast<int64_t>(d))));
        return true;
    }
    case PT_BOOLEAN:
        if (!json.isBool())
            return false;
        v.i = json.toBool() ? 1 : 0;
        return true;
    case PT_R4:
    case PT_DOUBLE:
    case PT_APPTIME:
        if (json.isString()) {
            const QString text = json.toString();
            if (text == QLatin1String("NaN"))
                v.d = std::numeric_limits<double>::quiet_NaN();
            else if (text == QLatin1String("Infinity") || text == QLatin1String("-Infinity"))
                v.d = text.startsWith(u'-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            else
                return false;
            return true;
        }
        if (!json.isDouble() || !std::isfinite(json.toDouble()))
            return false;
        v.d = json.toDouble();
        // A number beyond a float's range has no PT_R4 value.
        if (base == PT_R4) {
            // Has to come before the cast, because converting a double outside the range of float
            // is undefined.
            if (std::fabs(v.d) > std::numeric_limits<float>::max())
                return false;
            // Rounds to what a float can hold, so the stored value does not claim more precision
            // than its type has.
            v.d = static_cast<float>(v.d);
        }
        return true;
    case PT_I8:
    case PT_CURRENCY: {
        if (!json.isString())
            return false;
        bool ok = false;
        v.i = json.toString().toLongLong(&ok);
        // Comparing with the number written back refuses other spellings such as "+5" or "007".
        return ok && QString::number(v.i) == json.toString();
    }
    case PT_SYSTIME:
        return ParseTime(json, v.i);
    case PT_STRING8: {
        if (!json.isString())
            return false;
        const QString text = json.toString();
        // Checked before the conversion, since toLatin1 cannot represent characters above 0xFF and
        // would alter them without an error.
        for (QChar c : text)
            if (c.unicode() > 0xFF)
                return false;
        const QByteArray bytes = text.toLatin1();
        v.bytes.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        // A NUL would end the string that GetProps hands out.
        return v.bytes.find('\0') == std::string::npos;
    }
    case PT_UNICODE: {
        if (!json.isString())
            return false;
        // Kept in a variable because the pointer from utf16 is valid only as long as this string
        // lives.
        const QString text = json.toString();
        v.text.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
        return v.text.find(u'\0') == std::u16string::npos;
    }
    case PT_BINARY:
        return json.isString() && FromHex(json.toString(), v.bytes);
    case PT_CLSID: {
        GUID g {};
        if (!ParseGuid(json, g))
            return false;
        // The GUID is kept as the raw bytes of the struct, the form that SingleToJson copies back.
        v.bytes.assign(reinterpret_cast<const char*>(&g), sizeof(GUID));
        return true;
    }
    default:
        return false;
    }
}

bool ValueFromJson(const QJsonValue& json, ULONG type, Value& v)
{
    // Checked before anything is read, so a type that the store cannot hold is refused whatever
    // its value looks like.
    if (!StorableType(type))
        return false;
    if (!(type & MV_FLAG))
        return SingleFromJson(json, type, v);
    if (!json.isArray() || json.toArray().size() > kMaxValues)
        return false;
    // An empty array is valid and gives a multi-valued property without elements. One bad element
    // refuses the whole value, and an array inside the array fails as an element.
    v = Value {};
    v.type = type;
    for (const QJsonValue& item : json.toArray()) {
        Value element;
        if (!SingleFromJson(item, type & ~MV_FLAG, element))
            return false;
        v.items.push_back(std::move(element));
    }
    return true;
}

// ---- Dump -------------------------------------------------------------------------------------

QJsonArray PropsToJson(const PropMap& props, const Store* store)
{
    QJsonArray plain;
    // Named properties are set aside to be sorted by name. Their ids depend on the order in which
    // a store met the names, so ordering by id would make equal messages dump differently.
    std::vector<std::pair<PropName, QJsonObject>> named;
    for (const auto& [id, value] : props) {
        QJsonObject entry;
        entry.insert(QStringLiteral("value"), ValueToJson(value));
        PropName name;
        // An id in the named range without a store, or without a name in it, is written as a plain
        // tag instead.
        if (id >= MAPI_NAMED_PROP_FIRST_ID && store && store->NameOfId(id, name)) {
            QJsonObject key;
            key.insert(QStringLiteral("set"), GuidText(name.guid));
            if (name.isString)
                key.insert(QStringLiteral("string"), QString::fromUtf16(name.name.data(), static_cast<qsizetype>(name.name.size())));
            else
                key.insert(QStringLiteral("id"), TagText(static_cast<ULONG>(name.id), 4));
            entry.insert(QStringLiteral("name"), key);
            // The tag is left out here because its id means something in this store alone. The
            // type is written separately, as the loader needs it to read the value.
            entry.insert(QStringLiteral("type"), TagText(value.type, 4));
            named.emplace_back(name, entry);
            continue;
        }
        entry.insert(QStringLiteral("tag"), TagText(PROP_TAG(value.type, id), 8));
        plain.append(entry);
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : named)
        plain.append(entry.second);
    return plain;
}

// Gives 64 upper-case digits, as a SHA-256 digest has 32 bytes. The loader compares this text
// exactly, so a hash in lower case does not match.
QString Sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(std::string(reinterpret_cast<const char*>(digest), length));
}

QJsonObject MessageToJson(const MessageData& data, const Store* store)
{
    // Works on a copy, so the computed properties get into the dump without being stored in the
    // message.
    PropMap props = data.props;
    AddComputedMessageProps(data, props);
    QJsonObject message;
    message.insert(QStringLiteral("properties"), PropsToJson(props, store));
    QJsonArray recipients;
    for (const RecipientData& recipient : data.recipients) {
        PropMap row = recipient.props;
        // The row number lives in its own field and is put among the properties just for the dump.
        // TakeNumber takes it out again on loading.
        row[PROP_ID(PR_ROWID)] = MakeLong(PT_LONG, recipient.rowId);
        QJsonObject entry;
        entry.insert(QStringLiteral("properties"), PropsToJson(row, store));
        recipients.append(entry);
    }
    message.insert(QStringLiteral("recipients"), recipients);
    QJsonArray attachments;
    for (const AttachmentData& attachment : data.attachments) {
        PropMap row = attachment.props;
        row[PROP_ID(PR_ATTACH_NUM)] = MakeLong(PT_LONG, attachment.number);
        QJsonObject entry;
        entry.insert(QStringLiteral("properties"), PropsToJson(row, store));
        const auto bytes = attachment.props.find(PROP_ID(PR_ATTACH_DATA_BIN));
        if (bytes != attachment.props.end() && bytes->second.type == PT_BINARY)
            entry.insert(QStringLiteral("sha256"), Sha256(bytes->second.bytes));
        // An embedded message is dumped in the same form, with the same store to look up its
        // names.
        if (attachment.embedded)
            entry.insert(QStringLiteral("message"), MessageToJson(*attachment.embedded, store));
        attachments.append(entry);
    }
    message.insert(QStringLiteral("attachments"), attachments);
    return message;
}

// ---- Load -------------------------------------------------------------------------------------

struct ParsedProp {
    // Tells which member identifies the property: name if true, id if false. For a named property
    // the id stays 0 until Resolve asks the store for one.
    bool named = false;
    ULONG id = 0;
    PropName name;
    Value value;
};

// Declared ahead because rows and messages refer to each other: an attachment row can hold a whole
// message.
struct ParsedMessage;

struct ParsedRow {
    // PR_ROWID for a recipient, PR_ATTACH_NUM for an attachment. TakeNumber fills it.
    ULONG number = 0;
    std::vector<ParsedProp> props;
    // Set for an attachment that has a "message" key and null for all other rows.
    std::shared_ptr<ParsedMessage> embedded;
};

struct ParsedMessage {
    std::vector<ParsedProp> props;
    std::vector<ParsedRow> recipients;
    std::vector<ParsedRow> attachments;
};

// Checks the whole text and copies it into Parsed structures without touching a store. Message
// reads the rows and calls itself for embedded messages, while Props reads one property list.
// After a false result the output may be half filled and error holds the reason.
class Loader {
public:
    std::string error;

    bool Message(const QJsonValue& json, int depth, ParsedMessage& out)
    {
        // Checked on entry, before anything of this level is read, so hostile nesting ends here.
        if (depth > kMaxEmbeddingDepth)
            return Fail("embedded messages nest too deep");
        if (!json.isObject())
            return Fail("a message is not an object");
        const QJsonObject object = json.toObject();
        if (!Keys(object, {"properties", "recipients", "attachments"}))
            return false;
        if (!Props(object.value(QStringLiteral("properties")), out.props, "message"))
            return false;
        const QJsonValue recipients = object.value(QStringLiteral("recipients"));
        const QJsonValue attachments = object.value(QStringLiteral("attachments"));
        // Either key may be absent, but a JSON null counts as present and is refused because it is
        // not an array.
        if ((!recipients.isUndefined() && !recipients.isArray()) || (!attachments.isUndefined() && !attachments.isArray()))
            return Fail("recipients and attachments must be arrays");
        if (recipients.toArray().size() > kMaxRows || attachments.toArray().size() > kMaxRows)
            return Fail("too many rows");
        // Row numbers must be unique within one message. An embedded message gets its own set and
        // may use the same numbers again.
        std::set<ULONG> rowIds;
        for (const QJsonValue& entry : recipients.toArray()) {
            ParsedRow row;
            // The order matters: Props has to fill the row before TakeNumber can find the number
            // in it.
            if (!entry.isObject() || !Keys(entry.toObject(), {"properties"}) ||
                !Props(entry.toObject().value(QStringLiteral("properties")), row.props, "recipient") ||
                !TakeNumber(row, PR_ROWID, rowIds, "PR_ROWID"))
                return Fail("a recipient is not valid");
            out.recipients.push_back(std::move(row));
        }
        std::set<ULONG> numbers;
        for (const QJsonValue& entry : attachments.toArray()) {
            ParsedRow row;
            if (!entry.isObject())
                return Fail("an attachment is not an object");
            const QJsonObject object = entry.toObject();
            if (!Keys(object, {"properties", "sha256", "message"}) ||
                !Props(object.value(QStringLiteral("properties")), row.props, "attachment") ||
                !TakeNumber(row, PR_ATTACH_NUM, numbers, "PR_ATTACH_NUM"))
                return Fail("an attachment is not valid");
            const QJsonValue hash = object.value(QStringLiteral("sha256"));
            // The hash is optional. If given, it needs an unnamed PT_BINARY property with the
            // attachment data to compare with, so edited data with an old hash is refused.
            if (!hash.isUndefined()) {
                const auto data = std::find_if(row.props.begin(), row.props.end(), [](const ParsedProp& p) {
                    return !p.named && p.id == PROP_ID(PR_ATTACH_DATA_BIN) && p.value.type == PT_BINARY;
                });
                if (data == row.props.end() || !hash.isString() || hash.toString() != Sha256(data->value.bytes))
                    return Fail("an attachment's sha256 does not match its data");
            }
            const QJsonValue embedded = object.value(QStringLiteral("message"));
            if (!embedded.isUndefined()) {
                row.embedded = std::make_shared<ParsedMessage>();
                // No further reason is recorded here, because the nested call has already set one.
                if (!Message(embedded, depth + 1, *row.embedded))
                    return false;
            }
            out.attachments.push_back(std::move(row));
        }
        return true;
    }

private:
    // The first reason wins, and it is the most specific one. An unknown key in a recipient stays
    // the reported error although Message then calls Fail with a more general text. Returning
    // false lets callers report and leave in one statement.
    bool Fail(const std::string& why)
    {
        if (error.empty())
            error = why;
        return false;
    }

    // Refuses unknown keys, so a misspelt one is reported and not silently ignored. It does not
    // ask for any key to be present; the callers check that.
    bool Keys(const QJsonObject& object, std::initializer_list<const char*> allowed)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (const char* key : allowed)
                known = known || it.key() == QLatin1String(key);
            if (!known)
                return Fail("unknown key " + it.key().toStdString());
        }
        return true;
    }

    // Takes the row's number property (PR_ROWID, PR_ATTACH_NUM) out of its properties.
    bool TakeNumber(ParsedRow& row, ULONG tag, std::set<ULONG>& seen, const char* what)
    {
        const auto found = std::find_if(row.props.begin(), row.props.end(),
                                        [tag](const ParsedProp& p) { return !p.named && p.id == PROP_ID(tag); });
        // The number must be there with the type that its tag states, or the value read below
        // would not be a row number.
        if (found == row.props.end() || found->value.type != PT_TYPE(tag))
            return Fail(std::string("a row lacks ") + what);
        row.number = static_cast<ULONG>(found->value.i);
        // Done after the number has been read, since erasing invalidates the iterator. Left in
        // place, the number would also be stored as an ordinary property.
        row.props.erase(found);
        if (!seen.insert(row.number).second)
            return Fail(std::string("a repeated ") + what);
        return true;
    }

    static constexpr ULONG PT_TYPE(ULONG tag) { return PROP_TYPE(tag); }

    bool Props(const QJsonValue& json, std::vector<ParsedProp>& out, const char* where)
    {
        // A row or message without a property list is accepted here. A row still fails afterwards
        // in TakeNumber, which needs its number.
        if (json.isUndefined())
            return true;
        if (!json.isArray() || json.toArray().size() > kMaxProperties)
            return Fail(std::string("the properties of a ") + where + " are not a list of bounded size");
        // Repeats are looked for by id alone, so the same id with two different types is refused
        // too. Named properties are compared by their names.
        std::set<ULONG> ids;
        std::set<PropName> names;
        for (const QJsonValue& entry : json.toArray()) {
            if (!entry.isObject())
                return Fail("a property is not an object");
            const QJsonObject object = entry.toObject();
            if (!Keys(object, {"tag", "name", "type", "value"}))
                return false;
            ParsedProp prop;
            ULONG type = 0;
            // An entry has one of two forms: a tag alone, which includes the type, or a name
            // together with a type. Mixing them is refused.
            if (object.contains(QStringLiteral("tag"))) {
                ULONG tag = 0;
                if (object.contains(QStringLiteral("name")) || object.contains(QStringLiteral("type")) ||
                    !ParseTagText(object.value(QStringLiteral("tag")), 8, tag))
                    return Fail("a property tag is not valid");
                prop.id = PROP_ID(tag);
                type = PROP_TYPE(tag);
                // Ids from the named range belong to one store and would mean something else in
                // another, so such properties have to be given by name.
                if (prop.id == 0 || prop.id >= MAPI_NAMED_PROP_FIRST_ID || !ids.insert(prop.id).second)
                    return Fail("a property id is not valid or repeated");
            } else {
                prop.named = true;
                const QJsonValue name = object.value(QStringLiteral("name"));
                if (!name.isObject() || !ParseTagText(object.value(QStringLiteral("type")), 4, type))
                    return Fail("a named property lacks its name or type");
                const QJsonObject key = name.toObject();
                if (!Keys(key, {"set", "id", "string"}) || !ParseGuid(key.value(QStringLiteral("set")), prop.name.guid))
                    return Fail("a property name is not valid");
                // The two sides are equal if both keys are there or neither is, and both cases are
                // refused.
                if (key.contains(QStringLiteral("string")) == key.contains(QStringLiteral("id")))
                    return Fail("a property name needs either an id or a string");
                if (key.contains(QStringLiteral("string"))) {
                    const QJsonValue text = key.value(QStringLiteral("string"));
                    if (!text.isString() || text.toString().isEmpty())
                        return Fail("a property name's string is not valid");
                    prop.name.isString = true;
                    prop.name.name.assign(reinterpret_cast<const char16_t*>(text.toString().utf16()),
                                          static_cast<size_t>(text.toString().size()));
                } else {
                    ULONG id = 0;
                    if (!ParseTagText(key.value(QStringLiteral("id")), 4, id))
                        return Fail("a property name's id is not valid");
                    prop.name.id = static_cast<LONG>(id);
                    // A numeric PS_MAPI name stands for the ordinary property with that id, so it
                    // has to lie in the range of plain ids and cannot be 0.
                    if (prop.name.guid == PS_MAPI && (id == 0 || id >= MAPI_NAMED_PROP_FIRST_ID))
                        return Fail("a PS_MAPI name must name a plain property id");
                }
                if (!names.insert(prop.name).second)
                    return Fail("a property name is repeated");
            }
            // An absent value is refused here as well, because no type accepts an undefined one.
            if (!ValueFromJson(object.value(QStringLiteral("value")), type, prop.value))
                return Fail("a property value does not fit its type");
            out.push_back(std::move(prop));
        }
        return true;
    }
};

// Moves parsed properties into a map by id. The message flag turns on the rules for a message's
// own properties; recipient and attachment rows pass false and keep everything.
bool Resolve(const std::vector<ParsedProp>& parsed, Store& store, PropMap& props, bool message)
{
    for (const ParsedProp& prop : parsed) {
        ULONG id = prop.id;
        if (prop.named) {
            // The second argument lets the store register a name it does not know yet. LoadMessage
            // has to check for room before it comes to this.
            id = store.IdOfName(prop.name, true);
            if (id == 0)
                return false;
        }
        // Computed properties are in the text because MessageToJson adds them. They are worked out
        // again at each dump, so a loaded one is not stored.
        if (message && IsComputedMessageProp(id))
            continue;
        Value value = prop.value;
        // The attachment bit is not taken over from the text, while the other message flags are.
        if (message && id == PROP_ID(PR_MESSAGE_FLAGS))
            value.i &= ~int64_t(MSGFLAG_HASATTACH);
        props[id] = std::move(value);
    }
    return true;
}

// Fills the data of one message and calls itself for embedded ones. If a name cannot be mapped it
// stops halfway, and LoadMessage drops the data without saving it.
bool Build(const ParsedMessage& parsed, Store& store, MessageData& data)
{
    if (!Resolve(parsed.props, store, data.props, true))
        return false;
    for (const ParsedRow& row : parsed.recipients) {
        RecipientData recipient;
        recipient.rowId = row.number;
        if (!Resolve(row.props, store, recipient.props, false))
            return false;
        // Keeps the next free number above the loaded rows, so a recipient added later does not
        // reuse one. Rows 0 and 4 lead to at least 5.
        data.nextRowId = std::max(data.nextRowId, row.number + 1);
        data.recipients.push_back(std::move(recipient));
    }
    for (const ParsedRow& row : parsed.attachments) {
        AttachmentData attachment;
        attachment.number = row.number;
        if (!Resolve(row.props, store, attachment.props, false))
            return false;
        if (row.embedded) {
            attachment.embedded = std::make_shared<MessageData>();
            if (!Build(*row.embedded, store, *attachment.embedded))
                return false;
        }
        // The same rule for attachment numbers, which need not be listed in rising order.
        data.nextAttachmentNumber = std::max(data.nextAttachmentNumber, row.number + 1);
        data.attachments.push_back(std::move(attachment));
    }
    return true;
}

// Gathers the names that need an id in the store, down through embedded messages. Being a set, it
// counts a name once however many rows use it.
void CollectNames(const ParsedMessage& parsed, std::set<PropName>& names)
{
    auto take = [&names](const std::vector<ParsedProp>& props) {
        // Numeric PS_MAPI names are passed over, since they stand for plain ids and take up no
        // room. A PS_MAPI name given as a string does count.
        for (const ParsedProp& prop : props)
            if (prop.named && !(!prop.name.isString && prop.name.guid == PS_MAPI))
                names.insert(prop.name);
    };
    take(parsed.props);
    for (const ParsedRow& row : parsed.recipients)
        take(row.props);
    // The walk has to cover the same lists as Build, or the check for room would count too few
    // names.
    for (const ParsedRow& row : parsed.attachments) {
        take(row.props);
        if (row.embedded)
            CollectNames(*row.embedded, names);
    }
}

}  // namespace

std::string DumpMessage(IMessage* message)
{
    const MessageData* data = MessageContents(message);
    // An object without message contents gives an empty string, which differs from a dump, as a
    // dump holds at least a JSON object.
    if (!data)
        return std::string();
    const QByteArray text = QJsonDocument(MessageToJson(*data, MessageStore(message))).toJson(QJsonDocument::Indented);
    return std::string(text.constData(), static_cast<size_t>(text.size()));
}

IMessage* LoadMessage(const std::shared_ptr<Store>& store, const std::string& json, std::string& error)
{
    // Cleared first, so an old text from an earlier call cannot pass for a new failure. On each
    // failing path below it is set before null is returned.
    error.clear();
    if (!store) {
        error = "no store";
        return nullptr;
    }
    // Tested before parsing, so an oversized text costs no memory for a JSON tree. The limit is 64
    // * 1048576 = 67108864 bytes.
    if (json.size() > kMaxJsonBytes) {
        error = "the text is too long";
        return nullptr;
    }
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = "not JSON: " + parseError.errorString().toStdString();
        return nullptr;
    }
    if (!document.isObject()) {
        error = "the text is not a JSON object";
        return nullptr;
    }
    Loader loader;
    ParsedMessage parsed;
    // The outermost message starts at depth 0. Up to here the store has not been used, so a
    // refused text leaves no trace in it.
    if (!loader.Message(document.object(), 0, parsed)) {
        error = loader.error;
        return nullptr;
    }
    // Names are registered only once the whole text is known to load, and only when the store
    // has room for every new one.
    std::set<PropName> names;
    CollectNames(parsed, names);
    // The second argument false makes this a pure lookup, with 0 for a name the store does not
    // know. Known names take no new room and are not counted.
    size_t unknown = 0;
    for (const PropName& name : names)
        unknown += store->IdOfName(name, false) == 0 ? 1 : 0;
    if (!store->HasRoomForNames(unknown)) {
        error = "the store has no room for the named properties";
        return nullptr;
    }
    MessageData data;
    // From here on names are registered. The data is local until it is saved, so a failure leaves
    // no half-built message in the store.
    if (!Build(parsed, *store, data)) {
        error = "a property name cannot be mapped";
        return nullptr;
    }
    // The message is saved under a new entry id and then opened through the store, so the caller
    // gets an object made from the stored message and existing messages are not replaced.
    const std::string entryId = store->NewEntryId();
    store->Save(entryId, data);
    return store->OpenMessage(store, entryId);
}

}  // namespace mapisim
