// Tables of the in-memory MAPI: columns, the row cursor, sorting and the row ids of recipients.
#include "tests/platform/mapi/SimTestSupport.h"

namespace mapisimtest {
namespace {

using SimTables = SimTest;

// The recipient names of a table, read one row at a time to the end.
std::vector<std::u16string> Names(IMAPITable* table)
{
    // The name is taken from the first column, so the caller must set the columns with the name
    // first. Reading starts at the table's cursor and leaves it at the end.
    std::vector<std::u16string> names;
    for (;;) {
        MAPIRowSetPtr rows;
        EXPECT_EQ(table->QueryRows(1, 0, rows.Receive()), S_OK);
        // The null test also ends the loop when QueryRows fails and hands back nothing.
        if (!rows || rows->cRows == 0)
            return names;
        const SPropValue& cell = rows->aRow[0].lpProps[0];
        // An error cell holds a code where the string pointer would be, so its type is checked
        // before the text is read.
        names.push_back(PROP_TYPE(cell.ulPropTag) == PT_ERROR ? u"-" : std::u16string(cell.Value.lpszW));
    }
}

TEST_F(SimTables, ColumnsCursorAndRowIds)
{
    Ref<IMessage> message(NewMessage());
    AddRecipient(message.get(), u"Ann", MAPI_TO);
    AddRecipient(message.get(), u"Bob", MAPI_CC);
    AddRecipient(message.get(), u"Cid", MAPI_BCC);
    Ref<IMAPITable> table;
    ASSERT_EQ(message->GetRecipientTable(MAPI_UNICODE, table.out()), S_OK);
    ULONG count = 0;
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 3u);
    // The order here fixes the index of each cell in lpProps. AddRecipient sets no e-mail address,
    // so the third column is missing in these rows.
    TagArray columns {PR_DISPLAY_NAME_W, PR_ROWID, PR_EMAIL_ADDRESS_W};
    ASSERT_EQ(table->SetColumns(columns.get(), 0), S_OK);

    MAPIRowSetPtr first;
    // Two of the three rows are taken and the cursor stays behind them. The next call asks for 10
    // and gets only Cid.
    ASSERT_EQ(table->QueryRows(2, 0, first.Receive()), S_OK);
    ASSERT_EQ(first->cRows, 2u);
    std::vector<LONG> rowIds;
    for (ULONG r = 0; r < 2; ++r) {
        const SRow& row = first->aRow[r];
        // A missing property still takes up its cell, as an error entry, so the column indexes
        // hold for each row.
        ASSERT_EQ(row.cValues, 3u);
        EXPECT_EQ(row.lpProps[1].ulPropTag, PR_ROWID);
        rowIds.push_back(row.lpProps[1].Value.l);
        EXPECT_EQ(row.lpProps[2].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_EMAIL_ADDRESS_W)));
        EXPECT_EQ(row.lpProps[2].Value.err, MAPI_E_NOT_FOUND);
    }
    EXPECT_EQ(rowIds, (std::vector<LONG> {0, 1}));
    MAPIRowSetPtr rest;
    ASSERT_EQ(table->QueryRows(10, 0, rest.Receive()), S_OK);
    ASSERT_EQ(rest->cRows, 1u);
    EXPECT_EQ(std::u16string(rest->aRow[0].lpProps[0].Value.lpszW), u"Cid");
    MAPIRowSetPtr end;
    ASSERT_EQ(table->QueryRows(10, 0, end.Receive()), S_OK);
    // Past the last row the call still succeeds and returns an empty row set, not a null pointer.
    // The caller has to free that one too.
    ASSERT_TRUE(end);
    EXPECT_EQ(end->cRows, 0u);
    // Counts first, rest and end, which are all still held here. The empty set counts like the
    // others.
    EXPECT_EQ(provider.LiveRowSets(), 3u);
}

