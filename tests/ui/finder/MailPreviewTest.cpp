// The previews of the finder's rows over a real backup: an EML folder profile made through the
// engine, its rows loaded into mail previews (header rows, attachments and their files, the
// message handed to mail programs), the remote-content decisions, the link filter, and the
// contact and event previews from their card texts.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPointer>
#include <QSignalSpy>
#include <QUrl>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "platform/HostRegistry.h"
#include "profiles/engine/IVMRProfile.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/AttachmentFiles.h"
#include "ui/finder/CardPreviewAssets.h"
#include "ui/finder/DVUIProperty.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/MailAttachment.h"
#include "ui/finder/MailClients.h"
#include "ui/finder/MailPreviewAsset.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/PreviewHelper.h"
#include "ui/finder/RemoteMediaInterceptor.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/ItemObjectList.h"

namespace MailPreviewTest {

namespace fs = std::filesystem;
using VelmoorUiTest::UiTest;

// Inserts a CR before each LF, so "a\nb" becomes four bytes. A CR already in the text is not
// looked for, so "\r\n" would come out as "\r\r\n": the texts given here must use plain LF.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The image part is named by its Content-ID and has no disposition, and the HTML refers to it by a
// cid: link next to a remote image. The subject is a key as well: Row() finds the mail by it, and
// the file for mail programs is named after it.
const char kCidMail[] =
    "From: Anna <anna@example.org>\n"
    "To: Bob <bob@example.org>\n"
    "Subject: Cid mail\n"
    "Date: Mon, 05 Jan 2026 09:00:00 +0000\n"
    "Message-ID: <cid@example.org>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/related; boundary=\"rel\"\n"
    "\n"
    "--rel\n"
    "Content-Type: text/html; charset=utf-8\n"
    "\n"
    "<html><body onload=\"document.title='x'\"><p>Hello</p><img src=\"cid:logo@example.org\">"
    "<img src=\"http://127.0.0.1:9/remote.png\"><a href=\"https://example.org/\">web</a></body></html>\n"
    "--rel\n"
    "Content-Type: image/png\n"
    "Content-ID: <logo@example.org>\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\n"
    "--rel--\n";

// The order of the parts is relied on: the tests take attachments by index, with the two
// report.txt parts at 0 and 1, run.desktop at 2, the nested message at 3 and the inline image at
// 4. The plain body has no disposition and is not counted. A new part belongs at the end, or the
// indexes in the tests must move with it.
const char kAttachmentsMail[] =
    "From: Bo <bo@example.org>\n"
    "Sender: bo <BO@example.org>\n"
    "To: Team: carl@example.org, dana@example.org;, \"\" <empty-name@example.org>\n"
    "Cc: erin@example.org\n"
    "Subject: Parts\n"
    "Date: Tue, 06 Jan 2026 09:00:00 +0000\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\n"
    "\n"
    "--mix\n"
    "Content-Type: text/plain\n"
    "\n"
    "Body text.\n"
    "--mix\n"
    "Content-Type: text/plain; name=\"report.txt\"\n"
    "Content-Disposition: attachment; filename=\"report.txt\"\n"
    "\n"
    "first report\n"
    "--mix\n"
    "Content-Type: text/plain; name=\"report.txt\"\n"
    "Content-Disposition: attachment; filename=\"report.txt\"\n"
    "\n"
    "second report\n"
    "--mix\n"
    "Content-Type: application/x-desktop; name=\"run.desktop\"\n"
    "Content-Disposition: attachment; filename=\"run.desktop\"\n"
    "\n"
    "[Desktop Entry]\n"
    "--mix\n"
    "Content-Type: message/rfc822\n"
    "Content-Disposition: attachment\n"
    "\n"
    "From: Inner <inner@example.org>\n"
    "To: bo@example.org\n"
    "\n"
    "Inner body.\n"
    "--mix\n"
    "Content-Type: image/tiff; name=\"scan.tif\"\n"
    "Content-Disposition: inline; filename=\"scan.tif\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "SUkqAAgAAAA=\n"
    "--mix--\n";

// Has no From and no MIME headers, so it serves both as the mail whose Sender has nothing to be
// compared with and as the mail without attachments.
const char kSenderMail[] =
    "Sender: Helper <helper@example.org>\n"
    "To: bob@example.org\n"
    "Subject: Only a sender\n"
    "Date: Wed, 07 Jan 2026 09:00:00 +0000\n"
    "\n"
    "Text.\n";

// Every test runs the whole chain anew: files on disk, a profile synchronised from them, its
// stores opened, and a finder whose list gives the rows. Rows are used as raw pointers taken from
// that list, so a test must be done with them before TearDown drops the finder.
class MailPreview : public UiTest {
protected:
    // The order matters: the mails must be on disk before the sync reads them, and the stores must
    // be open before the finder takes them in. A failed ASSERT leaves at once, yet GoogleTest
    // still calls TearDown, which therefore has to cope with a set-up that is half done.
    void SetUp() override
    {
        UiTest::SetUp();
        mail_ = temp_ / "mail";
        fs::create_directories(mail_ / "Inbox");
        Write(mail_ / "Inbox" / "cid.eml", kCidMail);
        Write(mail_ / "Inbox" / "parts.eml", kAttachmentsMail);
        Write(mail_ / "Inbox" / "sender.eml", kSenderMail);
        ASSERT_EQ(engine_.Start(), 0);
        VelmoorTest::MBOXProfileOptions options;
        options.sourceType = 7;
        auto setup = VelmoorTest::MBOXProfileSetup(mail_, temp_ / "stores", options);
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenViewCache, false), 0);
        // Set only once OpenStores has succeeded, so TearDown does not close stores that were
        // never opened.
        opened_ = true;
        ASSERT_EQ(DraveneCommon::GetAppPreferences()->OpenFile(
                      DVPlatform::FromHostPath((temp_ / "prefs.db").string())), 0);
        finder_ = MakeViewModel<DatabaseFinderViewModel>(false);
        // Written by the worker and read by the waiting test thread, so it has to be atomic; a
        // plain bool would be a data race.
        std::atomic<bool> done {false};
        std::thread worker([&] {
            finder_->AddProfileStores(profile_, false);
            done = true;
        });
        ASSERT_TRUE(Until([&] { return done.load(); }));
        worker.join();
        // Each folder is selected before the refresh, so the list covers mails from all of them.
        // The refresh goes on after the call returns, and Row() would look through an unfinished
        // list without the wait that follows.
        finder_->IterateFoldersRecursive([](StoreFolderInfo* entry) { entry->SetSelected(true); });
        finder_->refreshAssetList();
        ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    }
    // Undoes SetUp from its end: the finder goes first because it was built on the profile's
    // stores, then the preferences, the stores, the profile and at last the engine they all ran
    // on.
    void TearDown() override
    {
        finder_.reset();
        Drain();
        DraveneCommon::GetAppPreferences()->Close();
        if (opened_)
            profile_->CloseStores();
        profile_.reset();
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }

    static void Write(const fs::path& file, const std::string& text)
    {
        std::ofstream(file, std::ios::binary) << Crlf(text);
    }

    // Compares the row's description, which for a mail is its subject, and returns the first
    // match, so the subjects of the test mails must differ. Without a match it records a failure
    // and returns null; ADD_FAILURE is used because the ASSERT macros cannot leave a function that
    // returns a value.
    PreviewAsset* Row(const std::string& subject)
    {
        auto* list = finder_->GetAssetList();
        for (qint64 i = 0; i < list->GetCount(); ++i) {
            auto* row = qobject_cast<PreviewAsset*>(list->getObjectAtIndex(i));
            if (row && row->GetDesc().toStdString() == subject)
                return row;
        }
        ADD_FAILURE() << "no row " << subject;
        return nullptr;
    }
    // Loads the row's item the way the pane does and waits for the delivery.
    MailPreviewAsset* Load(PreviewAsset* row)
    {
        // Null is passed on, so a test can write Load(Row(...)) and check the result once.
        if (!row)
            return nullptr;
        row->backgroundLoad();
        // The data object arrives some time after backgroundLoad returns. Its arrival does not
        // mean that the mail could be read, since an unreadable row gets an object too; that is
        // why callers check IsLoaded() as well as the pointer.
        EXPECT_TRUE(Until([&] { return row->GetAssetData() != nullptr; }));
        return qobject_cast<MailPreviewAsset*>(row->GetAssetData());
    }
    // Turns the header rows into pairs of label and text, so one comparison covers their content,
    // their order and the absence of further rows.
    static std::vector<std::pair<std::string, std::string>> Recipients(MailPreviewAsset* mail)
    {
        std::vector<std::pair<std::string, std::string>> rows;
        for (qint64 i = 0; i < mail->GetRecipients()->GetCount(); ++i) {
            auto* row = qobject_cast<DVUIProperty*>(mail->GetRecipients()->getObjectAtIndex(i));
            rows.emplace_back(row->GetType().toStdString(), row->GetDesc().toStdString());
        }
        return rows;
    }
    static MailAttachment* Attachment(MailPreviewAsset* mail, qint64 index)
    {
        return qobject_cast<MailAttachment*>(mail->GetAttachments()->getObjectAtIndex(index));
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    fs::path mail_;
    // Takes its folder from temp_, so temp_ must stay declared above it. Members are destroyed in
    // reverse, which also keeps the folder in place until the engine object is gone.
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    bool opened_ = false;
    std::shared_ptr<DatabaseFinderViewModel> finder_;
};

