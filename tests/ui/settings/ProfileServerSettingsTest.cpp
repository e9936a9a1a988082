// "Server Settings" and the mailbox expunge of an IMAP profile against the loopback Dovecot: the
// form starts without the stored password, "Save" tests and writes, a failed test writes nothing,
// and the expunge empties only the selected mailboxes of their deleted messages.
#include "ui/settings/ProfileSettingsViewModel.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "assets/ServerConfiguration.h"
#include "platform/HostPath.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "sources/ews/EWSStoreRegistration.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "streams/security/SecureStorage.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/engine/IMAPAccountProfile.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "tests/ui/workflows/SecurityWorkflowTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/MailServerSettingsViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace ProfileServerSettingsTests {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;

// The member pointer is named through this derived struct, which is how C++ grants access to a
// protected member, yet it applies to a plain VMRProfileBase without a cast. No OpenCountPeek
// object is ever made. The expunge tests compare the value before and after a workflow to see that
// each open of the stores was matched by a close.
struct OpenCountPeek : VMRProfileBase {
    static int64_t Of(VMRProfileBase& profile) { return profile.*(&OpenCountPeek::openCount); }
};

std::string Message(int n)
{
    return "From: ann@example.org\r\nTo: alice@example.org\r\nSubject: m" + std::to_string(n) +
           "\r\nMessage-ID: <m" + std::to_string(n) + "@example.org>\r\nDate: Mon, 5 Jan 2026 09:00:00 +0000\r\n\r\n"
           "Body.\r\n";
}

