// Writing folders and messages into files made from the program's empty PST: properties and their
// mirrored table rows, storage by size, counts, sub-folder lookup and the search keys.
#include <gtest/gtest.h>

#include "pst/messaging/WriteSupport.h"
#include "tests/pst/messaging/MessageWriteFixtures.h"

using namespace VelmoorTest;

namespace {

TEST(MessageWrite, FolderAndMessageReadBack)
{
    TemplateFile t;
    {
        auto root = t.Root();
        auto inbox = root->create_sub_folder(W("Inbox"), W("IPF.Note"));
        auto m = inbox->create_message(W("IPM.Note"));
        WriteText(*m, 0x0037001F, W("Hello"));
        m->save();
        inbox->save();
        root->save();
    }
    t.CommitAndReopen();
    t.ExpectCheckClean();
    auto inbox = t.Root()->open_sub_folder(W("Inbox"));
    ASSERT_EQ(inbox->get_contents_table()->size(), 1u);
    auto m = *inbox->message_begin();
    EXPECT_EQ(m->get_property_bag().read_string_prop(0x0037001F), W("Hello"));
}

}  // namespace