// A program on PATH that appends its arguments, one per line, and then a line "--", to a file.
class RecordingStub {
public:
    // The script appends with ">>", so later runs add to the same record. A run with the arguments
    // /eml and x.eml leaves three lines: "/eml", "x.eml" and "--". An argument that is itself "--"
    // or holds a line end cannot be told apart in this format.
    RecordingStub(const std::string& name, const fs::path& folder) : record_(folder / (name + ".args"))
    {
        program_ = folder / name;
        std::ofstream script(program_);
        script << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; } >> '" << record_.string()
               << "'\n";
        // Closed, and so flushed, before the file is made executable; otherwise the shell could
        // find a script that is still empty or cut short.
        script.close();
        fs::permissions(program_, fs::perms::owner_all);
    }
    const fs::path& Program() const { return program_; }
    // The arguments of each run that has ended, in order.
    std::vector<std::vector<std::string>> Runs() const
    {
        // A run is counted only when its "--" line is reached. Lines after the last marker belong
        // to a run still being written and are left out. If the stub has never run there is no
        // record file, no line is read and the result is empty.
        std::vector<std::vector<std::string>> runs;
        std::vector<std::string> current;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) {
            if (line == "--") {
                runs.push_back(current);
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        return runs;
    }
    // The arguments of run `index` once it has ended; empty after the wait.
    std::vector<std::string> Arguments(size_t index = 0) const
    {
        // The programs run as processes of their own, so the record is polled every 20 ms for at
        // most 10 seconds. The index counts from zero: Arguments(1) waits until two runs are
        // complete.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Runs().size() <= index && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto runs = Runs();
        // A run without arguments gives the same empty list as a wait that timed out, so a test
        // should expect at least one argument.
        return runs.size() > index ? runs[index] : std::vector<std::string> {};
    }

private:
    fs::path program_;
    fs::path record_;
};

