// What the OLM mail tests share: archives of attachment files with their items, a PST file whose
// Inbox takes converted messages (written, saved, committed and read back by the engine), and the
// properties of a read-back message as text, in the form the in-memory MAPI's JSON dump gives
// them, so that the PST and MAPI forms compare property by property.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converters/ConvertersRegistration.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"
#include "tests/sources/olm/OLMTestSupport.h"

namespace VelmoorTest::olmmail {

inline const std::string kInbox = "Accounts/me@example.com/com.microsoft.__Messages/Inbox/";
inline const std::string kFiles = kInbox + "com.microsoft.__Attachments/";

// An archive of attachment files, opened, with its entry index.
struct Archive {
    TempDir dir;
    std::filesystem::path path;
    std::shared_ptr<DraveneMIMEEngineCommon::OLMFileProxy> reader;
    std::shared_ptr<DraveneMIMEEngineCommon::OLMAttachmentIndex> index =
        std::make_shared<DraveneMIMEEngineCommon::OLMAttachmentIndex>();

    explicit Archive(const std::vector<std::pair<std::string, std::string>>& files, bool stored = false)
    {
        auto entries = files;
        entries.emplace_back(kInbox + "message_00001.xml", "@message:unused");
        path = OLMTest::BuildArchive(dir.Path(), "a.olm", entries, stored);
        Open();
    }
    void Open()
    {
        reader = std::make_shared<DraveneMIMEEngineCommon::OLMFileProxy>(SystemPath(path));
        EXPECT_TRUE(reader->Open());
        DraveneMIMEEngineCommon::OLMArchiveEntryInfo info;
        index->clear();
        reader->ResetEnumeration();
        while (reader->GetNextEntry(info))
            (*index)[info.name] = info.locator;
    }
    std::shared_ptr<DraveneMIMEEngineCommon::OLMEmailMessage> Message(const std::string& fields) const
    {
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails><email>" + fields + "</email></emails>";
        return std::make_shared<DraveneMIMEEngineCommon::OLMEmailMessage>(xml.data(), xml.size(), index);
    }
};

inline std::string Attachment(const std::string& url, const std::string& name, const std::string& type, int size,
                              const std::string& contentId = "")
{
    std::string xml = "<messageAttachment OPFAttachmentURL=\"" + url + "\" OPFAttachmentName=\"" + name +
                      "\" OPFAttachmentContentType=\"" + type + "\" OPFAttachmentContentFileSize=\"" +
                      std::to_string(size) + "\"";
    if (!contentId.empty())
        xml += " OPFAttachmentContentID=\"" + contentId + "\"";
    return xml + "/>";
}

inline std::string List(const std::string& element, const std::vector<std::string>& items)
{
    std::string xml = "<" + element + ">";
    for (const auto& item : items)
        xml += item;
    return xml + "</" + element + ">";
}

inline std::string Address(const std::string& name, const std::string& address)
{
    return "<emailAddress OPFContactEmailAddressAddress=\"" + address + "\" OPFContactEmailAddressName=\"" + name +
           "\"/>";
}

// A PST file made from the program's empty file; each message goes into its Inbox.
struct MailFile {
    TempDir dir;
    std::filesystem::path path = dir / "mail.pst";
    std::shared_ptr<pstsdk::pst> file;

    MailFile()
    {
        DraveneMIMEEngineCommon::RegisterConverters();
        EXPECT_EQ(DraveneMIMEEngineCommon::CreatePSTFromTemplate(SystemPath(path)), 0);
        Open();
    }
    void Open() { file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false)); }
    std::shared_ptr<pstsdk::folder> Inbox()
    {
        auto top = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders");
        try {
            return top->open_sub_folder(u"Inbox");
        } catch (const std::exception&) {
            return top->create_sub_folder(u"Inbox", u"IPF.Note");
        }
    }
    // A new "IPM.Note" filled by `fill`; saved and committed when it answers 0, taken out again
    // otherwise (as the folder's copy-in does). The message read back, null when none stays.
    std::shared_ptr<pstsdk::message> Make(const std::function<int(pstsdk::message&)>& fill, int* answer = nullptr)
    {
        auto folder = Inbox();
        auto m = folder->create_message(u"IPM.Note");
        const auto id = m->get_id();
        const int result = fill(*m);
        if (answer)
            *answer = result;
        if (result == 0) {
            m->save();
        } else {
            m.reset();
            folder->remove_message(id);
        }
        folder->save();
        file->get_db()->commit(true);
        folder.reset();
        file.reset();
        Open();
        auto inbox = Inbox();
        for (auto it = inbox->message_begin(); it != inbox->message_end(); ++it)
            if ((*it)->get_id() == id)
                return *it;
        return nullptr;
    }
    uint32_t KeywordsTag()
    {
        const pstsdk::named_prop keywords(pstsdk::ps_public_strings, DVWString(u"Keywords"));
        auto map = file->get_name_id_map();
        return map->exists(keywords) ? uint32_t(map->lookup(keywords)) << 16 | 0x101F : 0;
    }
};

inline std::string Hex(const uint8_t* bytes, size_t size)
{
    std::string out;
    char two[3];
    for (size_t k = 0; k < size; ++k) {
        std::snprintf(two, sizeof two, "%02X", bytes[k]);
        out += two;
    }
    return out;
}

inline std::string Utf8(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

// One property as text: strings as UTF-8, numbers in decimal, booleans as true/false, times as
// Unix seconds, bytes in upper-case hex, string lists joined by "|". Empty when absent.
inline std::optional<std::string> PropText(const pstsdk::const_property_object& object, uint32_t tag)
{
    if (!object.prop_exists(tag))
        return std::nullopt;
    switch (tag & 0xFFFF) {
    case 0x001F:
    case 0x001E:
        return Utf8(object.read_string_prop(tag));
    case 0x0003:
        return std::to_string(int32_t(object.read_4byte_value(tag)));
    case 0x000B:
        return object.read_4byte_value(tag) & 0xFF ? "true" : "false";
    case 0x0040:
        return std::to_string(int64_t(object.read_8byte_value(tag) / 10000000ull) - 11644473600ll);
    case 0x101F: {
        std::string joined;
        for (const auto& s : object.read_mv_string_prop(tag))
            joined += (joined.empty() ? "" : "|") + Utf8(s);
        return joined;
    }
    default: {
        const auto bytes = object.read_variable_value(tag);
        return Hex(bytes.data(), bytes.size());
    }
    }
}

using Props = std::map<uint32_t, std::string>;

inline Props ReadProps(const pstsdk::const_property_object& object, const std::vector<uint32_t>& tags)
{
    Props props;
    for (uint32_t tag : tags)
        if (auto text = PropText(object, tag))
            props[tag] = *text;
    return props;
}

}  // namespace VelmoorTest::olmmail
