// Folder-selection nodes of an FTP storage space against pyftpdlib on loopback, through the real
// FTP client: what the user sees when picking a destination folder on a server.
#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/ftp/FTPServerDrive.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/streams/fs/RecordedWaits.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/ui/framework/FolderNodeNames.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/FolderSelectModels.h"

namespace {

using VelmoorTest::FTPStandIn;
using VelmoorUiTest::ChildNames;
using VelmoorUiTest::UiTest;
using namespace DVFileSystem;

// Gives each test a running server with three folders and one file under /backup, and a drive that
// points at it. The nodes are built by the tests themselves from Remote paths.
class FtpFolderNodeTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // GTEST_SKIP returns from SetUp, so neither server nor drive is made. TearDown still runs
        // then, and resetting the null pointers does nothing.
        if (!FTPStandIn::Available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        CurlMultiW::Initialize();
        server_ = std::make_unique<FTPStandIn>();
        // A port of 0 or less means the server is not up; the fatal assertion keeps the test body
        // from running against nothing.
        ASSERT_GT(server_->Port(), 0) << "pyftpdlib did not start";
        // Made in an order other than the expected A, b, c, so creation order cannot pass for
        // sorting.
        for (const char* name : {"b", "A", "c"})
            std::filesystem::create_directories(server_->Root() / "backup" / name);
        server_->Root().WriteFile("backup/mail.dat", "x");
        drive_ = std::make_shared<FTPServerDrive>("127.0.0.1", server_->Port(), FTPPlainOrTLS, "alice", "secret",
                                                  "orvane.velmoor.ftplogin");
    }
    void TearDown() override
    {
        UiTest::TearDown();
        // The drive is released before the server it talks to. The nodes, which share the drive
        // through their path traits, are locals of the test body and already gone.
        drive_.reset();
        server_.reset();
    }
    // Every call wraps the same drive in new traits, so all nodes of a test share one drive.
    DVPath Remote(const std::u16string& path) const { return DVPath(std::make_shared<DVPathTraitsFTP>(drive_), path); }
    // Waits for the loading flag to drop, which happens after a failed listing too. True therefore
    // means finished, not succeeded; callers look at the children or the error text for the
    // outcome.
    bool Loaded(const DVFolderSelectModel& node)
    {
        return Until([&] { return !node.IsChildrenLoading(); });
    }

    std::unique_ptr<FTPStandIn> server_;
    std::shared_ptr<FTPServerDrive> drive_;
};

TEST_F(FtpFolderNodeTest, ListsFoldersByNameIgnoringCaseAndSkipsFiles)
{
    DVPathFolderInfoModel root(nullptr, Remote(u"/backup"));
    EXPECT_TRUE(root.GetPathDesc().startsWith(QStringLiteral("[FTP] ")));
    EXPECT_EQ(root.GetName(), QStringLiteral("backup"));
    QSignalSpy changed(&root, &DVFolderSelectModel::childrenChanged);
    const size_t mark = server_->Mark();
    root.loadChildren();
    root.loadChildren();  // still listing: no second listing, no signal
    // The one signal so far marks the start of loading. The answer brings the second, which is why
    // the count is 2 further down.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(Loaded(root));
    Drain();
    EXPECT_EQ(ChildNames(root), (std::vector<QString>{"A", "b", "c"}));
    EXPECT_EQ(changed.count(), 2);
    server_->Mark();
    // The three listing commands are counted together, so the check holds whichever one the client
    // picks. One in total proves that the second loadChildren was absorbed.
    EXPECT_EQ(FTPStandIn::Only(server_->CommandsSince(mark), {"MLSD", "LIST", "NLST"}).size(), 1u);

    auto* a = qobject_cast<DVPathFolderInfoModel*>(root.getSubFolder("A"));
    ASSERT_NE(a, nullptr);
    // Sorting ignores case but lookup does not: "a" does not find "A".
    EXPECT_EQ(root.getSubFolder("a"), nullptr);
    a->loadChildren();
    ASSERT_TRUE(Loaded(*a));
    Drain();
    EXPECT_TRUE(ChildNames(*a).empty());
    // ChildNames is empty for a null list as well as for an empty one, so the pointer is checked
    // separately. Null would mean that the listing failed.
    EXPECT_NE(a->GetSubFolders(), nullptr) << "an empty folder is a successful listing";
}

TEST_F(FtpFolderNodeTest, FailedListingCanBeRetried)
{
    VelmoorTest::LogCapture log(500);
    VelmoorTest::RecordedWaits waits;  // the path layer's pauses between listing attempts
    // This folder does not exist on the server yet, so the first listing has to fail.
    DVPathFolderInfoModel node(nullptr, Remote(u"/later"));
    node.loadChildren();
    ASSERT_TRUE(Loaded(node));
    // At least one recorded pause shows that the listing was tried again before the node gave up.
    EXPECT_FALSE(waits.waits.empty());
    EXPECT_EQ(node.GetSubFolders(), nullptr);
    EXPECT_NE(log.Text().find("ERROR: DVPathFolderInfo::loadChildren - Exception encountered while loading paths\n"),
              std::string::npos);
    // With the folder now present, the same node must list anew; a remembered failure would leave
    // it without children.
    std::filesystem::create_directories(server_->Root() / "later" / "inner");
    node.loadChildren();
    ASSERT_TRUE(Loaded(node));
    Drain();
    EXPECT_EQ(ChildNames(node), (std::vector<QString>{"inner"}));
}

