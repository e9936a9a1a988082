// The USB drive registration view model: the rows follow the watcher, a drive registered for the
// profile is refused with the stored choice, and the user's label reaches the completion.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "agents/usb/AutoSnapshotUSBManager.h"
#include "tests/agents/usb/USBTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/settings/USBDriveRegistrationViewModel.h"

namespace {

using VelmoorUiTest::UiTest;

const char kNoDrive[] = "No USB drive detected. Please insert a USB drive to register it for AutoCopy.";

class USBDriveRegistrationViewModelTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::filesystem::create_directories(folder / "one");
        std::filesystem::create_directories(folder / "two");
    }
    void TearDown() override
    {
        VMRAppCommon::SetAutoSnapshotUSBManager(nullptr);
        if (manager)
            manager->Clear();
        UiTest::TearDown();
    }
    std::vector<std::string> Titles(USBDriveRegistrationViewModel& model)
    {
        Drain();
        std::vector<std::string> titles;
        for (qint64 row = 0; row < model.GetItems()->GetCount(); ++row)
            titles.push_back(model.GetItems()->getObjectAtIndex(row)->property("title").toString().toStdString());
        return titles;
    }
    // The auto-copy manager of the process, with the profile registered on drive "\one".
    void RegisterOnFirstDrive(const std::string& profileUID, const std::string& label, bool autoStart)
    {
        USBTest::CreateAgentAttributes(db.Db());
        auto profile = std::make_shared<USBTest::SnapshotProfile>(u"Mail", profileUID, u"");
        scope.directory->AddProfile("agent", profile);
        manager = std::make_shared<VMRAppCommon::AutoSnapshotUSBManager>(db.Db(), &watcher);
        VMRAppCommon::SetAutoSnapshotUSBManager(manager);
        std::string configurationUID = manager->GetConfigurationUID("\\one");
        ASSERT_EQ(manager->AddProfileConfiguration({label, configurationUID, autoStart, "agent", profileUID}), 0);
    }

    VelmoorTest::TempDir folder;
    VelmoorTest::ProfileTestDatabase db;
    USBTest::ScopedDirectory scope;
    USBTest::FolderWatcher watcher;
    std::shared_ptr<VMRAppCommon::AutoSnapshotUSBManager> manager;
};

TEST_F(USBDriveRegistrationViewModelTest, RowsFollowTheWatcher)
{
    watcher.Attach("\\one", folder / "one");
    watcher.Attach("\\two", folder / "two");
    auto model = MakeViewModel<USBDriveRegistrationViewModel>("agent", "profile", nullptr, &watcher);
    EXPECT_EQ(Titles(*model), (std::vector<std::string> {"label of \\one(" + DVPlatform::ToUTF8(watcher.roots["\\one"]) + ")",
                                                         "label of \\two(" + DVPlatform::ToUTF8(watcher.roots["\\two"]) + ")"}));
    EXPECT_EQ(model->GetItems()->getObjectAtIndex(0)->property("desc").toString(),
              QStringLiteral("Capacity: 1.00 GB\nAvailable: 1.00 GB"));
    EXPECT_EQ(model->GetItems()->getObjectAtIndex(0)->property("uniqueId").toString(), QStringLiteral("\\one"));
    EXPECT_TRUE(model->GetErrorLabel().isEmpty());
    EXPECT_FALSE(model->GetAutoStartCopy());

    QSignalSpy errors(model.get(), &USBDriveRegistrationViewModel::errorLabelChanged);
    watcher.Detach("\\two");
    watcher.Detach("\\one");
    EXPECT_TRUE(Titles(*model).empty());
    EXPECT_EQ(model->GetErrorLabel(), QString::fromUtf8(kNoDrive));
    EXPECT_GE(errors.count(), 1);

    // Once the model is gone the watcher calls it no more.
    model.reset();
    Drain();
    watcher.Attach("\\one", folder / "one");
}

TEST_F(USBDriveRegistrationViewModelTest, DriveRegisteredForTheProfileIsRefused)
{
    watcher.Attach("\\one", folder / "one");
    watcher.Attach("\\two", folder / "two");
    RegisterOnFirstDrive("profile", "Stored label", true);
    auto model = MakeViewModel<USBDriveRegistrationViewModel>("agent", "profile", nullptr, &watcher);
    Drain();
    model->handleItemSelection(QStringLiteral("\\one"));
    EXPECT_EQ(model->GetErrorLabel(), QStringLiteral("This drive is already registered for given profile."));
    EXPECT_EQ(model->GetUSBLabel(), QStringLiteral("Stored label"));
    EXPECT_TRUE(model->GetAutoStartCopy());

    // A drive without registrations proposes its volume label and keeps the box as it is.
    model->handleItemSelection(QStringLiteral("\\two"));
    EXPECT_TRUE(model->GetErrorLabel().isEmpty());
    EXPECT_EQ(model->GetUSBLabel(), QStringLiteral("label of \\two"));
    EXPECT_TRUE(model->GetAutoStartCopy());
    EXPECT_EQ(model->GetSelectedDrive(), "\\two");
}

TEST_F(USBDriveRegistrationViewModelTest, DriveOfAnotherProfileIsOfferedAndDonePassesTheEditedLabel)
{
    watcher.Attach("\\one", folder / "one");
    RegisterOnFirstDrive("other-profile", "Theirs", true);
    std::string drive;
    std::u16string label;
    bool autoStart = true;
    auto model = MakeViewModel<USBDriveRegistrationViewModel>(
        "agent", "profile",
        [&](const std::string& d, const std::u16string& l, bool a) {
            drive = d;
            label = l;
            autoStart = a;
        },
        &watcher);
    Drain();
    model->handleItemSelection(QStringLiteral("\\one"));
    EXPECT_TRUE(model->GetErrorLabel().isEmpty());
    EXPECT_EQ(model->GetUSBLabel(), QStringLiteral("label of \\one"));
    EXPECT_FALSE(model->GetAutoStartCopy());

    QSignalSpy labels(model.get(), &USBDriveRegistrationViewModel::usbLabelChanged);
    model->setProperty("usbLabel", QStringLiteral("My stick"));
    model->setProperty("usbLabel", QStringLiteral("My stick"));
    EXPECT_EQ(labels.count(), 1) << "a write of the same value is not announced";
    model->handleDone();
    EXPECT_EQ(drive, "\\one");
    EXPECT_EQ(label, u"My stick");
    EXPECT_FALSE(autoStart);
}

TEST_F(USBDriveRegistrationViewModelTest, ConfigInfoItemAlwaysAnnouncesItsFlag)
{
    QObject parent;
    auto* item = new USBConfigInfoItem(&parent, "Stick", "configuration", true, "agent", "profile");
    QSignalSpy changes(item, &USBConfigInfoItem::autoStartCopyChanged);
    item->setProperty("autoStartCopy", true);
    item->setProperty("autoStartCopy", false);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(item->property("usbLabel").toString(), QStringLiteral("Stick"));
    EXPECT_FALSE(item->AutoStartCopy);
}

}  // namespace