// QDesktopServices calls the handler by the slot's name, so open must remain a slot of a QObject
// and keep its name. Q_OBJECT in a source file is also why the .moc file is included at the end.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    QStringList seen;
public Q_SLOTS:
    void open(const QUrl& url) { seen << url.scheme(); }
};

// Puts a folder in front of PATH for the length of a scope, so a stub there is found before an
// installed program of the same name. PATH belongs to the whole process and is inherited by the
// programs it starts. Declare the object after the folder it names, so that PATH is restored
// before the folder is removed.
class ScopedPath {
public:
    // The old value is copied into a string, because the pointer from getenv may no longer be
    // valid after setenv.
    explicit ScopedPath(const fs::path& first) : old_(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        setenv("PATH", (first.string() + ":" + old_).c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

mode_t ModeOf(const fs::path& path)
{
    // The mask 07777 drops the file type and keeps the permission bits. A path that cannot be read
    // gives 0, which matches none of the modes expected here, so a missing file fails the test.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace MailPreviewTest

using namespace MailPreviewTest;

TEST_F(MailPreview, HeaderRowsFollowTheirOrderAndTheSenderRule)
{
    MailPreviewAsset* parts = Load(Row("Parts"));
    ASSERT_TRUE(parts && parts->IsLoaded());
    // Sender equals From but for letter case: no Sender row. A group as GMime writes it; a name
    // present but empty begins its entry with the space.
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Recipients(parts), (Rows {{"From", "Bo <bo@example.org>"},
                                        {"To", "Team: carl@example.org, dana@example.org;, empty-name@example.org"},
                                        {"CC", "erin@example.org"}}));
    MailPreviewAsset* sender = Load(Row("Only a sender"));
    ASSERT_TRUE(sender && sender->IsLoaded());
    // Without a From header the Sender row stands alone and comes first. Headers the mail lacks,
    // here From and Cc, give no row at all, not an empty one.
    EXPECT_EQ(Recipients(sender), (Rows {{"Sender", "Helper <helper@example.org>"}, {"To", "bob@example.org"}}));
}

TEST_F(MailPreview, AttachmentsComeInTheirOrderWithNamesOfTheirOwn)
{
    MailPreviewAsset* mail = Load(Row("Parts"));
    ASSERT_TRUE(mail && mail->IsLoaded());
    // The name is what the user sees and may occur twice; the file name must be unique within the
    // mail, because the parts are written into one folder.
    struct Expected {
        const char* name;
        const char* filename;
        bool isInline;
    };
    // The second report.txt keeps its name but gets "report (2).txt" as its file name. The nested
    // message brings no name of its own and receives a default one with the ending .eml.
    const Expected expected[] = {
        {"report.txt", "report.txt", false},
        {"report.txt", "report (2).txt", false},
        {"run.desktop", "run.desktop", false},
        {"Attached Message.eml", "Attached Message.eml", false},
        {"scan.tif", "scan.tif", true},
    };
    ASSERT_EQ(mail->GetAttachments()->GetCount(), 5);
    for (qint64 i = 0; i < 5; ++i) {
        MailAttachment* attachment = Attachment(mail, i);
        ASSERT_TRUE(attachment);
        EXPECT_EQ(attachment->GetName().toStdString(), expected[i].name) << i;
        EXPECT_EQ(attachment->GetFileName().toStdString(), expected[i].filename) << i;
        EXPECT_EQ(attachment->IsInline(), expected[i].isInline) << i;
    }
    // A message without attachments has an empty list, not none.
    MailPreviewAsset* plain = Load(Row("Only a sender"));
    ASSERT_TRUE(plain && plain->GetAttachments());
    EXPECT_EQ(plain->GetAttachments()->GetCount(), 0);
}

TEST_F(MailPreview, OpenWritesEachPartOnceReadOnlyAndAsksBeforeALauncher)
{
    VelmoorTest::TempDir bin;
    // The stub carries the name of the desktop's opener and comes first in PATH, so nothing is
    // really opened and each call can be checked by its index.
    RecordingStub opener("xdg-open", bin.Path());
    ScopedPath path(bin.Path());
    PreviewAsset* row = Row("Parts");
    MailPreviewAsset* mail = Load(row);
    ASSERT_TRUE(mail && mail->IsLoaded());
    ASSERT_FALSE(mail->GetCacheFolder().empty());

    MailAttachment* first = Attachment(mail, 0);
    MailAttachment* second = Attachment(mail, 1);
    first->openAttachment(row);
    const std::vector<std::string> opened = opener.Arguments();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]), first->GetCacheFile());
    // 0400 lets the owner read and nobody write, so a program started on the file cannot quietly
    // change a copy that later opens use again. The folder of the mail and the one above it are
    // 0700, closed to other users.
    EXPECT_EQ(ModeOf(first->GetCacheFile()), 0400u);
    EXPECT_EQ(ModeOf(mail->GetCacheFolder()), 0700u);
    EXPECT_EQ(ModeOf(mail->GetCacheFolder().parent_path()), 0700u);
    second->openAttachment(row);
    EXPECT_EQ(opener.Arguments(1), std::vector<std::string> {second->GetCacheFile().string()});
    // Two files for the same-named pair, each with its own part's bytes.
    std::ifstream a(first->GetCacheFile()), b(second->GetCacheFile());
    std::stringstream textA, textB;
    textA << a.rdbuf();
    textB << b.rdbuf();
    // There is no line end after the text: in MIME the line break before a boundary belongs to the
    // boundary, not to the part.
    EXPECT_EQ(textA.str(), "first report");
    EXPECT_EQ(textB.str(), "second report");
    // Written once: a second open finds the file and leaves it as it is.
    const auto written = fs::last_write_time(first->GetCacheFile());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first->openAttachment(row);
    EXPECT_EQ(fs::last_write_time(first->GetCacheFile()), written);