// The UIDs the server itself reports \Deleted in each mailbox, asked through Python's imaplib
// over a separate connection: "INBOX=2 Kept=2 " (-1 for a mailbox it cannot select).
std::string ServerDeletedCounts(int port, const std::vector<std::string>& mailboxes)
{
    // The script travels inside single quotes for the shell, so its own strings use double quotes
    // only, and the newlines are real because Python needs the loop body on indented lines. Its
    // argv[1] is the port and the rest are mailboxes. SEARCH answers with one space-separated
    // string of UIDs, so splitting it gives the count, 0 when it is empty. Each result ends in a
    // space, which the expected strings must repeat.
    std::string command = "/usr/bin/python3 -c '"
                          "import imaplib, sys\n"
                          "imap = imaplib.IMAP4(\"127.0.0.1\", int(sys.argv[1]))\n"
                          "imap.login(\"alice\", \"secret\")\n"
                          "for box in sys.argv[2:]:\n"
                          "    ok, _ = imap.select(box)\n"
                          "    n = len(imap.uid(\"SEARCH\", \"DELETED\")[1][0].split()) if ok == \"OK\" else -1\n"
                          "    print(box + \"=\" + str(n), end=\" \")\n"
                          "imap.logout()\n' " +
                          std::to_string(port);
    // Quoted one by one so that a name with a space stays a single argument.
    for (const auto& box : mailboxes)
        command += " '" + box + "'";
    // If the pipe cannot be opened the result stays empty, and a script that fails midway leaves
    // out the later mailboxes. Either way the caller's comparison fails, so the exit status is not
    // needed.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// One Dovecot server serves the whole suite, while each test gets its own data folder, engine,
// profile and shell. Messages put on the server therefore outlive the test that added them: the
// expunge tests count files exactly, so a new test should use mailbox names of its own. The usual
// path is MakeProfile, Open, OpenForm, edits through the form's setters, then SaveAndWait, after
// which Stored, KeychainPassword and StoredDeleteOption show what was really written.
class ServerSettings : public UiTest {
protected:
    static void SetUpTestSuite()
    {
        VelmoorTest::DovecotServer::Options options;
        server_ = new VelmoorTest::DovecotServer(options);
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        UiTest::SetUp();
        // GoogleTest still calls TearDown after a skip in SetUp, so TearDown has to cope with an
        // engine that was never started and with an empty profile.
        if (!server_ || server_->ImapPort() <= 0)
            GTEST_SKIP() << "Dovecot did not start";
        ASSERT_EQ(engine.Start(), 0);
        SetActivityShell(shell);
    }
    void TearDown() override
    {
        // Queued GUI work is run first, while the shell, profile and engine it may refer to still
        // exist. The profile reference is then dropped before the engine that made it stops.
        Drain();
        SetActivityShell(nullptr);
        profile.reset();
        engine.Stop();
        DVTransfer::SetExtraCABundle("");
        UiTest::TearDown();
    }

    // Returns void because the ASSERT macros leave the function with a bare return. The host is
    // replaced after the set-up is built, so a test can reach the same port under another loopback
    // address.
    void MakeProfile(const std::string& host = "127.0.0.1")
    {
        const std::string account = std::to_string(server_->ImapPort()) + ":alice:secret:" + server_->CAFile().string();
        auto setup = VelmoorTest::IMAPAccountProfileSetup(*engine.Keychain(), account, temp / "stores");
        ASSERT_TRUE(setup);
        setup->stores.front()->serverConfiguration->ServerHostName = host;
        // Kept apart from the profile so that later checks can compare against the token it
        // started with, even after a save has replaced it.
        token = setup->stores.front()->serverConfiguration->AuthenticationToken;
        ProfilePtr made;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, false, made), 0);
        profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
        ASSERT_TRUE(profile);
    }
    // Asks the profile anew on each call, so a test can poll it until a save running in the
    // background has been written.
    std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> Stored()
    {
        auto stores = profile->GetStores(0);
        return profile->GetServerConfiguration(profile->GetStoreUID(stores.front()));
    }
    std::string KeychainPassword()
    {
        // Looks under the token the account was created with, not the one the profile holds now.
        // That lets the OAuth test see that the old password entry is gone. The status is not
        // checked, so a missing entry can only show as an empty password.
        std::string key = token, secret;
        DraveneMIMEEngineCommon::GetSecureKeychainStorage()->GetValue(key, secret, nullptr, false, false, nullptr,
                                                                       nullptr);
        return secret;
    }
    // The delete option in the schema table of the store's database, wherever under the data
    // folder that database is.
    std::string StoredDeleteOption()
    {
        std::string found = "<none>";
        for (const auto& entry : fs::recursive_directory_iterator(temp / "data")) {
            if (!entry.is_regular_file())
                continue;
            sqlite3* db = nullptr;
            // Read-only, so probing a file cannot create or change a database. SQLite reads the
            // header lazily: a file that is no database usually opens and then fails in the
            // prepare, which simply moves the walk on.
            if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                sqlite3_stmt* statement = nullptr;
                if (sqlite3_prepare_v2(db, "SELECT VALUE FROM 'DBSchemaInfo' WHERE KEY='IMAP_DELETE_OPTION'", -1,
                                       &statement, nullptr) == SQLITE_OK &&
                    sqlite3_step(statement) == SQLITE_ROW) {
                    const unsigned char* value = sqlite3_column_text(statement, 0);
                    found = value ? reinterpret_cast<const char*>(value) : "";
                }
                // Reached after a failed prepare too, where the statement is null and finalizing
                // it does nothing. The close below is likewise needed after a failed open, since
                // SQLite normally hands out a handle even then.
                sqlite3_finalize(statement);
            }
            sqlite3_close(db);
        }
        return found;
    }
    int ExpungedLines()
    {
        // The whole log is read again on each call, so the count can be polled while lines are
        // still being added. A log that does not exist yet reads as empty text and counts 0.
        std::ifstream log(fs::path(DVPlatform::ToHostPath(profile->GetDataDirectory())) / "orvane.profile.log",
                          std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        int lines = 0;
        for (size_t at = text.find("Expunged mailbox : '"); at != std::string::npos;
             at = text.find("Expunged mailbox : '", at + 1))
            ++lines;
        return lines;
    }
    std::shared_ptr<ProfileSettingsViewModel> Open()
    {
        auto model = MakeViewModel<ProfileSettingsViewModel>(false, engine.Agent(), profile);
        Drain();
        return model;
    }
    // Empty when no popup is shown, which is how the tests recognise a save that succeeded and
    // closed the form.
    static std::string View(ProfileSettingsViewModel& model)
    {
        return model.GetPopupModel()->property("popupView").toString().toStdString();
    }
    MailServerSettingsViewModel* OpenForm(ProfileSettingsViewModel& model)
    {
        // The form does not have to appear within this call, so its view is awaited before the
        // model is fetched. The cast gives null for any other popup model, and callers assert on
        // that before using the pointer.
        model.handleServerSettings();
        EXPECT_TRUE(Until([&] { return View(model) == "qrc:/MailServerSettingsView.qml"; })) << View(model);
        Drain();
        return qobject_cast<MailServerSettingsViewModel*>(model.GetPopupModel()->GetPopupViewModel());
    }
    // True means only that the save ended, by closing the form or by showing an error, so callers
    // must check View to learn which. False means neither happened in time. An error left from an
    // earlier attempt must be cleared, or loading must have begun, by the time Drain returns;
    // otherwise a second save would count as ended at once.
    bool SaveAndWait(ProfileSettingsViewModel& model, MailServerSettingsViewModel& form)
    {
        form.handleLoginClicked();
        Drain();
        return Until([&] { return View(model).empty() || (!form.GetLoading() && !form.GetErrorText().isEmpty()); });
    }

    static inline VelmoorTest::DovecotServer* server_ = nullptr;
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::TempDir tempDir;
    // Declaration order matters from here: temp is taken from tempDir, and engine gets a path
    // built from temp. Destruction runs in reverse, so the engine goes before the folder it works
    // in.
    fs::path temp = tempDir.Path();
    VelmoorTest::EngineStart engine {temp / "data"};
    std::shared_ptr<VelmoorUiTest::RecordingShell> shell = std::make_shared<VelmoorUiTest::RecordingShell>();
    std::shared_ptr<VMRProfileBase> profile;
    std::string token;
};

