// Apple Mail items checked against independent readers. No Debian tool reads ".emlx" files or an
// Envelope Index, so a short Python reference reads each message file (the count line, exactly
// that many bytes through the `email` module, the rest through `plistlib`), and the history table
// that passes write is read back with the sqlite3 tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "assets/mime/LocalFileSeam.h"
#include "stores/localmail/AppleAssetFolder.h"
#include "stores/localmail/AppleMailAssetFolderSQLITE.h"
#include "stores/localmail/AppleMailDBStoreSQLITE.h"
#include "stores/localmail/AppleMailDBStoreV1.h"
#include "stores/localmail/EMLXEmailAsset.h"
#include "tests/stores/localmail/AppleMailTestSupport.h"
#include "tests/stores/localmail/EnvelopeIndexBuilder.h"
#include "tests/support/TempDir.h"

using namespace VelmoorAppleMailTest;
namespace fs = std::filesystem;

namespace {

// Prints one line for each message file, as path, subject and flags parted by tabs. The default
// policy decodes encoded-word subjects, and flags fall back to -1, so a property list without that
// key can't pass for one that holds 0.
const char* const kEmlxReference = R"PY(
import email, email.policy, os, plistlib, sys
for top, dirs, files in os.walk(sys.argv[1]):
    for name in sorted(files):
        if not name.lower().endswith(".emlx") or name.startswith("._"):
            continue
        path = os.path.join(top, name)
        data = open(path, "rb").read()
        line, _, rest = data.partition(b"\n")
        count = int(line.strip())
        message = email.message_from_bytes(rest[:count], policy=email.policy.default)
        flags = plistlib.loads(rest[count:]).get("flags", -1)
        print(path + "\t" + str(message["subject"]) + "\t" + str(flags))
)PY";

// Returns only what the command writes to standard output. A pipe that can't be opened gives an
// empty string, so callers learn of a failure from output that doesn't match.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// Single quotes keep a path with spaces or shell characters as one word. The path must hold no
// single quote itself, since that would end the quoting early.
std::string Shell(const fs::path& path)
{
    return "'" + path.string() + "'";
}

}  // namespace

TEST(AppleMailPeerCheck, EmlxItemsMatchThePythonReference)
{
    if (!fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    VelmoorTest::TempDir dir;
    const fs::path r = dir.Path();
    WriteEmlx(r / "Inbox.mbox/Messages/1.emlx", "plain subject");
    WriteEmlx(r / "Inbox.mbox/Messages/2.partial.emlx", "partial one");
    WriteEmlx(r / "Inbox.mbox/Messages/3.EMLX", "=?UTF-8?B?w6TDtsO8?=");
    WriteEmlx(r / "Acct/Work.imapmbox/Messages/4.emlx", "nested");
    // Holds no count line, so the script's int() would throw on it; it must be left out by its
    // "._" name on both sides.
    WriteBytes(r / "Inbox.mbox/Messages/._1.emlx", "fork");
    WriteBytes(r / "ref.py", kEmlxReference);
    std::map<std::string, std::string> reference;
    const std::string out = RunCommand("/usr/bin/python3 " + Shell(r / "ref.py") + " " + Shell(r));
    // Each turn takes one line. When no newline is left, end is npos, substr runs to the end of
    // the text and start moves to out.size(), which ends the loop.
    for (size_t start = 0; start < out.size();) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        start = end == std::string::npos ? out.size() : end + 1;
        const size_t tab = line.find('\t');
        // Split at the first tab only, so the value keeps subject and flags together, such as
        // "nested", a tab and "0".
        reference[line.substr(0, tab)] = line.substr(tab + 1);
    }
    // Without this a script that printed nothing would leave zero expected and zero seen, and the
    // closing comparison would pass. Five names end in ".emlx" in some case, and the "._" one is
    // not counted.
    ASSERT_EQ(reference.size(), 4u) << out;

    auto store = std::make_shared<AppleMailDBStoreV1>(Sys(r), u"", u"");
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    size_t seen = 0;
    for (const auto& folder : store->GetAllFolders()) {
        auto mailbox = std::dynamic_pointer_cast<AppleMailAssetFolderV1>(folder);
        if (!mailbox)
            continue;
        for (const auto& directory : mailbox->GetMessageDirectories()) {
            for (const auto& entry : LocalMailFiles::ListDirectory(directory)) {
                // The mailbox's own rule picks the files, so the choice of messages is checked
                // against the script as well as their parsing.
                if (!mailbox->IsMessageEntry(entry))
                    continue;
                EMLXEmailAsset item(entry.path);
                // The script printed host paths, so the entry's path is turned into that form
                // before it serves as a key.
                const std::string host = LocalFiles::HostPath(entry.path);
                ASSERT_TRUE(reference.count(host)) << host;
                // The fixture writes flags 0 into each file, so the "0" here is a constant held
                // against the script's reading; the item itself supplies only the subject.
                EXPECT_EQ(DraveneStringUtilities::WideToUTF8(item.GetSubject()) + "\t0", reference[host]) << host;
                ++seen;
            }
        }
    }
    // The lookup above catches an item the script didn't list; this count catches a listed file
    // the store passed over.
    EXPECT_EQ(seen, reference.size());
}

TEST(AppleMailPeerCheck, HistoryTableThroughTheSqliteTool)
{
    if (!fs::exists("/usr/bin/sqlite3"))
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    VelmoorTest::TempDir dir;
    EnvelopeIndexBuilder index(dir / "V3/MailData/Envelope Index");
    index.Mailbox(1, "local:///Inbox");
    fs::create_directories(dir / "V3/Mailboxes/Inbox.mbox");
    index.Message(1, 1, 501);
    index.Message(2, 1, 502);
    const fs::path state = dir / "state.db";
    auto store = std::make_shared<AppleMailDBStoreSQLITE>(Sys(dir.Path()), u"", 0, Sys(state));
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto inbox = store->FindFolderByMailboxRowId(1);
    auto it = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    // Walks the first pass to its end while both messages are still in the index.
    for (; it->IsValid(); it->Increment())
        it->Dereference();
    // Message 1 leaves the index between the passes. The second pass is only initialized, never
    // stepped, so the expected rows must already be in the table by then.
    index.Remove(1);
    it = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    // The table name contains a dot, so it needs the double quotes; bare, SQLite would read it as
    // schema and table. The query sits inside single quotes on the command line and so can't use
    // any itself. ORDER BY 2 sorts by MESSAGEROWID, which fixes the order of the rows.
    const std::string query = "SELECT FOLDERUID, MESSAGEROWID, MESSAGEUID, STATUS FROM "
                              "\"AppleMailDBStoreSQLITE.FolderAssetHistory\" ORDER BY 2;";
    EXPECT_EQ(RunCommand("/usr/bin/sqlite3 -readonly " + Shell(state) + " '" + query + "'"),
              "1|1|501|4\n1|2|502|3\n");
}