    // A launcher is neither written nor opened until the user confirms.
    MailAttachment* launcher = Attachment(mail, 2);
    EXPECT_TRUE(launcher->RunsWhenOpened());
    // The refusal is emitted within openAttachment itself, so the count can be checked directly
    // after the call.
    QSignalSpy refused(launcher, &MailAttachment::openRefused);
    launcher->openAttachment(row);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("run.desktop"));
    EXPECT_FALSE(fs::exists(launcher->GetCacheFile()));
    // Index 2 is the second opening of the first file; the refused launcher added no run before
    // it. Waiting for it here also keeps the record in order, because the stub started by
    // openConfirmed could otherwise write its lines first.
    EXPECT_EQ(opener.Arguments(2), std::vector<std::string> {first->GetCacheFile().string()});
    launcher->openConfirmed(row);
    EXPECT_EQ(opener.Arguments(3), std::vector<std::string> {launcher->GetCacheFile().string()});
    EXPECT_TRUE(fs::exists(launcher->GetCacheFile()));
    EXPECT_EQ(ModeOf(launcher->GetCacheFile()), 0400u);
}

TEST_F(MailPreview, SavingReplacesTheTargetWhole)
{
    MailPreviewAsset* mail = Load(Row("Parts"));
    ASSERT_TRUE(mail && mail->IsLoaded());
    const fs::path target = temp_ / "saved.txt";
    // The old content, 4096 bytes, is far longer than the 12 bytes saved over it. Writing in place
    // without cutting the file would leave a tail of x, and the exact comparison would show it.
    std::ofstream(target) << std::string(4096, 'x');
    Attachment(mail, 0)->saveAttachment(QUrl::fromLocalFile(QString::fromStdString(target.string())));
    std::ifstream in(target, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "first report");

    const fs::path source = temp_ / "message.eml";
    // One MiB of y, again longer than the new content, so that any remainder would be found by the
    // search for "yyyy" below.
    std::ofstream(source) << std::string(1 << 20, 'y');
    mail->saveSource(QUrl::fromLocalFile(QString::fromStdString(source.string())));
    std::ifstream saved(source, std::ios::binary);
    std::stringstream message;
    message << saved.rdbuf();
    // rfind with position 0 tests only the start of the text, so this checks that the saved source
    // begins with the mail's first header.
    EXPECT_EQ(message.str().rfind("From: Bo <bo@example.org>", 0), 0u);
    EXPECT_EQ(message.str().find("yyyy"), std::string::npos);
    EXPECT_EQ(QByteArray::fromStdString(message.str()), MimeObjectBytes(GMIME_OBJECT(mail->GetMessage().get())));
}

// A writer killed in the middle leaves the old file whole: the new bytes go elsewhere until they
// are complete.
TEST(MailPreviewFiles, AWriterKilledInTheMiddleLeavesTheOldFile)
{
    VelmoorTest::TempDir temp;
    const fs::path target = temp / "kept.txt";
    std::ofstream(target) << "old content";
    // The child sends one byte through the pipe when its large buffer is ready and the writing is
    // about to start. The parent's 50 ms therefore count from that moment and not from the fork,
    // which the filling of 512 MiB would make unpredictable.
    int pipe_[2];
    ASSERT_EQ(::pipe(pipe_), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_[0]);
        // A content large enough that the writer is still writing when it is killed.
        QByteArray huge(512 * 1024 * 1024, 'n');
        ::write(pipe_[1], "s", 1);
        // The child leaves through _exit if it ever gets past this call, so it neither runs the
        // exit handlers copied from the parent nor goes on with the remaining tests.
        VMRAppCommon::ReplaceFileWhole(QString::fromStdString(target.string()), huge);
        ::_exit(0);
    }
    ::close(pipe_[1]);
    char started = 0;
    // Blocks until the child's byte arrives. The parent has closed its own write end before this,
    // so a child that dies early makes read return 0 and the assertion fail, where otherwise it
    // would wait for ever.
    ASSERT_EQ(::read(pipe_[0], &started, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, SIGKILL);
    // waitpid returns once the killed child has really ended, so the target is read when nothing
    // can still be writing to it.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe_[0]);
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "old content");
}