TEST_F(ServerSettings, TheFormShowsTheProfileWithoutItsPasswordAndSavesAChangedPort)
{
    MakeProfile();
    auto model = Open();
    ASSERT_TRUE(model->CanEditServerSettings());
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->EmailAddressText(), "alice");
    EXPECT_EQ(form->PasswordText(), "") << "the stored password stays in the key chain";
    EXPECT_EQ(form->HostText(), "127.0.0.1");
    EXPECT_EQ(form->PortNumber(), server_->ImapPort());
    EXPECT_EQ(form->GetSSLMode(), 0);
    EXPECT_EQ(form->GetAuthType(), 0);
    EXPECT_TRUE(form->GetShowAdvanced());
    // This is the store object the profile itself holds, so after the save it shows the value in
    // memory, while StoredDeleteOption shows the one on disk.
    auto imap = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IMAPAssetStore>(profile->GetStores(0).front());
    ASSERT_TRUE(imap);
    EXPECT_EQ(form->GetDeleteOption(), imap->GetDeleteOption()) << "the server offers UIDPLUS";

    // The TLS port: tested with the stored password, then written; the key chain entry stays.
    form->setPort(QString::number(server_->ImapsPort()));
    // Port and SSL mode change together: the TLS port expects a handshake from the first byte, so
    // either change alone would fail the connection test.
    form->setSslMode(1);
    form->setDeleteOption(2);
    ASSERT_TRUE(SaveAndWait(*model, *form));
    // GoogleTest evaluates the streamed text only when the comparison fails, so the form is read
    // here only while it is still on show.
    EXPECT_EQ(View(*model), "") << form->GetErrorText().toStdString();
    EXPECT_EQ(Stored()->Port, server_->ImapsPort());
    EXPECT_EQ(Stored()->SSLTSLType, 1);
    EXPECT_EQ(Stored()->AuthenticationToken, token);
    EXPECT_EQ(KeychainPassword(), "secret");
    EXPECT_EQ(imap->GetDeleteOption(), 2);
    // Kept in the store's schema table, so a restart reads it back.
    EXPECT_EQ(StoredDeleteOption(), "2");
}

