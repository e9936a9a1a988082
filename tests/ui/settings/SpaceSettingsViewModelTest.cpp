// The naming page of a new storage space: the trimmed name, which writes announce themselves, the
// provider icon, the folder text as the page writes it back, the folder picker's root and the
// hidden server sections.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "streams/fs/FTPDrive.h"
#include "streams/fs/PathTraits.h"
#include "tests/streams/fs/IdleCloudDrive.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/settings/SpaceSettingsViewModel.h"

namespace {

using DVFileSystem::DVPath;
using VelmoorUiTest::UiTest;

// Checks the model behind the naming page of a storage space by writing its properties the way the
// page does and reading them back through the owner's accessors. The location is a DVPath, a pair
// of traits and path text: the traits decide the icon and the provider prefix of the display text,
// and the text names the folder. CloudPath and FTPPath build such locations for the tests. Most
// tests set a location first and then look at what the model derives from it, or at what is left
// of it after the page has written back.
class SpaceSettingsViewModelTest : public UiTest {};

// Every call creates its own drive and traits, so two paths from here differ in their traits even
// for the same kind. The tests that compare traits therefore keep the path they handed to the
// model.
DVPath CloudPath(int32_t kind, std::u16string text)
{
    auto drive = std::make_shared<VelmoorTest::IdleCloudDrive>(
        kind, std::make_shared<CloudDriveCredentials>(kind, "user@example.org"), "", "", "");
    return DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), std::move(text));
}

// The host given here turns up in the display text, "[FTP] ftp.example.org/", which the table of
// written cloud paths relies on.
DVPath FTPPath(std::u16string text)
{
    auto drive = std::make_shared<FTPDrive>("ftp.example.org", 21, 1, "key");
    return DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), std::move(text));
}

TEST_F(SpaceSettingsViewModelTest, NameIsReadTrimmed)
{
    // Only the ends are trimmed: tabs and line breaks go there too, while the two spaces inside
    // "My  space" stay. A name of nothing but blanks becomes empty.
    const struct {
        const char16_t* shown;
        const char16_t* name;
    } cases[] = {
        {u"Google Drive Account anna@example.org", u"Google Drive Account anna@example.org"},
        {u"  Backups \t\n", u"Backups"},
        {u"\tMy  space ", u"My  space"},
        {u"   ", u""},
        {u"", u""},
        {u"\u00e9t\u00e9 ", u"\u00e9t\u00e9"},
    };
    for (const auto& c : cases) {
        auto model = MakeViewModel<SpaceSettingsViewModel>("Space-1");
        model->setProperty("name", QString::fromStdU16String(c.shown));
        // The property gives back the text exactly as typed; the trimming shows only in GetName.
        EXPECT_EQ(model->property("name").toString().toStdU16String(), c.shown);
        EXPECT_EQ(model->GetName(), c.name);
    }
}

// QML writes announce only a change; the owner's setters always announce, also from a worker.
TEST_F(SpaceSettingsViewModelTest, WritesAnnounceChangesOwnerSettersAlways)
{
    auto model = MakeViewModel<SpaceSettingsViewModel>("Space-7");
    QSignalSpy names(model.get(), SIGNAL(nameChanged()));
    QSignalSpy modes(model.get(), SIGNAL(replicationModeChanged()));
    QSignalSpy cloud(model.get(), SIGNAL(cloudPathChanged()));

    EXPECT_EQ(model->property("uid").toString(), "Space-7");
    EXPECT_EQ(model->GetUID(), "Space-7");
    // The mode starts at 1. Of the three writes below, 1 is no change, the first 3 is one and the
    // second 3 is not, which makes one signal.
    EXPECT_EQ(model->property("replicationMode").toInt(), 1);
    model->setProperty("name", QString("A"));
    model->setProperty("name", QString("A"));
    model->setProperty("replicationMode", 1);
    model->setProperty("replicationMode", 3);
    model->setProperty("replicationMode", 3);
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(modes.count(), 1);

    // The name and mode are the ones the model already holds, so a setter that compared first
    // would leave both counts at 1.
    OnWorker([&] {
        model->SetName(u"A");
        model->SetReplicationMode(3);
        model->SetCloudLocation(CloudPath(CloudGoogleDrive, u"/"));
    });
    Drain();
    EXPECT_EQ(names.count(), 2);
    EXPECT_EQ(modes.count(), 2);
    EXPECT_EQ(cloud.count(), 1);
    // On the GUI thread the signal comes within the call: the count is read with no Drain in
    // between.
    model->SetName(u"A");
    EXPECT_EQ(names.count(), 3);
    EXPECT_EQ(model->GetReplicationMode(), 3);
}

