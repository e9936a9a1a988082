#include "stores/localmail/AppleMailStoreHelper.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "assets/mime/LocalFileSeam.h"
#include "core/log/GlobalLog.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

namespace fs = std::filesystem;

namespace {

constexpr char16_t kEnvelopeIndexName[] = u"Envelope Index";

char16_t UpperAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The rest of "V<n>" as an int: an optional sign, then digits only, within the int range.
bool ReadLayoutNumber(const std::u16string& digits, int& number)
{
    size_t i = 0;
    bool negative = false;
    if (i < digits.size() && (digits[i] == u'+' || digits[i] == u'-'))
        negative = digits[i++] == u'-';
    if (i == digits.size())
        return false;
    long long value = 0;
    for (; i < digits.size(); ++i) {
        if (digits[i] < u'0' || digits[i] > u'9')
            return false;
        value = value * 10 + (digits[i] - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    number = static_cast<int>(value);
    return true;
}

bool FileExists(const std::u16string& path)
{
    return LocalMailFiles::Exists(path);
}

bool IsMailboxDirectoryName(const std::u16string& name)
{
    return LocalMailFiles::HasExtension(name, u".mbox") || LocalMailFiles::HasExtension(name, u".imapmbox");
}

sqlite3* OpenReadOnly(const std::string& target, int extraFlags, int busyTimeoutMs, int& code)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | extraFlags;
    code = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db, busyTimeoutMs);
        // Opening reads nothing: the schema read is what tells a damaged file.
        code = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (code != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

std::string UriEscaped(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

bool IsAppleMailStoreType(int kind)
{
    return kind == StoreTypeAppleMailEnvelopeIndex || kind == StoreTypeAppleMailArchive ||
           kind == StoreTypeAppleMailFolders || kind == StoreTypeAppleMailFolders2;
}

bool AppleMailStoreHelper::SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAsciiLetter(a[i]) != UpperAsciiLetter(b[i]))
            return false;
    return true;
}

bool AppleMailStoreHelper::IsUUIDShaped(std::u16string_view name)
{
    return name.size() == 36 && name[8] == u'-' && name[13] == u'-';
}

bool AppleMailStoreHelper::IsUUIDText(std::u16string_view name)
{
    if (name.size() != 36)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return false;
    }
    return true;
}

std::u16string AppleMailStoreHelper::ResolveName(const std::u16string& folder, std::u16string_view name)
{
    const std::u16string written = LocalMailFiles::Join(folder, name);
    if (LocalMailFiles::Exists(written))
        return written;
    for (const auto& entry : LocalMailFiles::ListDirectory(folder))
        if (SameName(entry.name, name))
            return entry.path;
    return written;
}

sqlite3* AppleMailStoreHelper::OpenEnvelopeIndex(const std::u16string& path, int busyTimeoutMs, int* failure)
{
    const std::string host = LocalFiles::HostPath(path);
    int code = SQLITE_OK;
    sqlite3* db = OpenReadOnly(host, 0, busyTimeoutMs, code);
    const int primary = code & 0xFF;
    if (db == nullptr && (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)) {
        // A WAL database on a read-only medium cannot get its shared-memory file: read it as a
        // snapshot that nobody changes.
        const std::string uri = "file:" + UriEscaped(host) + "?mode=ro&immutable=1";
        db = OpenReadOnly(uri, SQLITE_OPEN_URI, busyTimeoutMs, code);
    }
    if (failure)
        *failure = db ? SQLITE_OK : code;
    return db;
}

int AppleMailStoreHelper::DeterminEnvelopIndexInfo(std::u16string root, int& version,
                                                   std::u16string& envelopeIndexPath)
{
    version = 0;
    std::error_code error;
    fs::directory_iterator it(LocalFiles::HostPath(root), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const LocalMailFiles::DirectoryEntry entry = LocalMailFiles::MakeEntry(root, *it);
        if (!entry.isDirectory)
            continue;
        const std::u16string& name = entry.name;
        if (name.size() >= 2 && UpperAsciiLetter(name[0]) == u'V') {
            int number = 0;
            if (!ReadLayoutNumber(name.substr(1), number)) {
                DV_LOG(DraveneCommon::LogDiagnostic,
                       "%s AppleMailStoreHelper::DeterminEnvelopIndexInfo - Unable to determine version for %s\n",
                       DVPlatform::WideToSystemNarrow(name).c_str());
                continue;
            }
            if (number <= version)
                continue;
            const std::u16string inMailData =
                ResolveName(ResolveName(entry.path, u"MailData"), kEnvelopeIndexName);
            const std::u16string direct = ResolveName(entry.path, kEnvelopeIndexName);
            if (FileExists(inMailData)) {
                envelopeIndexPath = inMailData;
                version = number;
            } else if (number == 2 && FileExists(direct)) {
                envelopeIndexPath = direct;
                version = 2;
            }
            continue;
        }
        if (version < 2 && SameName(name, u"MailData")) {
            const std::u16string direct = ResolveName(entry.path, kEnvelopeIndexName);
            if (FileExists(direct)) {
                envelopeIndexPath = direct;
                version = 2;
            }
        }
    }
    if (error) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: AppleMailStoreHelper::DeterminEnvelopIndexInfo - Failed to iterate accounts dir [%s]\n",
               error.message().c_str());
        return 4;
    }
    if (version == 0) {
        const std::u16string direct = ResolveName(root, kEnvelopeIndexName);
        if (!FileExists(direct))
            return 0;
        envelopeIndexPath = direct;
        version = 1;
    }
    int result = 0;
    int failure = SQLITE_OK;
    if (sqlite3* db = OpenEnvelopeIndex(envelopeIndexPath, 0, &failure))
        sqlite3_close_v2(db);
    else if ((failure & 0xFF) != SQLITE_BUSY)  // locked by Apple Mail is still a database
        result = 2;
    if (version == 2) {
        const std::u16string accounts =
            ResolveName(ResolveName(ResolveName(root, u"V2"), u"MailData"), u"Accounts.plist");
        if (!FileExists(accounts))
            envelopeIndexPath.clear();
    }
    return result;
}