TEST_F(ServerSettings, AWrongPasswordShowsTheTestsErrorAndWritesNothing)
{
    MakeProfile();
    auto model = Open();
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    // The port and SSL mode below are valid, so the password is the only reason for the test to
    // fail. An unchanged stored port then shows that good values are not written alongside a bad
    // one.
    form->setPassword("wrong");
    form->setPort(QString::number(server_->ImapsPort()));
    form->setSslMode(1);
    ASSERT_TRUE(SaveAndWait(*model, *form));
    EXPECT_EQ(View(*model), "qrc:/MailServerSettingsView.qml");
    EXPECT_FALSE(form->GetErrorText().isEmpty());
    EXPECT_FALSE(form->GetLoading());
    EXPECT_EQ(Stored()->Port, server_->ImapPort());
    EXPECT_EQ(KeychainPassword(), "secret");

    // Corrected, it saves; the new password is what the key chain keeps.
    form->setPassword("secret");
    // Only the password was typed again. The TLS port and SSL mode are still in the form from the
    // failed attempt, which is why the stored port is now the TLS one.
    ASSERT_TRUE(SaveAndWait(*model, *form));
    EXPECT_EQ(View(*model), "") << form->GetErrorText().toStdString();
    EXPECT_EQ(Stored()->Port, server_->ImapsPort());
}

// The profile refuses the new configuration (it is re-indexing): the form stays with the error,
// and neither the stored configuration nor the key chain changes.
TEST_F(ServerSettings, ARefusedConfigurationShowsAnErrorAndWritesNothing)
{
    MakeProfile();
    auto model = Open();
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    // The connection test passes (the stored password, the TLS port); only the profile refuses.
    form->setPort(QString::number(server_->ImapsPort()));
    form->setSslMode(1);
    const int before = profile->GetStatus();
    profile->SetSenderStatus(ProfileReindexing);
    // The result is kept in a variable so that the profile's status is restored before the
    // assertion. An ASSERT on the call itself would return from the test on failure and leave the
    // profile re-indexing during TearDown.
    const bool ended = SaveAndWait(*model, *form);
    profile->SetSenderStatus(before);
    ASSERT_TRUE(ended);
    EXPECT_EQ(View(*model), "qrc:/MailServerSettingsView.qml");
    EXPECT_EQ(form->GetErrorText().toStdString(), "Unable to save server settings, please retry.");
    EXPECT_FALSE(form->GetLoading());
    EXPECT_EQ(Stored()->Port, server_->ImapPort());
    EXPECT_EQ(KeychainPassword(), "secret");
}

// The reduced-capability address announces no UIDPLUS: no delete option to offer, and "Save"
// leaves the store's own alone.
TEST_F(ServerSettings, WithoutUIDPLUSTheDeleteOptionIsLeftAlone)
{
    MakeProfile("127.0.0.2");
    auto imap = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IMAPAssetStore>(profile->GetStores(0).front());
    ASSERT_TRUE(imap);
    const int before = imap->GetDeleteOption();
    auto model = Open();
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    // -1 is the form's value for having no option to offer. The save below must not carry it into
    // the store, hence the comparison with the value read before the form opened.
    EXPECT_EQ(form->GetDeleteOption(), -1);
    ASSERT_TRUE(SaveAndWait(*model, *form));
    EXPECT_EQ(View(*model), "") << form->GetErrorText().toStdString();
    EXPECT_EQ(imap->GetDeleteOption(), before);
}

TEST_F(ServerSettings, ClosingTheWindowDuringLoadOrSaveIsClean)
{
    MakeProfile();
    {
        auto model = Open();
        // OpenForm is not used because it waits for the form. Here the model is released while the
        // load may still be running, and Drain then delivers whatever was queued for it.
        model->handleServerSettings();
        model.reset();
        Drain();
    }
    auto model = Open();
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    form->setPort(QString::number(server_->ImapsPort()));
    form->setSslMode(1);
    form->handleLoginClicked();
    // From here the form pointer must not be used, as its owner's window is gone. The result is
    // observed through the profile instead, which the fixture keeps alive.
    model.reset();
    Drain();
    // The save runs to its end; nothing is left to show it.
    EXPECT_TRUE(Until([&] { return Stored()->Port == server_->ImapsPort(); }));
}

