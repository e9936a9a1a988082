// Writes Outlook for Mac record files and data folders from the published record layout, for the
// reader's tests, fuzz seeds, olk-dump checks and the benchmark. Test support only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace olkbuild {

using Bytes = std::vector<uint8_t>;

// The id of one property in the layout V (V=1: 2015, V=0: 2011).
inline uint32_t Id(int v, uint32_t idV1, uint32_t idV0)
{
    return v == 1 ? idV1 : idV0;
}

Bytes U8(uint8_t value);
Bytes U16(int v, uint16_t value);
Bytes U32(int v, uint32_t value);
Bytes U64(int v, uint64_t value);
// Little-endian in both layouts (the 2015 layout's date double).
Bytes Double(double value);
Bytes Narrow(const std::string& text);
Bytes Wide(int v, const std::u16string& text);
// The 0xFFFF marker followed by UTF-8.
Bytes WideUtf8(const std::string& text);
Bytes Concat(std::initializer_list<Bytes> parts);

struct Entry {
    Entry(uint32_t id, Bytes value, std::optional<uint32_t> length = {}) : id(id), value(std::move(value)), length(length) {}
    uint32_t id = 0;
    Bytes value;
    // Stored length when it should differ from the value's size.
    std::optional<uint32_t> length;
};

struct Table {
    Table() = default;
    Table(std::vector<Entry> entries) : entries(std::move(entries)) {}
    std::vector<Entry> entries;
    std::optional<uint16_t> count;
    std::optional<uint32_t> valueOffset;
    std::optional<uint32_t> valueLength;
    // The 2011 attachment form: ids in the upper 16 bits of the id field.
    bool idsInUpperHalf = false;
    uint16_t unused = 0;
};

Bytes BuildTable(int v, const Table& table);
Bytes RecordList(int v, const std::vector<Bytes>& records, std::optional<uint32_t> count = {});
Bytes RecipientList(int v, const std::vector<Bytes>& entries, std::optional<uint32_t> count = {});
// One address entry (the bytes after its 16-bit length): prefix, A, address, N, name.
Bytes AddressEntry(int v, const std::string& address, const std::u16string& name,
                   std::optional<uint32_t> addressLength = {}, std::optional<uint32_t> nameLength = {});
// A header of the layout, then the data section. The key is the 2015 16-byte block or the 2011 number.
Bytes RecordFile(int v, uint32_t signature, const Bytes& data, const std::array<uint8_t, 16>& key = {},
                 uint32_t numberKey = 0);

// Signatures.
inline constexpr uint32_t kMessage = 0x4D4C5243;
inline constexpr uint32_t kSource = 0x4D537263;
inline constexpr uint32_t kContact = 0x43545243;
inline constexpr uint32_t kEvent = 0x434C5243;
inline constexpr uint32_t kTask = 0x54535243;
inline constexpr uint32_t kNote = 0x4E545243;
inline constexpr uint32_t kFolder = 0x464C5243;

void WriteFile(const std::string& path, const Bytes& bytes);

// What the reference folder holds, to compare every accessor with.
struct ManifestAddress {
    std::string address;
    std::u16string name;
    bool operator==(const ManifestAddress&) const = default;
};

struct ManifestFolder {
    int32_t id = 0;
    std::u16string name;
    int32_t kind = 0;
    std::optional<int32_t> parent;
    std::optional<uint16_t> special;
    std::optional<uint32_t> account;
};

struct ManifestMessage {
    int32_t id = 0;
    std::optional<int32_t> parent;
    std::u16string subject;
    std::optional<std::string> messageId;
    std::vector<ManifestAddress> from;
    std::vector<ManifestAddress> to;
    std::vector<ManifestAddress> cc;
    std::optional<std::u16string> htmlBody;
    std::optional<std::u16string> plainBody;
    int64_t sent = 0;
    bool partial = false;
    bool read = false;
    std::vector<uint32_t> categories;
    std::vector<std::u16string> attachmentNames;
    // The RFC 822 bytes of its source file; empty when the message has none.
    std::string source;
    // A source that lies away from its computed path (host path), for the relocation table.
    std::string relocatedTo;
    uint32_t sourceNumber = 0xFFFFFFFF;
    std::array<uint8_t, 16> sourceId{};
};

struct ManifestContact {
    int32_t id = 0;
    std::u16string firstName;
    std::u16string lastName;
    std::vector<std::string> workEmails;
    std::vector<std::string> homeEmails;
    bool group = false;
    std::vector<ManifestAddress> members;
    std::string photo;
};

struct ManifestAttendee {
    std::string address;
    std::u16string name;
    uint32_t type = 1;
};

struct ManifestEvent {
    int32_t id = 0;
    std::u16string subject;
    std::u16string location;
    std::string uid;
    int64_t start = 0;
    int64_t end = 0;
    bool recurring = false;
    std::optional<std::string> timeZone;
    std::vector<ManifestAttendee> attendees;
};

struct Manifest {
    int v = 0;
    std::string root;
    std::map<std::string, ManifestFolder> folders;
    std::map<std::string, ManifestMessage> messages;
    std::map<std::string, ManifestContact> contacts;
    std::map<std::string, ManifestEvent> events;
    std::map<std::string, std::u16string> tasks;
    std::map<std::string, std::u16string> notes;
    std::map<uint32_t, std::u16string> categories;
    std::map<uint32_t, std::u16string> accounts;
    // Files that give no record: resource forks, orphan sources.
    std::vector<std::string> nonRecords;
};

// Writes the reference data folder of layout V under root (host path) and returns its manifest.
Manifest WriteReferenceFolder(int v, const std::string& root);

// A folder of `messages` message records with sources and `contacts` contacts, for the benchmark.
void WriteBulkFolder(int v, const std::string& root, int messages, int contacts);

}  // namespace olkbuild
