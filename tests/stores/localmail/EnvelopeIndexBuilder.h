// Builds an "Envelope Index" with the tables and columns the Envelope Index store reads (and the
// indexes a real one has), and changes it between passes.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace VelmoorAppleMailTest {

class EnvelopeIndexBuilder {
public:
    explicit EnvelopeIndexBuilder(const std::filesystem::path& path, bool withProperties = true)
    {
        std::filesystem::create_directories(path.parent_path());
        if (sqlite3_open(path.string().c_str(), &db_) != SQLITE_OK) {
            // A failed open still hands out a connection to close.
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error("cannot create the index");
        }
        // A constructor that throws runs no destructor: the connection is closed here.
        try {
            CreateTables(withProperties);
        } catch (...) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }
    ~EnvelopeIndexBuilder() { sqlite3_close(db_); }

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text + " in " + sql);
        }
    }
    static std::string Quote(const std::string& text)
    {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }
    void Property(const std::string& key, const std::string& value)
    {
        Exec("INSERT OR REPLACE INTO properties(key, value) VALUES(" + Quote(key) + "," + Quote(value) + ")");
    }
    void Mailbox(int64_t rowId, const std::string& url, int64_t source = 0)
    {
        Exec("INSERT INTO mailboxes VALUES(" + std::to_string(rowId) + "," + Quote(url) + "," +
             std::to_string(source) + ")");
    }
    // The sender and subject rows are made with the message.
    void Message(int64_t rowId, int64_t mailbox, int64_t messageId, int64_t sent = 1700000000,
                 int64_t received = 1700000100, const std::string& sender = "a@example.com",
                 const std::string& name = "Ann", const std::string& subject = "Hello", int64_t size = 321)
    {
        const std::string id = std::to_string(rowId);
        Exec("INSERT OR REPLACE INTO addresses VALUES(" + id + "," + Quote(sender) + "," + Quote(name) + ");" +
             "INSERT OR REPLACE INTO subjects VALUES(" + id + "," + Quote(subject) + ");" +
             "INSERT INTO messages VALUES(" + id + "," + std::to_string(messageId) + "," + std::to_string(mailbox) +
             "," + std::to_string(sent) + "," + std::to_string(received) + "," + std::to_string(size) + "," + id +
             "," + id + ")");
    }
    void Remove(int64_t rowId) { Exec("DELETE FROM messages WHERE ROWID=" + std::to_string(rowId)); }
    void Label(int64_t messageRowId, int64_t mailbox)
    {
        Exec("INSERT INTO labels VALUES(" + std::to_string(messageRowId) + "," + std::to_string(mailbox) + ")");
    }
    sqlite3* Handle() { return db_; }

private:
    void CreateTables(bool withProperties)
    {
        Exec("CREATE TABLE mailboxes (ROWID INTEGER PRIMARY KEY, url TEXT UNIQUE, source INTEGER);"
             "CREATE TABLE messages (ROWID INTEGER PRIMARY KEY, message_id INTEGER, mailbox INTEGER, "
             "date_sent INTEGER, date_received INTEGER, size INTEGER, sender INTEGER, subject INTEGER);"
             "CREATE TABLE addresses (ROWID INTEGER PRIMARY KEY, address TEXT, comment TEXT);"
             "CREATE TABLE subjects (ROWID INTEGER PRIMARY KEY, subject TEXT);"
             "CREATE TABLE labels (message_id INTEGER, mailbox_id INTEGER, PRIMARY KEY(message_id, mailbox_id));"
             "CREATE INDEX messages_mailbox_index ON messages(mailbox, date_received);"
             "CREATE INDEX messages_message_id_index ON messages(message_id);"
             "CREATE INDEX labels_mailbox_index ON labels(mailbox_id);");
        if (withProperties)
            Exec("CREATE TABLE properties (ROWID INTEGER PRIMARY KEY, key TEXT UNIQUE, value TEXT);"
                 "INSERT INTO properties(key, value) VALUES('version', '9'), ('minor_version', '3');");
    }

    sqlite3* db_ = nullptr;
};

}  // namespace VelmoorAppleMailTest