TEST(MailPreviewFiles, BaseNamesAreCutAtACharacterBoundary)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    // Lengths are counted in bytes. Names of up to 13 stay as they are; longer ones keep the whole
    // characters that end at or before byte 8, followed by two underscores. The last case has 2 +
    // 4 * 3 = 14 bytes, and "ab" with two euro signs fills exactly 8. In new cases the letter
    // after a \x escape must not be a hexadecimal digit, or it becomes part of the escape.
    const Case cases[] = {
        {"abcdefghijklmnop", "abcdefgh__"},      // 16 bytes
        {"abcdefghijklm", "abcdefghijklm"},      // 13 bytes stay whole
        {"abcdefghijklmn", "abcdefgh__"},        // 14 bytes
        {"abcdef\xC3\xA9xyzuvw", "abcdef\xC3\xA9__"},  // é ends at byte 8
        {"abcdefg\xC3\xA9xyzuvw", "abcdefg__"},  // é would be split at byte 8
        {"ab\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC\xE2\x82\xAC__"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(VMRAppCommon::ShortenBaseName(test.name), test.expected) << test.name;
}

TEST(MailPreviewFiles, FilesTheDesktopWouldRunAreRecognised)
{
    // The ending decides, in any letter case. "desktop" without a dot has no ending and so does
    // not count.
    const std::pair<const char*, bool> cases[] = {
        {"a.desktop", true}, {"a.SH", true},   {"a.exe", true},  {"a.bat", true},  {"a.cmd", true},
        {"a.com", true},     {"a.js", true},   {"a.vbs", true},  {"a.ps1", true},  {"a.msi", true},
        {"a.lnk", true},     {"a.url", true},  {"a.hta", true},  {"a.reg", true},  {"a.scr", true},
        {"a.txt", false},    {"a.pdf", false}, {"desktop", false}, {"a.png", false},
    };
    for (const auto& [name, runs] : cases)
        EXPECT_EQ(VMRAppCommon::RunsWhenOpened(QString::fromLatin1(name), false), runs) << name;
    // With the second argument true, even a name with a harmless ending counts as one that runs.
    EXPECT_TRUE(VMRAppCommon::RunsWhenOpened(QStringLiteral("a.txt"), true));
}

TEST(MailPreviewFiles, NamesStayUniqueWithinAMessage)
{
    VMRAppCommon::MessageFileNames taken;
    // Names are compared without regard to case but keep their own spelling. "A.TXT" meets "a.txt"
    // and becomes "A (2).TXT"; that occupies number 2 for the next "a.txt" too, which gets 3. As
    // "a (4).txt" is already taken, the one after it gets 5.
    EXPECT_EQ(taken.Take(QStringLiteral("a.txt")), QStringLiteral("a.txt"));
    EXPECT_EQ(taken.Take(QStringLiteral("A.TXT")), QStringLiteral("A (2).TXT"));
    EXPECT_EQ(taken.Take(QStringLiteral("a (4).txt")), QStringLiteral("a (4).txt"));
    EXPECT_EQ(taken.Take(QStringLiteral("a.txt")), QStringLiteral("a (3).txt"));
    // The first free number, past one an attachment of its own already has.
    EXPECT_EQ(taken.Take(QStringLiteral("a.txt")), QStringLiteral("a (5).txt"));
    EXPECT_EQ(taken.Take(QStringLiteral("noext")), QStringLiteral("noext"));
    EXPECT_EQ(taken.Take(QStringLiteral("noext")), QStringLiteral("noext (2)"));
    // Many attachments of one name: each its own number, in order.
    VMRAppCommon::MessageFileNames many;
    // The count is high enough to show in the running time how numbers are found: trying each name
    // from 2 upwards would take about 200 million attempts for 20000 attachments.
    for (int i = 1; i <= 20000; ++i) {
        const QString name = many.Take(QStringLiteral("scan.pdf"));
        ASSERT_EQ(name, i == 1 ? QStringLiteral("scan.pdf") : QStringLiteral("scan (%1).pdf").arg(i));
    }
    // A name of blanks alone falls back to a fixed word, so there is always something to call the
    // file. In the next check no slash may remain, which keeps the name a single component inside
    // its folder.
    EXPECT_EQ(VMRAppCommon::SafeAttachmentName("   "), QStringLiteral("attachment"));
    EXPECT_EQ(VMRAppCommon::SafeAttachmentName("../../etc/passwd").contains(QLatin1Char('/')), false);
}

TEST_F(MailPreview, MailClientsFromTheRegistryAndPathStartWithTheirArguments)
{
    VelmoorTest::TempDir bin;
    RecordingStub outlook("outlook-stub", bin.Path());
    RecordingStub thunderbird("thunderbird", bin.Path());
    ScopedPath path(bin.Path());
    // Only the Thunderbird stub has a name that is searched for in PATH; "outlook-stub" is not
    // found until the registry points to it. Each entry is the shown name, a bar and the id that
    // openExternal takes.
    EXPECT_EQ(VMRAppCommon::GetMailApps(), QStringList {QStringLiteral("Mozilla Thunderbird|com.mozilla.thunderbird")});
    const std::string program = outlook.Program().string();
    // Registry strings are stored as UTF-16 in little-endian order: a zero byte follows each
    // character and two more end the text, so "/t" becomes 2F 00 74 00 00 00. This simple widening
    // is right only for ASCII paths.
    std::vector<uint8_t> value;
    for (char c : program) {
        value.push_back(static_cast<uint8_t>(c));
        value.push_back(0);
    }
    value.push_back(0);
    value.push_back(0);
    ASSERT_TRUE(DVPlatform::WriteHostRegistryValue(DVPlatform::RegistryRoot::LocalMachine,
                                                   u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\OUTLOOK.EXE",
                                                   DVPlatform::RegString, u"", value));
    EXPECT_EQ(VMRAppCommon::GetMailApps(),
              (QStringList {QStringLiteral("Microsoft Outlook|com.microsoft.outlook"),
                            QStringLiteral("Mozilla Thunderbird|com.mozilla.thunderbird")}));

    MailPreviewAsset* mail = Load(Row("Cid mail"));
    ASSERT_TRUE(mail && mail->IsLoaded());
    mail->openExternal(QStringLiteral("com.microsoft.outlook"));
    const std::string file = mail->GetExternalFile().string();
    EXPECT_EQ(fs::path(file).filename(), "Cid mail.eml");
    // Outlook needs the switch /eml before the path, while Thunderbird gets the path alone. Both
    // are handed the same file.
    EXPECT_EQ(outlook.Arguments(), (std::vector<std::string> {"/eml", file}));
    mail->openExternal(QStringLiteral("com.mozilla.thunderbird"));
    EXPECT_EQ(thunderbird.Arguments(), std::vector<std::string> {file});
    // Still a single run: opening the mail in Thunderbird did not start Outlook a second time.
    EXPECT_EQ(outlook.Runs().size(), 1u);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(QByteArray::fromStdString(text.str()), MimeObjectBytes(GMIME_OBJECT(mail->GetMessage().get())));
}

TEST_F(MailPreview, RowsThatCannotBeReadLoadAsNotLoaded)
{
    PreviewAsset* row = Row("Cid mail");
    ASSERT_TRUE(row);
    // A backup id that is not a UUID.
    auto broken = std::make_shared<DraveneMIMEEngineCommon::EmailInfo>(
        static_cast<const DraveneMIMEEngineCommon::EmailInfo&>(*row->GetRow()));
    // Changed on a copy, so the info held by the finder's row stays intact for the last part of
    // the test.
    broken->backupAssetTrackId = "not-a-uuid";
    // A row that cannot be read still yields an object of the right type, with "loaded" false, so
    // the pane has something to show. It is built without a parent, and the test has to delete it.
    QObject* data = PreviewAsset::BuildAssetData(broken, nullptr);
    ASSERT_TRUE(qobject_cast<MailPreviewAsset*>(data));
    EXPECT_FALSE(data->property("loaded").toBool());
    delete data;
    // A store that is gone.
    auto orphan = std::make_shared<DraveneMIMEEngineCommon::EmailInfo>(
        static_cast<const DraveneMIMEEngineCommon::EmailInfo&>(*row->GetRow()));
    orphan->store.reset();
    data = PreviewAsset::BuildAssetData(orphan, nullptr);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->property("loaded").toBool());
    delete data;
    // The pane's row itself loads, with its profile as the pane loads it (the backup's stores
    // opened for the read).
    data = PreviewAsset::BuildAssetData(row->GetRow(), profile_);
    EXPECT_TRUE(data && data->property("loaded").toBool());
    delete data;
}

