// What the tests of the MAPI card and calendar writers share: messages of the in-memory MAPI
// built from JSON, and the written text read back by the project's parser and by the Python
// readers other programs use, in one comparable form.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets/cards/VCFParser.h"
#include "core/text/Base64.h"
#include "tests/assets/cards/CardTestSupport.h"
#include "tests/mapisim/SimJson.h"
#include "tests/platform/mapi/SimTestSupport.h"
#include "tests/support/TempDir.h"

namespace mapisimtest::cards {

// Values by property name, in written order.
using Values = std::map<std::string, std::vector<std::string>>;

// A missing file gives an empty string and no error here; it shows up later, when the text is
// loaded as JSON.
inline std::string Fixture(const std::string& name)
{
    std::ifstream file(std::string(VELMOOR_MAPI_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A JSON string literal.
inline std::string Quote(const std::string& text)
{
    std::string out = "\"";
    // Bytes from 0x20 up, UTF-8 sequences included, are copied as they are. The unsigned type
    // matters: as a signed char a byte such as 0xC3 would be negative and land in the control
    // branch.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The value is pasted in as it stands, so a string must come through Quote first, while numbers,
// true and arrays are passed bare.
inline std::string Prop(const std::string& tag, const std::string& jsonValue)
{
    return "{\"tag\": \"" + tag + "\", \"value\": " + jsonValue + "}";
}

inline std::string Text(const std::string& tag, const std::string& utf8)
{
    return Prop(tag, Quote(utf8));
}

// A named property has no fixed tag to carry its type, so the type is given beside the name.
inline std::string Named(const std::string& set, const std::string& id, const std::string& type,
                         const std::string& jsonValue)
{
    return "{\"name\": {\"id\": \"" + id + "\", \"set\": \"" + set + "\"}, \"type\": \"" + type +
           "\", \"value\": " + jsonValue + "}";
}

inline constexpr const char* kAddressSet = "{00062004-0000-0000-C000-000000000046}";
inline constexpr const char* kAppointmentSet = "{00062002-0000-0000-C000-000000000046}";
inline constexpr const char* kCommonSet = "{00062008-0000-0000-C000-000000000046}";

// This name is a string where Named takes a number, and the value is a list of Unicode strings.
// Empty entries are kept, so tests can store them.
inline std::string Keywords(const std::vector<std::string>& values)
{
    std::string list;
    // A first entry that is empty still gets its comma, because Quote turns it into two quote
    // marks and the list is no longer empty.
    for (const auto& v : values)
        list += (list.empty() ? "" : ", ") + Quote(v);
    return "{\"name\": {\"set\": \"{00020329-0000-0000-C000-000000000046}\", \"string\": \"Keywords\"}, "
           "\"type\": \"0x101F\", \"value\": [" + list + "]}";
}

// Items are finished JSON texts. An empty one at the front would get no separator, as the test
// looks at the text joined so far.
inline std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

inline std::string Message(const std::vector<std::string>& props, const std::vector<std::string>& attachments = {},
                           const std::vector<std::string>& recipients = {})
{
    std::string out = "{\"properties\": [" + Join(props) + "]";
    if (!attachments.empty())
        out += ", \"attachments\": [" + Join(attachments) + "]";
    if (!recipients.empty())
        out += ", \"recipients\": [" + Join(recipients) + "]";
    return out + "}";
}

// Used both to put binary values into the JSON and to show decoded bytes in a form that can be
// compared as text.
inline std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The fixture's JSON with `extra` properties added (the loader refuses repeated tags: the
// caller adds only tags the fixture lacks).
inline std::string WithProperties(std::string json, const std::vector<std::string>& extra)
{
    // The message's own list: the fixtures indent it by four spaces, its attachments' deeper.
    const size_t at = json.find("\n    \"properties\": [");
    // Without the list the text comes back unchanged, so the added properties are simply absent.
    if (at == std::string::npos || extra.empty())
        return json;
    // The searched text is 20 characters long, so the new items go right after the bracket. The
    // closing comma needs at least one property to follow it in the fixture.
    json.insert(at + 20, Join(extra) + ", ");
    return json;
}

// Runs read_cards.py over the text; the parsed JSON (null on failure, with the output in `raw`).
inline QJsonDocument ReadWithPython(const VelmoorTest::TempDir& dir, const char* kind, const std::string& text,
                                    std::string& raw)
{
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // Python opens it.
    const auto path = dir / (std::string("cards.") + kind);
    std::ofstream(path, std::ios::binary) << text;
    // Error output joins the normal output, so a Python traceback ends up in `raw` and makes the
    // JSON null.
    const std::string command = std::string("/usr/bin/python3 ") + VELMOOR_READ_CARDS + " " + kind + " '" +
                                path.string() + "' 2>&1";
    raw.clear();
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, pipe)) > 0)
            raw.append(block, got);
        pclose(pipe);
    }
    return QJsonDocument::fromJson(QByteArray::fromStdString(raw));
}

// A null document gives an empty list, which callers notice by the number of cards.
inline std::vector<Values> ToValues(const QJsonDocument& document)
{
    std::vector<Values> out;
    for (const QJsonValue& item : document.array()) {
        Values values;
        const QJsonObject object = item.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            for (const QJsonValue& v : it.value().toArray())
                values[it.key().toStdString()].push_back(v.toString().toStdString());
        out.push_back(values);
    }
    return out;
}

// The cards as the project's own vCard parser reads them, in the Python reader's form.
class CardReader : public DraveneMIMEEngineCommon::VCFParser {
public:
    std::vector<Values> cards;
    // Each BEGIN opens a new entry, so text that managed to start a second component would show as
    // a second card.
    void OnBeginComponent(int) override { cards.emplace_back(); }
    void OnEndComponent(int) override {}
    void OnProperty(DraveneMIMEEngineCommon::VCFProperty property, std::string value) override
    {
        using namespace DraveneMIMEEngineCommon;
        if (cards.empty())
            return;
        std::string name = property.name;
        // Upper case lets tests look names up in one spelling; the unsigned cast is needed because
        // toupper is undefined for negative values.
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string shown;
        // Structured values are split at their separators and joined with a bar, so "Example;Ann"
        // is shown as "Example|Ann" and a semicolon inside a part stays distinct from a separator.
        if (name == "N" || name == "ADR" || name == "ORG" || name == "CATEGORIES") {
            const auto parts = SplitContentLineValue(value, name == "CATEGORIES" ? ',' : ';');
            for (size_t k = 0; k < parts.size(); ++k)
                shown += (k == 0 ? "" : "|") + parts[k];
        } else if (name == "PHOTO" || name == "KEY") {
            // Folding leaves blanks and line breaks in Base64 text; they are taken out before
            // decoding.
            std::string compact;
            for (char c : value)
                if (c != ' ' && c != '\r' && c != '\n')
                    compact += c;
            std::vector<uint8_t> bytes;
            DraveneStringUtilities::Base64Decode(std::vector<char>(compact.begin(), compact.end()), bytes);
            shown = Hex(std::string(bytes.begin(), bytes.end()));
        } else {
            shown = UnescapeContentLineText(value);
        }
        cards.back()[name].push_back(shown);
    }
};

// A parse error is recorded as a failure, yet the cards read so far are still returned for the
// messages that follow.
inline std::vector<Values> ReadWithParser(const std::string& text)
{
    CardReader reader;
    EXPECT_EQ(reader.Parse(VelmoorTest::InMemory(text)), 0);
    return reader.cards;
}

}  // namespace mapisimtest::cards