// Deleted-marked messages in the INBOX and "Kept" (both selected) and in "Other" (not selected):
// only the selected mailboxes lose them.
TEST_F(ServerSettings, ExpungeEmptiesOnlyTheSelectedMailboxes)
{
    // The empty name stands for the INBOX. Each mailbox gets two messages, one of which is marked
    // below, so an expunged mailbox goes from two files to one and an untouched one keeps two.
    for (const char* folder : {"", "Kept", "Other"})
        for (int n = 0; n < 2; ++n)
            server_->AddMessage("alice", Message(n), folder);
    // Maildir's "T" is the \Deleted flag: the second message of each mailbox is marked.
    auto mark = [&](const std::string& folder) {
        // In this Maildir layout the INBOX is the account's root folder and the others are
        // subfolders with a leading dot, so "Kept" gives ".Kept/cur".
        fs::path cur = server_->Maildir("alice") / (folder.empty() ? "" : "." + folder) / "cur";
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(cur))
            files.push_back(entry.path());
        // Directory iteration has no set order, so the names are sorted to make the choice
        // repeatable. Appending the letter works only because the file name already ends in its
        // flags part, where flags stand in ASCII order.
        std::sort(files.begin(), files.end());
        fs::rename(files.back(), files.back().string() + "T");
    };
    // Counts files whatever their flags, so a message merely marked as deleted still counts.
    // ServerDeletedCounts gives the other half, the marks as the server sees them.
    auto count = [&](const std::string& folder) {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(server_->Maildir("alice") / (folder.empty() ? "" : "." + folder) / "cur"))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    };
    for (const char* folder : {"", "Kept", "Other"})
        mark(folder);
    MakeProfile();
    // "Other" is not backed up.
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, true), 0);
    for (const auto& folder : profile->GetStores(0).front()->GetAllFolders())
        if (folder->GetName() == u"Other")
            profile->UpdateFolderQueryStatuses({{folder->GetFolderId(), 0}}, false);
    // Closed before the open count is read, so that the baseline does not include this preparatory
    // open.
    profile->CloseStores();
    const int64_t openBefore = OpenCountPeek::Of(*profile);

    auto model = Open();
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    // The depth before the workflow is pushed. Returning to it is the sign that the workflow has
    // finished and left the screen.
    const size_t stack = shell->main->GetStackSize();
    form->handleExpungeMailboxes();
    Drain();
    auto workflow = std::dynamic_pointer_cast<DVWorkflowViewModel>(shell->main->GetActiveView());
    ASSERT_TRUE(workflow);
    EXPECT_EQ(workflow->GetTitle(), QStringLiteral("Expunge mailboxes : Mail"));
    // The question is made on a worker: its delay and action reach it through the GUI thread's
    // queue after it is on the stack.
    SingleMessageViewModel* question = nullptr;
    ASSERT_TRUE(Until([&] {
        question = qobject_cast<SingleMessageViewModel*>(workflow->GetActiveView().get());
        return question != nullptr && question->property("actionDelay").toInt() != 0 &&
               !question->property("actionTitle").toString().isEmpty();
    }));
    EXPECT_EQ(question->property("actionDelay").toInt(), 5);
    EXPECT_EQ(question->property("actionTitle").toString(), QStringLiteral("Continue"));
    // Showing the question must not expunge anything: both files and all three marks are still
    // there until the action is clicked.
    EXPECT_EQ(count(""), 2u);
    EXPECT_EQ(ServerDeletedCounts(server_->ImapPort(), {"INBOX", "Kept", "Other"}), "INBOX=1 Kept=1 Other=1 ");
    // The handler is called directly, so the test does not sit out the five-second delay.
    question->handleActionClicked();
    ASSERT_TRUE(Until([&] { return shell->main->GetStackSize() == stack; }));
    EXPECT_EQ(count(""), 1u);
    EXPECT_EQ(count("Kept"), 1u);
    EXPECT_EQ(count("Other"), 2u);
    // The two selected mailboxes have no marked message left and "Other" keeps its one. Together
    // with the file counts this shows that the marked messages were removed, not just unmarked.
    EXPECT_EQ(ServerDeletedCounts(server_->ImapPort(), {"INBOX", "Kept", "Other"}), "INBOX=0 Kept=0 Other=1 ");
    // The test's own reference could keep the workflow, and anything it holds, alive. It is
    // dropped before checking that the stores were closed as often as they were opened.
    workflow.reset();
    Drain();
    EXPECT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == openBefore; })) << OpenCountPeek::Of(*profile);
    // One line per expunged mailbox in the profile's log.
    EXPECT_TRUE(Until([&] { return ExpungedLines() == 2; })) << ExpungedLines();
}