TEST_F(SpaceSettingsViewModelTest, IconFollowsTheLocationsProvider)
{
    // An empty path has no traits and so no provider, which gives an empty icon rather than a
    // default one.
    const struct {
        DVPath location;
        const char* icon;
    } cases[] = {
        {DVPath(), ""},
        {FTPPath(u"/"), "qrc:/Common/Resources/ftp_64.png"},
        {CloudPath(CloudGoogleDrive, u"/"), "qrc:/ThirdParty/Resources/google_drive.svg"},
        {CloudPath(CloudDropbox, u"/"), "qrc:/ThirdParty/Resources/dropbox_64.png"},
        {CloudPath(CloudOneDrive, u"/"), "qrc:/ThirdParty/Resources/one_drive_64.png"},
        {CloudPath(CloudPCloud, u"/"), "qrc:/ThirdParty/Resources/pCloud_64.png"},
    };
    for (const auto& c : cases) {
        auto model = MakeViewModel<SpaceSettingsViewModel>("Space-1");
        model->SetCloudLocation(c.location);
        EXPECT_EQ(model->property("icon").toString().toStdString(), c.icon);
    }
}

// The page writes back its display text: the provider prefix goes, what follows it becomes the
// folder under the root, and the current folder's name stays at the end.
TEST_F(SpaceSettingsViewModelTest, CloudPathWrittenAsDisplayText)
{
    // In the Dropbox row, taking the prefix off "[Dropbox] /" leaves "/", and the current folder's
    // name Velmoor is put back behind it: "/Velmoor". In the OneDrive row the current folder is
    // the root, which has no name to add, so "/Backups" is the whole result. For FTP the host
    // belongs to the prefix.
    const struct {
        DVPath location;
        const char16_t* shownBefore;
        const char16_t* written;
        const char16_t* shownAfter;
    } cases[] = {
        {CloudPath(CloudGoogleDrive, u"/"), u"[Google Drive] /", u"[Google Drive] /", u"[Google Drive] /"},
        {CloudPath(CloudDropbox, u"/Velmoor"), u"[Dropbox] /Velmoor", u"[Dropbox] /", u"[Dropbox] /Velmoor"},
        {CloudPath(CloudOneDrive, u"/"), u"[OneDrive] /", u"[OneDrive] /Backups", u"[OneDrive] /Backups"},
        {FTPPath(u"/"), u"[FTP] ftp.example.org/", u"[FTP] ftp.example.org/", u"[FTP] ftp.example.org/"},
    };
    for (const auto& c : cases) {
        auto model = MakeViewModel<SpaceSettingsViewModel>("Space-1");
        model->SetCloudLocation(c.location);
        EXPECT_EQ(model->property("cloudPath").toString().toStdU16String(), c.shownBefore);
        // Created after SetCloudLocation, whose own signal would otherwise be counted.
        QSignalSpy changed(model.get(), SIGNAL(cloudPathChanged()));
        model->setProperty("cloudPath", QString::fromStdU16String(c.written));
        // Unlike the name, this write is announced even when the text is the one shown before, as
        // in the Google Drive and FTP rows.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(model->property("cloudPath").toString().toStdU16String(), c.shownAfter);
        // Writing text changes the folder only: the location must keep the very same traits
        // object, and with it the drive.
        EXPECT_TRUE(model->GetCloudLocation().traits == c.location.traits);
    }
}

TEST_F(SpaceSettingsViewModelTest, DriveRootAndPickedFolder)
{
    auto model = MakeViewModel<SpaceSettingsViewModel>("Space-1");
    const DVPath location = CloudPath(CloudPCloud, u"/Velmoor/Backups");
    model->SetCloudLocation(location);
    // The argument picks the side: true asks for the root of the cloud location, false for that of
    // the local folder.
    auto* root = qobject_cast<DVPathFolderInfoModel*>(model->getDriveRootInfo(true));
    ASSERT_NE(root, nullptr);
    // As a QObject child of the model it is deleted together with it, so the test does not delete
    // it.
    EXPECT_EQ(root->parent(), model.get());
    EXPECT_EQ(root->GetPath().path, u"/");
    EXPECT_TRUE(root->GetPath().traits == location.traits);

    auto* picked = new DVPathFolderInfoModel(model.get(), CloudPath(CloudPCloud, u"/Other"));
    // A picked folder replaces the path as it is: "/Other", with no Backups added behind it as the
    // written display text would have.
    model->setCloudPathUrl(picked);
    EXPECT_EQ(model->GetCloudLocation().path, u"/Other");
    // A null pick leaves the location from the previous pick in place.
    model->setCloudPathUrl(nullptr);
    EXPECT_EQ(model->GetCloudLocation().path, u"/Other");

    // A new space has no local folder: its root is no path either.
    auto* local = qobject_cast<DVPathFolderInfoModel*>(model->getDriveRootInfo(false));
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(local->GetPath().traits);
}

TEST_F(SpaceSettingsViewModelTest, DoneRunsTheOwnersHandlerAndServerSectionsStayHidden)
{
    auto model = MakeViewModel<SpaceSettingsViewModel>("Space-1");
    EXPECT_FALSE(model->property("isSeverSpace").toBool());
    // The method is found by its name at run time, as from QML. A rename would still compile and
    // show only in the count below.
    QMetaObject::invokeMethod(model.get(), "handleDone");  // no handler: nothing happens
    int done = 0;
    model->doneHandler = [&] { ++done; };
    QMetaObject::invokeMethod(model.get(), "handleDone");
    EXPECT_EQ(done, 1);
}

}  // namespace
