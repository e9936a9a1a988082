/*
 * Turns the current row of a SQLite statement into an e-mail, contact or calendar record and hands
 * it to a sink. One template walks the columns by name: the shared fields are tried first, and a
 * name that is not among them goes to the kind's own reader, so the order and number of columns in
 * the select do not matter. The rest builds the display texts and works out the attachment-cache
 * folder from the backup id and the store.
 */
#include "search/FinderRows.h"

#include <sqlite3.h>

#include <cstring>

#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

namespace FinderRowReading {

// A NULL column gives an empty string. The text is fetched before its length because
// sqlite3_column_text may convert the value to UTF-8, and the byte count must be that of the
// converted text.
std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr)
        return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

int64_t ColumnInt64(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_int64(statement, column);
}

// The base fields; true when the column was one of them.
bool ReadBaseColumn(sqlite3_stmt* statement, int column, const char* name, DataFinderAssetInfo& row)
{
    if (std::strcmp(name, "ROWID") == 0)
        row.rowId = ColumnInt64(statement, column);
    else if (std::strcmp(name, "FOLDERROWID") == 0)
        row.folderRowId = ColumnInt64(statement, column);
    else if (std::strcmp(name, "SIZE") == 0)
        row.size = ColumnInt64(statement, column);
    else if (std::strcmp(name, "FLAGS") == 0)
        row.flags = static_cast<uint32_t>(ColumnInt64(statement, column));
    else if (std::strcmp(name, "BACKUPASSETTRACKID") == 0)
        row.backupAssetTrackId = ColumnText(statement, column);
    else if (std::strcmp(name, "SOURCEASSETTRACKID") == 0)
        row.sourceAssetTrackId = ColumnText(statement, column);
    else
        return false;
    return true;
}

// readOwn is called only for names ReadBaseColumn did not take. A field whose column is missing
// from the statement keeps its default, and of two columns with the same name the later one wins.
template <class Row, class ReadOwn>
int64_t ReadRow(sqlite3_stmt* statement, IDataHandler& sink, ReadOwn readOwn)
{
    auto row = std::make_shared<Row>();
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        if (name == nullptr || ReadBaseColumn(statement, column, name, *row))
            continue;
        readOwn(*row, column, name);
    }
    // Read before the sink gets the record, which it shares and may change.
    const int64_t rowId = row->rowId;
    sink.AddRow(row);
    return rowId;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace FinderRowReading

// E-mail texts stay UTF-8 in the record and are widened only in GetDisplayText; the contact and
// calendar readers convert them while reading.
int64_t ReadEmailRow(sqlite3_stmt* statement, IDataHandler& sink)
{
    using namespace FinderRowReading;
    return ReadRow<EmailInfo>(statement, sink, [statement](EmailInfo& row, int column, const char* name) {
        if (std::strcmp(name, "NAME") == 0)
            row.name = ColumnText(statement, column);
        else if (std::strcmp(name, "SUBJECT") == 0)
            row.subject = ColumnText(statement, column);
        else if (std::strcmp(name, "DATE") == 0)
            row.date = ColumnInt64(statement, column);
    });
}

int64_t ReadContactRow(sqlite3_stmt* statement, IDataHandler& sink)
{
    using namespace FinderRowReading;
    return ReadRow<ContactInfo>(statement, sink, [statement](ContactInfo& row, int column, const char* name) {
        if (std::strcmp(name, "NAME") == 0)
            row.name = DraveneStringUtilities::UTF8ToWide(ColumnText(statement, column));
        else if (std::strcmp(name, "DISPLAYDETAILS") == 0)
            row.displayDetails = DraveneStringUtilities::UTF8ToWide(ColumnText(statement, column));
    });
}

int64_t ReadCalendarEventRow(sqlite3_stmt* statement, IDataHandler& sink)
{
    using namespace FinderRowReading;
    return ReadRow<CalendarEventInfo>(
        statement, sink, [statement](CalendarEventInfo& row, int column, const char* name) {
            if (std::strcmp(name, "NAME") == 0)
                row.name = DraveneStringUtilities::UTF8ToWide(ColumnText(statement, column));
            else if (std::strcmp(name, "SUBJECT") == 0)
                row.subject = DraveneStringUtilities::UTF8ToWide(ColumnText(statement, column));
            else if (std::strcmp(name, "DATE") == 0)
                row.date = ColumnInt64(statement, column);
            else if (std::strcmp(name, "RECURRENCETYPE") == 0)
                row.recurrenceType = static_cast<int32_t>(ColumnInt64(statement, column));
        });
}

void SingleRowDataHandler::AddRow(DataFinderAssetInfoPtr newRow)
{
    row_ = std::move(newRow);
    // Replaces whatever store the row had; without an earlier SetStore that leaves it empty.
    if (row_)
        row_->store = store_;
}

std::u16string EmailInfo::GetDisplayText()
{
    using DraveneStringUtilities::UTF8ToWide;
    // The brackets make the first addition one with a string object; two literals cannot be added.
    return u"Email" + (u"\nFrom: " + UTF8ToWide(name)) + u"\nDate: " +
           Utilities::FormatDisplayDateTime(date, nullptr, true) + u"\nSubject: " + UTF8ToWide(subject);
}

std::u16string ContactInfo::GetDisplayText()
{
    return u"Contact" + (u"\nName: " + name);
}

std::u16string CalendarEventInfo::GetDisplayText()
{
    return u"Calendar Event" + (u"\nOrganizer: " + name) + u"\nSubject: " + subject;
}

std::string AttachmentCacheFolderName(const std::string& id)
{
    using FinderRowReading::HexValue;
    // 8-4-4-4-12 hexadecimal digits.
    if (id.size() != 36)
        return {};
    uint8_t bytes[16] = {};
    size_t byte = 0;
    for (size_t at = 0; at < id.size();) {
        // Each group has an even number of digits, so a pair never spans a dash in a well-formed
        // id; a misplaced dash fails in HexValue.
        if (at == 8 || at == 13 || at == 18 || at == 23) {
            if (id[at] != '-')
                return {};
            ++at;
            continue;
        }
        const int high = HexValue(id[at]);
        const int low = HexValue(id[at + 1]);
        if (high < 0 || low < 0 || byte >= 16)
            return {};
        bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        at += 2;
    }
    if (byte != 16)
        return {};
    // Going from the highest byte down makes byte 4 the lowest. For
    // 00000000-0100-0000-0200-000000000000 bytes 4 to 7 are 01 00 00 00, so x is 1; bytes 8 to 15
    // are 02 followed by zeros, so y is 2, and the name is "2-1". The first four bytes do not
    // enter the name.
    uint32_t x = 0;
    for (int i = 7; i >= 4; --i)
        x = (x << 8) | bytes[i];
    uint64_t y = 0;
    for (int i = 15; i >= 8; --i)
        y = (y << 8) | bytes[i];
    return std::to_string(y) + "-" + std::to_string(x);
}

std::filesystem::path DataFinderAssetInfo::GetAttachmentCacheFolder()
{
    const std::string name = AttachmentCacheFolderName(backupAssetTrackId);
    if (name.empty())
        return {};
    // The weak pointer is locked for the rest of the call, so the store stays alive while its
    // folder and path are asked for.
    auto strong = store.lock();
    if (!strong || !strong->GetFolderByRowID(folderRowId))
        return {};
    const std::string base = strong->GetAttachmentCachePath();
    if (base.empty())
        return {};
    return std::filesystem::path(base) / name;
}

}  // namespace DraveneMIMEEngineCommon