// A "Plain Text" space on a server that offers TLS with a certificate of its own making: the
// picker says why, as the sign-in form does, not that the server could not be reached.
TEST_F(FtpFolderNodeTest, AServerOfItsOwnCertificateIsNamedWithItsReason)
{
    VelmoorTest::TestCertificateAuthority ownAuthority;
    ASSERT_TRUE(ownAuthority.Ok());
    const auto certificate = ownAuthority.MakeServerCertificate("pyftpdlib");
    // This server is separate from the fixture's one and offers TLS without demanding it, so the
    // client has a choice to make about the certificate.
    FTPStandIn own({"--tls", certificate.certificate.string(), certificate.key.string(), "--tls-optional"});
    ASSERT_GT(own.Port(), 0);
    VelmoorTest::LogCapture log(500);
    VelmoorTest::RecordedWaits waits;
    auto drive = std::make_shared<FTPServerDrive>("127.0.0.1", own.Port(), FTPPlainOrTLS, "alice", "secret",
                                                  "orvane.velmoor.ftplogin");
    DVPathFolderInfoModel node(nullptr, DVPath(std::make_shared<DVPathTraitsFTP>(drive), u"/"));
    node.loadChildren();
    ASSERT_TRUE(Loaded(node));
    Drain();
    const std::string said = node.GetListingError().toStdString();
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(said.rfind("Unable to connect, ", 0), 0u) << said;
    EXPECT_NE(said.find("The server offers TLS, but its certificate could not be verified: the connection was "
                        "refused and the password was not sent."),
              std::string::npos)
        << said;
    // The plain server of the other tests is down for no reason of its own: the general line.
    server_.reset();
    // The drive keeps the port of the server that was just stopped, so this connection finds
    // nobody listening.
    DVPathFolderInfoModel down(nullptr, Remote(u"/backup"));
    down.loadChildren();
    ASSERT_TRUE(Loaded(down));
    Drain();
    EXPECT_EQ(down.GetListingError(),
              QStringLiteral("The server could not be reached. Please check that it is running and try again."));
}

TEST_F(FtpFolderNodeTest, CreateSubFolderSkipsALoadedNameAndTellsCaseApart)
{
    DVPathFolderInfoModel root(nullptr, Remote(u"/backup"));
    root.loadChildren();
    ASSERT_TRUE(Loaded(root));
    Drain();
    QSignalSpy update(&root, &DVFolderSelectModel::createSubFolderUpdate);

    const size_t mark = server_->Mark();
    root.createSubFolder("A");
    // No wait is needed: for a name already loaded the answer, a null node, comes within the call.
    ASSERT_EQ(update.count(), 1);
    EXPECT_EQ(update.at(0).at(0).value<QObject*>(), nullptr);
    server_->Mark();
    // The list covers creating, looking up, listing and logging in, so not even a new session may
    // be opened for a loaded name.
    EXPECT_TRUE(FTPStandIn::Only(server_->CommandsSince(mark), {"MKD", "USER", "MLST", "MLSD", "LIST"}).empty())
        << "a loaded name touches nothing on the server";

    // The server's names are case-sensitive: "a" is another folder beside "A".
    root.createSubFolder("a");
    // A new name has to go to the server first, so this answer comes later through the event loop.
    ASSERT_TRUE(Until([&] { return update.count() == 2; }));
    auto* made = update.at(1).at(0).value<QObject*>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->property("name").toString(), QStringLiteral("a"));
    EXPECT_TRUE(std::filesystem::is_directory(server_->Root() / "backup" / "a"));
    EXPECT_TRUE(std::filesystem::is_directory(server_->Root() / "backup" / "A"));
    Drain();
    // The node handed out by the signal is the very one the list now holds, and the older "A"
    // keeps its own node. Three folders plus the new one make four.
    EXPECT_EQ(root.getSubFolder("a"), made);
    EXPECT_NE(root.getSubFolder("A"), made);
    EXPECT_EQ(ChildNames(root).size(), 4u);

    // A fresh listing of the server shows the new folder as one of its own.
    DVPathFolderInfoModel again(nullptr, Remote(u"/backup"));
    again.loadChildren();
    ASSERT_TRUE(Loaded(again));
    Drain();
    const auto names = ChildNames(again);
    ASSERT_EQ(names.size(), 4u);
    // "a" and "A" are equal to a sort that ignores case, so only presence is checked and not which
    // of them comes first.
    EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("a")), names.end());
}

}  // namespace
