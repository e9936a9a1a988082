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