int AppleMailStoreHelper::DetermineStoreType(std::u16string root, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                             int& kind)
{
    int version = 0;
    std::u16string envelopeIndex;
    const int found = DeterminEnvelopIndexInfo(root, version, envelopeIndex);
    kind = 255;
    if (found != 0)
        return found;
    if (!envelopeIndex.empty() && version != 0) {
        kind = StoreTypeAppleMailEnvelopeIndex;
    } else if (HasV2MailboxLayout(root)) {
        kind = StoreTypeAppleMailFolders2;
    } else {
        switch (DetectMailboxLayout(root, cancel)) {
        case LayoutMbox: kind = StoreTypeAppleMailArchive; break;
        case LayoutUUID: kind = StoreTypeAppleMailFolders2; break;
        default: kind = StoreTypeAppleMailFolders; break;
        }
    }
    return 0;
}

bool AppleMailStoreHelper::HasV2MailboxLayout(const std::u16string& root)
{
    const std::u16string v2 = ResolveName(root, u"V2");
    return FileExists(v2) && FileExists(ResolveName(v2, u"Mailboxes")) && FileExists(ResolveName(v2, u"MailData"));
}

int AppleMailStoreHelper::DetectMailboxLayout(const std::u16string& directory,
                                              const std::shared_ptr<DraveneCommon::ICancelable>& cancel, int depth)
{
    if (depth > kMaxWalkDepth)
        return LayoutNone;
    try {
        const bool mailbox = IsMailboxDirectoryName(LocalMailFiles::FileName(directory));
        if (mailbox && FileExists(ResolveName(directory, u"mbox")))
            return LayoutMbox;
        if (!LocalMailFiles::IsDirectory(directory))
            return LayoutNone;
        for (const auto& entry : LocalMailFiles::ListDirectory(directory)) {
            // A linked directory is not entered: a link back up the tree would never end.
            if (entry.isDirectory && !entry.isLink) {
                int found = LayoutNone;
                if (mailbox && SameName(entry.name, u"Messages"))
                    found = LayoutMessages;
                else if (mailbox && IsUUIDShaped(entry.name))
                    found = LayoutUUID;
                else
                    found = DetectMailboxLayout(entry.path, cancel, depth + 1);
                if (found != LayoutNone)
                    return found;
            }
            if (cancel && cancel->IsCancelled())
                break;
        }
    } catch (...) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: Exception while attempting to iterate directory - possible permission error.\n");
    }
    return LayoutNone;
}

}  // namespace DraveneMIMEEngineCommon