TEST_F(MailPreview, AClosedProfileIsOpenedForTheReadAndClosedAgain)
{
    PreviewAsset* row = Row("Cid mail");
    ASSERT_TRUE(row);
    // Every opening of the set-up and the finder undone: the profile is closed.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(profile_->CloseStores(), 0);
    // The loop above has already undone all the openings, so TearDown must not close the profile
    // once more.
    opened_ = false;
    auto anyOpen = [&] {
        for (const auto& store : profile_->GetStores(1))
            if (store && store->GetOpenState())
                return true;
        return false;
    };
    ASSERT_FALSE(anyOpen());
    // BuildAssetData does its reading before it returns, so the state of the stores can be checked
    // straight away, without waiting for a worker.
    QObject* data = PreviewAsset::BuildAssetData(row->GetRow(), profile_);
    ASSERT_TRUE(data);
    // Whatever the read gave, the profile is closed again afterwards.
    EXPECT_FALSE(anyOpen());
    delete data;
}

TEST_F(MailPreview, APreviewDestroyedDuringItsLoadLeavesNothingBehind)
{
    auto row = Row("Parts")->GetRow();
    for (int i = 0; i < 5; ++i) {
        // The preview is deleted right after its load has started, so the worker usually finishes
        // for a receiver that is gone. Five rounds give the two more chances to meet at different
        // points.
        QPointer<PreviewAsset> preview = new PreviewAsset(nullptr, nullptr, row);
        preview->backgroundLoad();
        delete preview.data();
    }
    // The loads end on their workers; what they made is deleted, under AddressSanitizer's eyes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Drain();
}