// A missing key sorts below the present ones: Ann and Dee come first when ascending and last when
// descending. The addresses run a, b, c for Eve, Bob, Cid, unlike the order in which they are
// added.
TEST_F(SimTables, SortingPutsRowsWithoutTheKeyLowest)
{
    Ref<IMessage> message(NewMessage());
    const struct {
        const char16_t* name;
        const char16_t* address;
    } people[] = {{u"Bob", u"b@x"}, {u"Ann", nullptr}, {u"Cid", u"c@x"}, {u"Dee", nullptr}, {u"Eve", u"a@x"}};
    for (const auto& person : people) {
        std::vector<SPropValue> props {Unicode(PR_DISPLAY_NAME_W, person.name), Long(PR_RECIPIENT_TYPE, MAPI_TO)};
        // Without an address the property is left out altogether, so the row really lacks the key
        // and does not hold an empty one.
        if (person.address)
            props.push_back(Unicode(PR_EMAIL_ADDRESS_W, person.address));
        ADRLIST list {1, {{0, static_cast<ULONG>(props.size()), props.data()}}};
        ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
    }
    const struct {
        ULONG order;
        std::vector<std::u16string> expected;
    } cases[] = {
        // Rows lacking the key keep their order among themselves (Ann before Dee).
        {TABLE_SORT_DESCEND, {u"Cid", u"Bob", u"Eve", u"Ann", u"Dee"}},
        {TABLE_SORT_ASCEND, {u"Ann", u"Dee", u"Eve", u"Bob", u"Cid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        // Each order gets its own table, because Names leaves the cursor at the end.
        Ref<IMAPITable> table;
        ASSERT_EQ(message->GetRecipientTable(MAPI_UNICODE, table.out()), S_OK);
        TagArray columns {PR_DISPLAY_NAME_W};
        ASSERT_EQ(table->SetColumns(columns.get(), 0), S_OK);
        // Has the layout of SSortOrderSet, a header of three counts followed by the sort orders,
        // with room for exactly one. That is what allows the cast below.
        struct {
            ULONG cSorts, cCategories, cExpanded;
            SSortOrder sort;
        } order {1, 0, 0, {PR_EMAIL_ADDRESS_W, c.order}};
        // The e-mail address is not among the columns set above, so sorting has to use the
        // recipients' properties and not just the visible cells.
        ASSERT_EQ(table->SortTable(reinterpret_cast<SSortOrderSet*>(&order), 0), S_OK);
        EXPECT_EQ(Names(table.get()), c.expected);
    }
}

TEST_F(SimTables, AttachmentTableListsSavedAttachmentsWithTheirNumbers)
{
    Ref<IMessage> message(NewMessage());
    AddAttachment(message.get(), "one", u"1.txt");
    AddAttachment(message.get(), "two", u"2.txt");
    Ref<IMAPITable> table;
    ASSERT_EQ(message->GetAttachmentTable(0, table.out()), S_OK);
    // The data column is requested on purpose, to show that the table answers it with an error
    // even though both attachments have data.
    TagArray columns {PR_ATTACH_NUM, PR_ATTACH_LONG_FILENAME_W, PR_ATTACH_DATA_BIN};
    ASSERT_EQ(table->SetColumns(columns.get(), 0), S_OK);
    MAPIRowSetPtr rows;
    ASSERT_EQ(table->QueryRows(10, 0, rows.Receive()), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    for (ULONG r = 0; r < 2; ++r) {
        EXPECT_EQ(rows->aRow[r].lpProps[0].Value.l, LONG(r));
        // The data is read through the attachment, not the table.
        EXPECT_EQ(PROP_TYPE(rows->aRow[r].lpProps[2].ulPropTag), PT_ERROR);
    }
    Ref<IAttach> second;
    // The number listed in the table is the one OpenAttach takes: 1 opens the second attachment,
    // whose data is "two".
    ASSERT_EQ(message->OpenAttach(1, nullptr, 0, second.out()), S_OK);
    auto data = GetProps(second.get(), TagArray {PR_ATTACH_DATA_BIN});
    EXPECT_EQ(Bytes((*data)[0].Value.bin), "two");
}

}  // namespace
}  // namespace mapisimtest