// Nothing selected for backup: the confirmation still asks, and "Continue" ends the workflow at
// once, expunging nothing.
TEST_F(ServerSettings, ExpungeWithoutSelectedMailboxesEndsAtOnce)
{
    // A mailbox of its own, because the server and the messages of the other expunge test may
    // still be there.
    for (int n = 0; n < 2; ++n)
        server_->AddMessage("alice", Message(n), "Lone");
    fs::path cur = server_->Maildir("alice") / ".Lone" / "cur";
    fs::path first = fs::directory_iterator(cur)->path();
    fs::rename(first, first.string() + "T");
    MakeProfile();
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, true), 0);
    // Status 0 for every folder of the store, so nothing is left selected, whatever mailboxes
    // earlier tests created on the server.
    FolderQueryStatusList none;
    for (const auto& folder : profile->GetStores(0).front()->GetAllFolders())
        none.emplace_back(folder->GetFolderId(), 0);
    profile->UpdateFolderQueryStatuses(none, true);
    profile->CloseStores();
    const int64_t openBefore = OpenCountPeek::Of(*profile);

    auto model = Open();
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    const size_t stack = shell->main->GetStackSize();
    // Atomic because the callback may run on another thread. The start value -1 tells "never
    // called" from the result 0 expected below.
    std::atomic<int> ended {-1};
    form->handleExpungeMailboxes();
    Drain();
    auto workflow = std::dynamic_pointer_cast<DVWorkflowViewModel>(shell->main->GetActiveView());
    ASSERT_TRUE(workflow);
    // Registered before the action is clicked, so that the end of the workflow cannot be missed.
    workflow->OnWorkflowEnded([&ended](DVWorkflowViewModel::WorkflowResultStatus status) {
        ended = static_cast<int>(status);
    });
    SingleMessageViewModel* question = nullptr;
    ASSERT_TRUE(Until([&] {
        question = qobject_cast<SingleMessageViewModel*>(workflow->GetActiveView().get());
        return question != nullptr;
    }));
    question->handleActionClicked();
    Drain();
    // Checked after a single Drain and not polled: with no mailbox to work on, the workflow has to
    // end without waiting for anything.
    EXPECT_EQ(ended.load(), 0);
    EXPECT_TRUE(Until([&] { return shell->main->GetStackSize() == stack; }));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(cur))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(ServerDeletedCounts(server_->ImapPort(), {"Lone"}), "Lone=1 ");
    workflow.reset();
    Drain();
    EXPECT_TRUE(Until([&] { return OpenCountPeek::Of(*profile) == openBefore; })) << OpenCountPeek::Of(*profile);
    EXPECT_EQ(ExpungedLines(), 0);
}

}  // namespace ProfileServerSettingsTests

