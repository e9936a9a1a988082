// mork-dump FILE: a Mork file's tables and rows as JSON, and, for a summary, every message header
// as the Thunderbird store reads it (test support, not product).
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sources/thunderbird/mork/MorkCursorInterfaces.h"
#include "sources/thunderbird/mork/TBMorkTables.h"

namespace {

std::string Quoted(const std::string& inText)
{
    std::string out = "\"";
    for (const unsigned char c : inText) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Upper-case digits without a prefix or padding: 128 gives "80".
std::string Hex(uint32_t inValue)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", inValue);
    return buffer;
}

// Columns, scopes and kinds are stored as numeric tokens, and the store maps them to names. A
// token whose name comes back empty is shown as a caret and its hex value, so 0x80 becomes "^80".
std::string TokenName(nsIMdbEnv* env, nsIMdbStore* store, mdb_token inToken)
{
    char buffer[1024];
    mdbYarn yarn;
    // The yarn only borrows this stack buffer; the returned string copies mYarn_Fill bytes out of
    // it.
    yarn.mYarn_Buf = buffer;
    yarn.mYarn_Size = sizeof buffer;
    store->TokenToName(env, inToken, &yarn);
    return yarn.mYarn_Fill ? std::string(buffer, yarn.mYarn_Fill) : "^" + Hex(inToken);
}

// Writes one row as an object with its id and its cells, keyed by column name. The row stays the
// caller's to release.
std::string RowJson(nsIMdbEnv* env, nsIMdbStore* store, nsIMdbRow* row)
{
    mdbOid oid;
    row->ObjectId(env, &oid);
    std::string json = "{\"id\": " + Quoted(Hex(oid.mOid_Id)) + ", \"cells\": {";
    nsIMdbRowCellCursor* cells = nullptr;
    // Position -1 starts the cursor before the first cell. If no cursor comes back, the loop is
    // skipped and the row is shown with empty cells.
    row->OpenCellCursorAt(env, -1, &cells);
    bool first = true;
    for (; cells;) {
        nsIMdbCell* cell = nullptr;
        mdb_column column = 0;
        mdb_pos pos = -1;
        cells->NextCellHandle(env, &cell, &column, &pos);
        // A null cell marks the end of the row.
        if (!cell)
            break;
        mdbYarn value;
        // ValueAlias points the yarn at the cell's own memory instead of copying it, so the text
        // must be built before the cell is released below.
        cell->ValueAlias(env, &value);
        json += std::string(first ? "" : ", ") + Quoted(TokenName(env, store, column)) + ": " +
                Quoted(std::string(static_cast<const char*>(value.mYarn_Buf), value.mYarn_Fill));
        first = false;
        cell->Release();
    }
    if (cells)
        cells->Release();
    return json + "}}";
}

// Nests the same cursor loop twice, tables outside and rows inside, with RowJson adding the cells.
// Handles obtained from a cursor are released here after use; the environment and store belong to
// the database and are not.
std::string TablesJson(const TBMork::MorkDB& db)
{
    nsIMdbEnv* env = db.Context()->environment;
    nsIMdbStore* store = db.Context()->store;
    std::string json = "[";
    nsIMdbPortTableCursor* tables = nullptr;
    store->OpenTableCursor(env, 0, 0, &tables);
    bool firstTable = true;
    for (; tables;) {
        nsIMdbTable* table = nullptr;
        tables->NextTableHandle(env, &table);
        if (!table)
            break;
        mdbOid oid;
        mdb_kind kind = 0;
        table->ObjectId(env, &oid);
        table->Kind(env, &kind);
        json += std::string(firstTable ? "\n" : ",\n") + "  {\"scope\": " + Quoted(TokenName(env, store, oid.mOid_Scope)) +
                ", \"id\": " + Quoted(Hex(oid.mOid_Id)) + ", \"kind\": " + Quoted(TokenName(env, store, kind)) +
                ", \"rows\": [";
        // The first-flags put the comma before later elements, since the cursor does not tell in
        // advance whether another one follows.
        firstTable = false;
        nsIMdbTableRowCursor* rows = nullptr;
        table->OpenRowCursor(env, -1, &rows);
        bool firstRow = true;
        for (; rows;) {
            nsIMdbRow* row = nullptr;
            mdb_pos pos = -1;
            rows->NextRowHandle(env, &row, &pos);
            if (!row)
                break;
            json += std::string(firstRow ? "\n    " : ",\n    ") + RowJson(env, store, row);
            firstRow = false;
            row->Release();
        }
        if (rows)
            rows->Release();
        json += "]}";
        table->Release();
    }
    if (tables)
        tables->Release();
    return json + "\n]";
}

// Goes through the header table reader instead of raw cells, so its values are the interpreted
// ones, with numbers unquoted. A Mork file without such a table, for example one that is not a
// mail summary, gives an empty array.
std::string HeadersJson(const TBMork::MorkDB& db)
{
    TBMork::MessageHdrTable table(db);
    std::string json = "[";
    if (!table.HasTable())
        return json + "]";
    bool first = true;
    for (const auto& row : table.GetRows()) {
        json += std::string(first ? "\n" : ",\n") + "  {\"key\": " + std::to_string(row->GetMessageKey()) +
                ", \"message-id\": " + Quoted(row->GetMessageId()) + ", \"sender\": " + Quoted(row->GetSender()) +
                ", \"subject\": " + Quoted(row->GetSubject()) + ", \"date\": " + std::to_string(row->GetDate()) +
                ", \"size\": " + std::to_string(row->GetSize()) + ", \"flags\": " + std::to_string(row->GetFlags()) +
                ", \"storeToken\": " + Quoted(row->GetStoreToken()) +
                ", \"offlineSize\": " + std::to_string(row->GetOfflineMsgSize()) + "}";
        first = false;
    }
    return json + "\n]";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mork-dump FILE\n");
        return 2;
    }
    const std::string path = argv[1];
    try {
        TBMork::MorkDB db(std::u16string(path.begin(), path.end()));
        // The complete text is built before anything is printed, so a runtime_error while reading
        // leaves standard output empty and ends in a message on standard error and exit code 1.
        const std::string json =
            "{\"tables\": " + TablesJson(db) + ",\n\"headers\": " + HeadersJson(db) + "}\n";
        std::fwrite(json.data(), 1, json.size(), stdout);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
