// Recognises what an Apple Mail data folder holds (a layout folder "VN" with an Envelope Index,
// mailbox directories in the V1 or V2 layout, or mailboxes in mbox form) and picks the store kind
// that reads it. Stateless: every call stands alone.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/threads/ICancelable.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

// True for the kinds of the Apple Mail stores: 0, 1, 38 and 39.
bool IsAppleMailStoreType(int kind);

class AppleMailStoreHelper {
public:
    // Layout codes of DetectMailboxLayout.
    enum MailboxLayout { LayoutMbox = 0, LayoutMessages = 1, LayoutUUID = 2, LayoutNone = 4 };

    // Finds "Envelope Index" and its mail-data version below the root. 0 when the search ran
    // (found or not), 2 when one was found but does not open, 4 when the root cannot be listed.
    static int DeterminEnvelopIndexInfo(std::u16string root, int& version, std::u16string& envelopeIndexPath);
    // 0 with the kind (0, 1, 38 or 39); otherwise the search's non-zero result, the kind left at 255.
    static int DetermineStoreType(std::u16string root, std::shared_ptr<DraveneCommon::ICancelable> cancel, int& kind);
    // root\V2, root\V2\Mailboxes and root\V2\MailData all exist.
    static bool HasV2MailboxLayout(const std::u16string& root);
    static int DetectMailboxLayout(const std::u16string& directory,
                                   const std::shared_ptr<DraveneCommon::ICancelable>& cancel, int depth = 0);

    // The fixed names are compared ignoring ASCII letter case, whole name against whole name.
    static bool SameName(std::u16string_view a, std::u16string_view b);
    // 36 characters with "-" at indexes 8 and 13; nothing else is looked at.
    static bool IsUUIDShaped(std::u16string_view name);
    // The full 8-4-4-4-12 form in hexadecimal digits of either case.
    static bool IsUUIDText(std::u16string_view name);

    // folder\name, the name found ignoring ASCII case when it is not there as written (a copy on
    // a case-sensitive file system keeps whatever case the data had); as written when neither is.
    static std::u16string ResolveName(const std::u16string& folder, std::u16string_view name);

    // Opens an Envelope Index read-only and full-mutex, and reads its schema so that a damaged
    // file fails here; a WAL database on a medium that cannot be written is opened immutable.
    // Nothing on failure, with SQLite's code in *failure (SQLITE_BUSY when it stayed locked for
    // the busy time-out).
    static sqlite3* OpenEnvelopeIndex(const std::u16string& path, int busyTimeoutMs = 0, int* failure = nullptr);

    // Directories deeper than this are not walked: a tree is never followed without end.
    static constexpr int kMaxWalkDepth = 64;
};

}  // namespace DraveneMIMEEngineCommon
