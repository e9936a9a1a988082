// Files made from the program's empty PST for the message and folder writers: opened writable,
// committed and reopened, checked by pstcat and read back through the messaging objects.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/SearchKey.h"
#include "pst/messaging/TimeValues.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"

namespace VelmoorTest {

struct TemplateFile {
    TempDir dir;
    std::filesystem::path path;
    std::shared_ptr<pstsdk::pst> file;

    TemplateFile() : path(dir / "made.pst")
    {
        EXPECT_EQ(DraveneMIMEEngineCommon::CreatePSTFromTemplate(SystemPath(path)), 0);
        Open();
    }
    void Open() { file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false)); }
    std::shared_ptr<pstsdk::folder> Root() { return file->open_root_folder(); }
    void Commit() { file->get_db()->commit(true); }
    void CommitAndReopen()
    {
        Commit();
        file.reset();
        Open();
    }
    void ExpectCheckClean() const
    {
        const CommandResult check = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(path));
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_EQ(check.output, "");
        // pffinfo reads the file and finds the same free space: no block both free and in use.
        if (HaveTool("/usr/bin/pffinfo")) {
            const std::string ours = RunCommand(std::string(VELMOOR_PSTCAT) + " free " + Quoted(path)).output;
            std::string theirs = RunCommand("/usr/bin/pffinfo -a " + Quoted(path)).output;
            theirs = theirs.substr(std::min(theirs.size(), theirs.find("Unallocated page blocks:")));
            EXPECT_EQ(ours, theirs);
        }
    }
};

// Writes one value through message::write_prop with the pointer convention of its type.
inline void WriteText(pstsdk::message& m, uint32_t tag, const DVWString& text)
{
    const DVWString* p = &text;
    m.write_prop(tag, &p);
}
inline void WriteBytes(pstsdk::message& m, uint32_t tag, const std::vector<uint8_t>& bytes)
{
    const std::vector<uint8_t>* p = &bytes;
    m.write_prop(tag, &p);
}
inline void WriteLong(pstsdk::message& m, uint32_t tag, int32_t value)
{
    m.write_prop(tag, &value);
}
inline void WriteTime(pstsdk::message& m, uint32_t tag, int64_t seconds)
{
    m.write_prop(tag, &seconds);
}

inline DVWString W(const char* text)
{
    return DraveneStringUtilities::UTF8ToWide(text);
}

// Search keys 00 01 02 ... counting up from one call to the next, for byte-for-byte comparisons.
struct FixedSearchKeys {
    FixedSearchKeys()
    {
        pstsdk::set_search_key_source_for_testing([n = uint8_t(0)]() mutable {
            std::vector<uint8_t> key(16);
            for (auto& b : key)
                b = n++;
            return key;
        });
    }
    ~FixedSearchKeys() { pstsdk::set_search_key_source_for_testing(nullptr); }
};

}  // namespace VelmoorTest

namespace VelmoorTest {

// A folder below the top of the personal folders with one new message in it.
struct NewMessageFile {
    TemplateFile t;
    std::shared_ptr<pstsdk::folder> top;
    std::shared_ptr<pstsdk::folder> folder;
    std::shared_ptr<pstsdk::message> message;

    NewMessageFile()
    {
        top = t.Root()->open_sub_folder(W("Top of Personal Folders"));
        folder = top->create_sub_folder(W("Box"), W("IPF.Note"));
        message = folder->create_message(W("IPM.Note"));
    }
    // The message's row in the folder's contents table.
    pstsdk::const_table_row Row()
    {
        const auto contents = folder->get_contents_table();
        return pstsdk::const_table_row(contents->lookup_row(message->get_id()), contents);
    }
    // A property of the folder and the same cell of its row in the top folder's hierarchy table.
    std::pair<uint64_t, uint64_t> FolderCount(uint32_t tag)
    {
        const auto hierarchy = top->get_hierarchy_table();
        return {folder->get_property_bag().read_4byte_value(tag),
                hierarchy->get_cell_value(hierarchy->lookup_row(folder->get_id()), tag)};
    }
};

}  // namespace VelmoorTest
