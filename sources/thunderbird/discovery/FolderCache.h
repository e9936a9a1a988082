// The mail client's list of mail folders: "folderCache.json", or the older Mork file
// "panacea.dat", as records in file order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

struct FolderCacheRecord {
    std::string key;         // the summary path as the client recorded it
    std::string folderName;  // UTF-8
    std::string onlineName;  // IMAP modified UTF-7
    uint8_t hierDelim = 0;
    int32_t flags = 0;
};

// Deeper JSON than this is refused before it is parsed (the file itself is two levels deep).
inline constexpr int kMaxFolderCacheDepth = 16;

// Each member of the top-level object is one record. Throws std::runtime_error for JSON that is
// malformed or nested too deep.
std::vector<FolderCacheRecord> ParseFolderCacheJSON(const std::string& text);
std::vector<FolderCacheRecord> ReadFolderCacheJSON(const std::u16string& path);

// A decimal integer of the signed 32-bit range (sign and surrounding blanks allowed); 0 otherwise.
int32_t ReadFolderCacheNumber(const std::string& text);

// The rows of the folder table of "panacea.dat". Throws what the Mork wrapper throws.
std::vector<FolderCacheRecord> ReadPanaceaFolders(const std::u16string& path);

// Whether the profile folder holds a folder cache to read: "folderCache.json", or a
// "panacea.dat" with content. A newer client leaves no "panacea.dat", or an empty one.
bool HasFolderCache(const std::filesystem::path& profile);

// Whether a folder is a mail client's profile: its settings "prefs.js", and a folder cache or a
// mail directory ("Mail", "ImapMail") beside them. Without a folder cache the mail directories
// are walked.
bool IsMailClientProfileFolder(const std::filesystem::path& profile);

// The display name of a record: the online name decoded (else the folder name), cut at the
// hierarchy delimiter, its last part. Empty when neither name is there.
std::string FolderCacheDisplayName(const FolderCacheRecord& record, bool* hasText = nullptr);

}  // namespace DraveneMIMEEngineCommon