TEST_F(MailPreview, TheInterceptorBlocksRemoteContentUntilEnabled)
{
    auto owner = std::make_unique<QObject>();
    auto helper = VMRAppCommon::MakePreviewHelper(owner.get());
    // Intercept returns true when a request is to be blocked. A cid: address names a part of the
    // mail itself and passes even while no preview is current.
    VMRAppCommon::RemoteMediaInterceptor& interceptor = *helper->interceptor;
    const QUrl remote(QStringLiteral("http://127.0.0.1:9/remote.png"));
    const QUrl cid(QStringLiteral("cid:logo@example.org"));
    const QUrl data(QStringLiteral("data:image/png;base64,AAAA"));
    // No current preview: blocked.
    EXPECT_TRUE(interceptor.Intercept(remote));
    EXPECT_FALSE(interceptor.Intercept(cid));

    PreviewAsset* row = Row("Cid mail");
    ASSERT_TRUE(Load(row));
    auto* preview = new PreviewAsset(nullptr, helper, row->GetRow());
    // The mail data is made as a child of the preview, so deleting the preview below removes it as
    // well.
    preview->setAssetData(new MailPreviewAsset(preview, row->GetRow()));
    preview->activate();
    EXPECT_EQ(interceptor.GetCurrentPreview(), preview);
    QSignalSpy changed(preview, &PreviewAsset::allowRemoteChanged);
    // The value moves from 0, nothing blocked so far, to 1 when the first remote request is
    // stopped, and 2 is set from outside to let such requests pass. The second blocked request
    // finds 1 already there, so the change is signalled once and not for every image in a mail.
    EXPECT_EQ(preview->GetAllowRemoteMedia(), 0);
    EXPECT_TRUE(interceptor.Intercept(remote));
    EXPECT_EQ(preview->GetAllowRemoteMedia(), 1);
    EXPECT_TRUE(interceptor.Intercept(QUrl(QStringLiteral("https://example.org/x.css"))));
    EXPECT_EQ(preview->GetAllowRemoteMedia(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(interceptor.Intercept(cid));
    EXPECT_FALSE(interceptor.Intercept(data));
    preview->setAllowRemoteMedia(2);
    EXPECT_FALSE(interceptor.Intercept(remote));
    EXPECT_EQ(preview->GetAllowRemoteMedia(), 2);
    // The current preview destroyed: blocked again.
    delete preview;
    // The permission belonged to the deleted preview and not to the interceptor, so it does not
    // carry over to whatever is shown next.
    EXPECT_TRUE(interceptor.Intercept(remote));
}

TEST(MailPreviewLinks, OnlyWebAndMailLinksLeaveTheView)
{
    MailPreviewTest::LinkRecorder recorder;
    // The schemes that must be refused are registered too: a link wrongly passed on is then
    // recorded here and does not start a real program.
    const char* schemes[] = {"http", "https", "mailto", "file", "smb", "ms-settings", "javascript", "data"};
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    // Built without any mail info, since the link filter looks only at the address and needs no
    // loaded mail.
    MailPreviewAsset mail(nullptr, DraveneMIMEEngineCommon::DataFinderAssetInfoPtr());
    const char* links[] = {"https://example.org/", "mailto:bob@example.org", "file:///etc/passwd",
                           "smb://server/share", "ms-settings:privacy", "javascript:alert(1)", "data:text/html,x",
                           "HTTP://example.org/"};
    for (const char* link : links)
        mail.openLink(QUrl(QString::fromLatin1(link)));
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // Three of the eight links arrive, in the order they were tried. The last was written as
    // "HTTP", but QUrl turns schemes into lower case, so the filter and this list see "http".
    EXPECT_EQ(recorder.seen, (QStringList {QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("http")}));
}

TEST(CardPreviews, ContactSectionsByCategoryWithTheNotesRowAlways)
{
    // The three numbers cover the choice of label: one without a type counts as Home, one with
    // both WORK and HOME becomes Work, and CELL falls under Other.
    const std::string card = Crlf(
        "BEGIN:VCARD\nVERSION:3.0\nFN:Anna Berg\nN:Berg;Anna;;;\nTITLE:Engineer\nORG:Acme\n"
        "TEL:+1 555 0100\nTEL;TYPE=WORK,HOME:+1 555 0101\nTEL;TYPE=CELL:+1 555 0102\n"
        "EMAIL;TYPE=WORK:anna@acme.example\nEND:VCARD\n");
    ContactPreviewAsset contact(nullptr, card);
    ASSERT_TRUE(contact.IsLoaded());
    EXPECT_EQ(contact.GetName(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(contact.GetTitle(), QStringLiteral("Engineer"));
    EXPECT_EQ(contact.GetOrg(), QStringLiteral("Acme"));
    EXPECT_TRUE(contact.GetImage().isEmpty());
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // Returns the rows of one section and hands back its title and icon through the references, so
    // these must be compared before the next call overwrites them. The section itself is not
    // checked for null; the count is asserted first for that reason.
    auto sectionRows = [](ItemObjectList* sections, qint64 index, std::string& title, std::string& icon) {
        auto* section = qobject_cast<DVUISection*>(sections->getObjectAtIndex(index));
        title = section->GetDesc().toStdString();
        icon = section->GetIcon().toStdString();
        Rows rows;
        for (qint64 i = 0; i < section->GetProperties()->GetCount(); ++i) {
            auto* row = qobject_cast<DVUIProperty*>(section->GetProperties()->getObjectAtIndex(i));
            rows.emplace_back(row->GetType().toStdString(), row->GetDesc().toStdString());
        }
        return rows;
    };
    ASSERT_EQ(contact.GetSections()->GetCount(), 4);
    std::string title, icon;
    EXPECT_EQ(sectionRows(contact.GetSections(), 0, title, icon),
              (Rows {{"Home:", "+1 555 0100"}, {"Work:", "+1 555 0101"}, {"Other:", "+1 555 0102"}}));
    EXPECT_EQ(title, "Phones:");
    EXPECT_EQ(icon, "qrc:/Common/Resources/phone_64.png");
    EXPECT_EQ(sectionRows(contact.GetSections(), 1, title, icon), (Rows {{"Work:", "anna@acme.example"}}));
    EXPECT_EQ(title, "Emails:");
    // Sections without content stay in the list, so their positions are fixed. Addresses then has
    // no rows, while Notes has one row with empty texts.
    EXPECT_EQ(sectionRows(contact.GetSections(), 2, title, icon), Rows {});
    EXPECT_EQ(title, "Addresses:");
    EXPECT_EQ(sectionRows(contact.GetSections(), 3, title, icon), (Rows {{"", ""}}));
    EXPECT_EQ(title, "Notes:");

    ContactPreviewAsset nophone(nullptr, Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Bo\nNOTE:met at the fair\nEND:VCARD\n"));
    ASSERT_TRUE(nophone.IsLoaded());
    EXPECT_EQ(sectionRows(nophone.GetSections(), 0, title, icon), Rows {});
    EXPECT_EQ(sectionRows(nophone.GetSections(), 3, title, icon), (Rows {{"", "met at the fair"}}));

    // Without an info there are no sections at all: the object is null, not an empty list, so
    // IsLoaded() has to be asked first.
    ContactPreviewAsset broken(nullptr, DraveneMIMEEngineCommon::DataFinderAssetInfoPtr());
    EXPECT_FALSE(broken.IsLoaded());
    EXPECT_EQ(broken.GetSectionsObject(), nullptr);
}

TEST(CardPreviews, EventSectionsWithAttendeesDatesAndNotes)
{
    const std::string ics = Crlf(
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nBEGIN:VEVENT\nUID:e1@example.org\n"
        "DTSTART:20260105T090000Z\nDTEND:20260105T093000Z\nSUMMARY:Planning\nLOCATION:Room 4\n"
        "ORGANIZER;CN=Carol:mailto:carol@example.org\n"
        "ATTENDEE;CN=Dana:mailto:dana@example.org\nATTENDEE:mailto:erin@example.org\n"
        "END:VEVENT\nEND:VCALENDAR\n");
    CalendarPreviewAsset event(nullptr, ics);
    ASSERT_TRUE(event.IsLoaded());
    EXPECT_EQ(event.GetSubject(), QStringLiteral("Planning"));
    EXPECT_EQ(event.GetLocation(), QStringLiteral("Room 4"));
    EXPECT_EQ(event.GetOrg(), QStringLiteral("Carol"));
    ASSERT_EQ(event.GetSections()->GetCount(), 3);
    auto rowsOf = [&](qint64 index, std::string& title) {
        auto* section = qobject_cast<DVUISection*>(event.GetSections()->getObjectAtIndex(index));
        title = section->GetDesc().toStdString();
        std::vector<std::pair<std::string, std::string>> rows;
        for (qint64 i = 0; i < section->GetProperties()->GetCount(); ++i) {
            auto* row = qobject_cast<DVUIProperty*>(section->GetProperties()->getObjectAtIndex(i));
            rows.emplace_back(row->GetType().toStdString(), row->GetDesc().toStdString());
        }
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, std::string>>;
    std::string title;
    // An attendee is shown as the name, a space and the address in angle brackets. Erin has no CN,
    // so the name is empty and the text begins with the space.
    EXPECT_EQ(rowsOf(0, title), (Rows {{"", "Dana <dana@example.org>"}, {"", " <erin@example.org>"}}));
    EXPECT_EQ(title, "Attendees:");
    // The times the event holds, on the user's clock.
    auto moment = [](int64_t seconds) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
        return (local.date().toString(Qt::TextDate) + " " + local.time().toString("HH:mm")).toStdString();
    };
    EXPECT_EQ(rowsOf(1, title), (Rows {{"Start:", moment(1767603600)}, {"End:", moment(1767605400)}}));
    EXPECT_EQ(title, "");
    EXPECT_EQ(rowsOf(2, title), (Rows {{"", ""}}));
    EXPECT_EQ(title, "Notes:");

    // A whole-day event has no time of day; an event without an end shows none.
    CalendarPreviewAsset allDay(nullptr, Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:e2@example.org\n"
                                              "DTSTART;VALUE=DATE:20260105\nSUMMARY:Holiday\n"
                                              "END:VEVENT\nEND:VCALENDAR\n"));
    ASSERT_TRUE(allDay.IsLoaded());
    auto* dates = qobject_cast<DVUISection*>(allDay.GetSections()->getObjectAtIndex(1));
    ASSERT_TRUE(dates);
    auto* start = qobject_cast<DVUIProperty*>(dates->GetProperties()->getObjectAtIndex(0));
    ASSERT_TRUE(start);
    // Only a time of day would bring a colon into the text, so its absence shows that the date
    // stands alone.
    EXPECT_EQ(start->GetDesc().toStdString().find(':'), std::string::npos) << start->GetDesc().toStdString();
    EXPECT_NE(start->GetDesc().toStdString().find("2026"), std::string::npos) << start->GetDesc().toStdString();
}


TEST_F(MailPreview, RowsTellWhereTheyComeFromAndALoadedRowLoadsOnce)
{
    PreviewAsset* row = Row("Cid mail");
    ASSERT_TRUE(row);
    // The store row's source item, found through the finder that made the row.
    EXPECT_EQ(row->GetSourceDesc(), QStringLiteral("Mail"));
    EXPECT_FALSE(row->GetSourceIcon().isEmpty());
    EXPECT_TRUE(row->GetFolderPath().endsWith(QStringLiteral("Inbox"))) << row->GetFolderPath().toStdString();
    // Given texts win; a row without finder looks nothing up.
    PreviewAsset given(nullptr, nullptr, row->GetRow(), nullptr, QStringLiteral("icon"), QStringLiteral("Given"),
                       QStringLiteral("Elsewhere"));
    EXPECT_EQ(given.GetSourceDesc(), QStringLiteral("Given"));
    EXPECT_EQ(given.GetFolderPath(), QStringLiteral("Elsewhere"));
    // With neither a finder nor given texts the description stays empty, and without a helper
    // there is no web engine profile to hand out. Callers must expect null there.
    PreviewAsset orphan(nullptr, nullptr, row->GetRow());
    EXPECT_TRUE(orphan.GetSourceDesc().isEmpty());
    EXPECT_EQ(orphan.GetWebEngineProfile(), nullptr);

    MailPreviewAsset* mail = Load(row);
    ASSERT_TRUE(mail && mail->IsLoaded());
    // A loaded row says so again at once and keeps its data object.
    QSignalSpy complete(row, &PreviewAsset::loadingComplete);
    // The signal comes within this call. The pause and Drain after it give a mistaken second load
    // the time to deliver, which the pointer comparison would then reveal.
    row->backgroundLoad();
    EXPECT_EQ(complete.count(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Drain();
    EXPECT_EQ(row->GetAssetData(), mail);

    // Negative row ids keep their sign; other kinds have no date.
    auto event = std::make_shared<DraveneMIMEEngineCommon::CalendarEventInfo>();
    // Read as an unsigned 64-bit number, -5 would appear as 18446744073709551611.
    event->rowId = -5;
    event->subject = u"Planning";
    event->date = 1767603600;
    PreviewAsset eventRow(nullptr, nullptr, event);
    EXPECT_EQ(eventRow.GetRowId(), QStringLiteral("-5"));
    // The event does hold a date, but it goes into the description as "Start Date - " and the day;
    // the date property stays invalid for anything that is not a mail.
    EXPECT_FALSE(eventRow.GetDate().isValid());
    EXPECT_EQ(eventRow.GetDesc(), QStringLiteral("Start Date - ") +
                                      QDateTime::fromSecsSinceEpoch(1767603600).date().toString(Qt::TextDate));
}

#include "MailPreviewTest.moc"