namespace ProfileServerSettingsTests {

// An Exchange account on Exchange Online's host offers the switch to OAuth; logging in with it
// converts the configuration without a connection test and removes the stored password.
TEST_F(ServerSettings, AnExchangeOnlineAccountSwitchesToOAuth)
{
    DraveneMIMEEngineCommon::RegisterEWSStoreCreators();
    const std::string account = "anna@contoso.example";
    // The token encodes the service name and the account together. The form is expected to recover
    // the address from it, as no other field of this configuration holds the account.
    token = DraveneMIMEEngineCommon::JoinAndEncodeBase64(DraveneMIMEEngineCommon::SecureStorageServices::kEWSLogin,
                                                         account);
    // A password has to be present beforehand, or finding none after the switch would prove
    // nothing.
    ASSERT_EQ(engine.Keychain()->SetValue(token, "secret"), 0);
    auto server = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    // No name resolves here: the set-up lists nothing and nothing connects.
    server->ServerHostName = "https://OUTLOOK.office365.com.invalid/EWS/Exchange.asmx";
    server->ServerType = 41;
    server->AuthenticationType = DraveneMIMEEngineCommon::AuthenticationPassword;
    server->AuthenticationToken = token;
    server->ReadTimeout = 30;
    ProfilePtr made;
    ASSERT_EQ(engine.ProfileManager()->SetupProfile(VelmoorTest::IMAPProfileSetup(server, temp / "ews"), nullptr,
                                                    nullptr, nullptr, false, made),
              0);
    profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
    ASSERT_TRUE(profile);
    auto model = Open();
    ASSERT_TRUE(model->CanEditServerSettings());
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->GetServerType(), 1);
    // The host is in mixed case and carries an extra ".invalid" ending, so the switch has to be
    // offered without an exact match of the host name.
    EXPECT_TRUE(form->GetShowOAuthSwitch());
    EXPECT_EQ(form->EmailAddressText(), account);
    EXPECT_EQ(form->PasswordText(), "");
    form->setAuthType(MailServerSettingsViewModel::kFormOAuth);
    // The save can succeed only if no connection test is made, since names under ".invalid" never
    // resolve.
    ASSERT_TRUE(SaveAndWait(*model, *form));
    EXPECT_EQ(View(*model), "") << form->GetErrorText().toStdString();
    auto stored = Stored();
    EXPECT_EQ(stored->ServerType, 41);
    EXPECT_EQ(stored->AuthenticationType, DraveneMIMEEngineCommon::AuthenticationOAuth2);
    // Same account under a different service name, so the new token differs from the one the
    // password was filed under.
    EXPECT_EQ(stored->AuthenticationToken,
              DraveneMIMEEngineCommon::JoinAndEncodeBase64("leblvj.krrcbwf.flrnwrnw", account));
    EXPECT_EQ(KeychainPassword(), "") << "the password is removed";
}

// Another Exchange host offers no switch.
TEST_F(ServerSettings, AnotherExchangeHostOffersNoOAuthSwitch)
{
    DraveneMIMEEngineCommon::RegisterEWSStoreCreators();
    auto server = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    server->ServerHostName = "https://mail.contoso.invalid/EWS/Exchange.asmx";
    server->ServerType = 42;
    server->AuthenticationType = DraveneMIMEEngineCommon::AuthenticationNTLM;
    // Two at signs on purpose: cutting at the first would give "anna", cutting at the last gives
    // "anna@contoso". No password is stored for this token, and the form still has to open.
    server->AuthenticationToken = DraveneMIMEEngineCommon::JoinAndEncodeBase64(
        DraveneMIMEEngineCommon::SecureStorageServices::kEWSLogin, "anna@contoso@corp.invalid");
    ProfilePtr made;
    ASSERT_EQ(engine.ProfileManager()->SetupProfile(VelmoorTest::IMAPProfileSetup(server, temp / "ews"), nullptr,
                                                    nullptr, nullptr, false, made),
              0);
    profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
    ASSERT_TRUE(profile);
    auto model = Open();
    auto* form = OpenForm(*model);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->GetShowOAuthSwitch());
    // NTLM: the account is cut before its last at sign.
    EXPECT_EQ(form->EmailAddressText(), "anna@contoso");
    // For Exchange the host field shows the whole service address, not just the host name within
    // it.
    EXPECT_EQ(form->HostText(), "https://mail.contoso.invalid/EWS/Exchange.asmx");
}

}  // namespace ProfileServerSettingsTests
