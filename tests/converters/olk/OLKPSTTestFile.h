// A PST made from the program's empty file with one folder; each record goes into a new message
// there, which is saved, committed and read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/support/TempDir.h"

namespace OLKTest {

struct PSTTarget {
    VelmoorTest::TempDir dir;
    std::filesystem::path path;
    std::u16string folderName;
    std::u16string folderClass;
    std::shared_ptr<pstsdk::pst> file;

    PSTTarget(std::u16string name, std::u16string folderClassName)
        : path(dir / "olk.pst"), folderName(std::move(name)), folderClass(std::move(folderClassName))
    {
        EXPECT_EQ(DraveneMIMEEngineCommon::CreatePSTFromTemplate(VelmoorTest::SystemPath(path)), 0);
        Open();
    }
    void Open() { file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(VelmoorTest::SystemPath(path), false)); }
    std::shared_ptr<pstsdk::folder> Folder()
    {
        auto top = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders");
        try {
            return top->open_sub_folder(folderName);
        } catch (const std::exception&) {
            return top->create_sub_folder(folderName, folderClass);
        }
    }
    // The message `convert` filled, saved, committed and read back; null when it answered non-zero
    // (the message is then deleted, as the folder's copy-in does).
    std::shared_ptr<pstsdk::message> Write(const std::u16string& messageClass,
                                           const std::function<int(pstsdk::message&, std::shared_ptr<pstsdk::pst>)>& convert,
                                           int expected = 0)
    {
        auto folder = Folder();
        auto m = folder->create_message(messageClass);
        const auto id = m->get_id();
        const int result = convert(*m, file);
        EXPECT_EQ(result, expected);
        if (result != 0) {
            m.reset();
            folder->remove_message(id);
            folder->save();
            file->get_db()->commit(true);
            return nullptr;
        }
        m->save();
        folder->save();
        file->get_db()->commit(true);
        file.reset();
        Open();
        const auto reopened = Folder();
        for (auto it = reopened->message_begin(); it != reopened->message_end(); ++it)
            if ((*it)->get_id() == id)
                return *it;
        return nullptr;
    }
    // The tag of a numbered named property of `set` with `type`; 0 when the file's map lacks it.
    uint32_t Named(const pstsdk::guid& set, uint32_t number, uint16_t type)
    {
        const pstsdk::named_prop p(set, number);
        auto map = file->get_name_id_map();
        return map->exists(p) ? uint32_t(map->lookup(p)) << 16 | type : 0;
    }
};

inline std::string PSTText(const pstsdk::message& m, uint32_t tag)
{
    const auto& bag = m.get_property_bag();
    return tag != 0 && bag.prop_exists(tag) ? DraveneStringUtilities::WideToUTF8(bag.read_string_prop(tag))
                                            : std::string("<absent>");
}

}  // namespace OLKTest
