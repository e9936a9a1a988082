// The preferences page's model on a real preference file and security manager: defaults, the
// search history's trimming and clearing, writes that change nothing, the password change and the
// security set-up's end.
#include "ui/settings/PreferencesViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "assets/PropertyData.h"
#include "streams/security/RSAEncryption.h"
#include "tests/ui/workflows/SecurityWorkflowTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/workflows/KeyExportViewModel.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the preferences model against real stored settings and checks both sides: what the
// getters return and what the preference store holds. Stored, StoreHistory and History go to the
// store directly, past the model, so a setter that only changed its own memory would be caught.
// The password and set-up tests press through the pages that the model pushes on the main window,
// fetching each one with Top. Those flows advance page by page, so each page has to be handled
// before the next can be fetched.
class Preferences : public VelmoorUiTest::SecurityWorkflowTest {
protected:
    std::string Stored(const std::string& key)
    {
        std::string text;
        return DraveneCommon::GetAppPreferences()->GetString(key, text) == 0 ? text : "<none>";
    }
    // Writes "query 0" up to "query n-1" in that order, each as raw bytes, packed into one
    // property array under a single key.
    void StoreHistory(int entries)
    {
        std::vector<std::shared_ptr<Bytes>> items;
        for (int i = 0; i < entries; ++i) {
            const std::string query = "query " + std::to_string(i);
            items.push_back(std::make_shared<Bytes>(query.begin(), query.end()));
        }
        DVPropertyDataArray history(std::make_shared<Bytes>());
        history.SetItems(items);
        ASSERT_EQ(DraveneCommon::GetAppPreferences()->SetValue("com.orvane.viewer.searchHistory", history.Data()), 0);
    }
    // A missing key and an empty list both come back empty, so the clearing test also asks Stored
    // whether the key itself is gone.
    std::vector<std::string> History()
    {
        std::shared_ptr<Bytes> stored;
        if (DraveneCommon::GetAppPreferences()->GetValue("com.orvane.viewer.searchHistory", stored) != 0 || !stored)
            return {};
        std::vector<std::string> queries;
        for (const auto& item : DVPropertyDataArray(stored).GetItems())
            queries.emplace_back(item->begin(), item->end());
        return queries;
    }
    // The top page of the sub-workflow pushed on the main window.
    template <class Model>
    Model* Top()
    {
        // Null when the stack is empty, its last entry is not a workflow or the active page has
        // another type, so it can be polled. The returned pointer does not keep the page alive.
        auto* entry = shell->main->GetStack().empty() ? nullptr : shell->main->GetStack().back().model.get();
        auto* child = dynamic_cast<DVWorkflowViewModel*>(entry);
        return child ? dynamic_cast<Model*>(child->GetActiveView().get()) : nullptr;
    }

    std::shared_ptr<PreferencesViewModel> model = MakeViewModel<PreferencesViewModel>();
};

TEST_F(Preferences, AFreshInstallationShowsTheDefaults)
{
    EXPECT_TRUE(model->GetLaunchOnStartup());
    EXPECT_TRUE(model->GetShowDesktopNotifications());
    EXPECT_TRUE(model->GetPreventSystemSleep());
    EXPECT_TRUE(model->GetMergeFolderPathsInViewer());
    EXPECT_FALSE(model->GetHideEmptyFolderInViewer());
    EXPECT_FALSE(model->GetAutoLoadRemoteContent());
    EXPECT_EQ(model->GetRecentSearchCount(), 5);
    EXPECT_FALSE(model->GetIsAppSecured());
    EXPECT_FALSE(model->GetDashOpenAuth());
    // Unreadable values show the defaults too.
    DraveneCommon::GetAppPreferences()->SetString("com.orvane.viewer.searchHistoryCount", "many");
    // The setters store flags as "0" or "1". This text is neither, so the getter falls back to its
    // default, which is true.
    DraveneCommon::GetAppPreferences()->SetString("com.orvane.autostart", "yes");
    EXPECT_EQ(model->GetRecentSearchCount(), 5);
    EXPECT_TRUE(model->GetLaunchOnStartup());
}

TEST_F(Preferences, WritesGoStraightToTheStoredSettings)
{
    // The keys are spelled out here rather than taken from the model, so a changed key, which
    // would lose choices already stored, fails the test.
    const struct {
        const char* key;
        std::function<void(bool)> set;
        std::function<bool()> get;
    } flags[] = {
        {"com.orvane.autostart", [this](bool on) { model->SetLaunchOnStartup(on); },
         [this] { return model->GetLaunchOnStartup(); }},
        {"com.orvane.showdesktopnotification", [this](bool on) { model->SetShowDesktopNotifications(on); },
         [this] { return model->GetShowDesktopNotifications(); }},
        {"com.orvane.viewer.mergeFolderPaths", [this](bool on) { model->SetMergeFolderPathsInViewer(on); },
         [this] { return model->GetMergeFolderPathsInViewer(); }},
        {"com.orvane.viewer.hideEmptyFolder", [this](bool on) { model->SetHideEmptyFolderInViewer(on); },
         [this] { return model->GetHideEmptyFolderInViewer(); }},
        {"com.orvane.viewer.autoLoadRemoteContent", [this](bool on) { model->SetAutoLoadRemoteContent(on); },
         [this] { return model->GetAutoLoadRemoteContent(); }},
    };
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.key);
        // Two of these flags, hiding empty folders and loading remote content, are false by
        // default. Writing false to them must still store "0", unlike sleep prevention below.
        flag.set(false);
        EXPECT_EQ(Stored(flag.key), "0");
        EXPECT_FALSE(flag.get());
        flag.set(true);
        EXPECT_EQ(Stored(flag.key), "1");
        EXPECT_TRUE(flag.get());
    }
    // Sleep prevention set to what it already is stores nothing.
    model->SetPreventSystemSleep(true);
    // The getter would return true either way, as that is the default; only the missing key shows
    // that nothing was written.
    EXPECT_EQ(Stored("com.orvane.preventsleep"), "<none>");
    model->SetPreventSystemSleep(false);
    EXPECT_EQ(Stored("com.orvane.preventsleep"), "0");
    EXPECT_FALSE(model->GetPreventSystemSleep());
}

TEST_F(Preferences, KeepingThreeTrimsTheHistoryAndClearNowKeepsTheCount)
{
    StoreHistory(7);
    // Lowering the count trims at once and keeps the front of the list: of seven entries, 0 to 2
    // stay and 3 to 6 go.
    model->SetRecentSearchCount(3);
    EXPECT_EQ(History(), (std::vector<std::string> {"query 0", "query 1", "query 2"}));
    EXPECT_EQ(model->GetRecentSearchCount(), 3);
    // Zero is a command to clear, not a new count: the history key is removed and the stored count
    // stays 3.
    model->SetRecentSearchCount(0);
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(Stored("com.orvane.viewer.searchHistory"), "<none>");
    EXPECT_EQ(model->GetRecentSearchCount(), 3);
}

TEST_F(Preferences, APasswordChangeNeedsTheCurrentPassword)
{
    std::string publicKey, privateKey;
    ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicKey, privateKey));
    ASSERT_EQ(security->SetPublicKey(publicKey), 0);
    // The old password is empty because none has been set yet.
    ASSERT_EQ(security->SetPassword("", "current"), 0);
    EXPECT_TRUE(model->GetIsAppSecured());
    EXPECT_TRUE(model->GetDashOpenAuth()) << "a missing dashboard flag counts as on";

    model->handlePasswordChange();
    auto* first = Top<PasswordEntryViewModel>();
    ASSERT_TRUE(first);
    // Set by property name, as the page's QML does, and then submitted with handleLogin.
    first->setProperty("password", "wrong");
    first->handleLogin();
    EXPECT_EQ(first->property("errorMessage").toString(), "Please enter a valid password.");
    // The same page object is still on top, so a wrong password shows its error without moving the
    // workflow on.
    EXPECT_EQ(Top<PasswordEntryViewModel>(), first);

    first->setProperty("password", "current");
    first->handleLogin();
    auto* second = Top<PasswordEntryViewModel>();
    // A different page must now be on top. The old pointer is only compared, not used, since its
    // page may have gone.
    ASSERT_TRUE(second && second != first);
    EXPECT_TRUE(second->property("enterConfirmPassword").toBool());
    second->setProperty("password", "changed");
    second->handleLogin();
    auto* done = Top<SingleMessageViewModel>();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->property("desc").toString(), "Application password was successfully updated.");
    // Pressing the message's button ends the sub-workflow, and the main window's stack must become
    // empty again.
    done->handleActionClicked();
    EXPECT_TRUE(Until([this] { return shell->main->GetStack().empty(); }));
    // Verifying after the restart shows that the new password was stored and not just held in
    // memory.
    Restart();
    EXPECT_EQ(security->VerifyPassword("changed"), 0);
}

TEST_F(Preferences, AFinishedSecuritySetUpRefreshesTheSecurityGroup)
{
    // Attached before the set-up starts, so no signal can be missed.
    QSignalSpy refreshed(model.get(), &PreferencesViewModel::securitySettingsChanged);
    model->handleSetupSecurity();
    auto* page = Top<PasswordEntryViewModel>();
    ASSERT_TRUE(page);
    page->setProperty("password", "pw");
    page->handleLogin();
    // The export page can appear after handleLogin has returned, so it is polled; Top gives null
    // until then.
    ASSERT_TRUE(Until([this] { return Top<KeyExportViewModel>() != nullptr; }));
    // Saving the recovery key is the step that completes the set-up. The refresh signal is awaited
    // only after it.
    Top<KeyExportViewModel>()->handleSave(QUrl::fromLocalFile(QString::fromStdString((dir / "r.key").string())));
    ASSERT_TRUE(Until([&] { return refreshed.count() == 1; }));
    EXPECT_TRUE(model->GetIsAppSecured());
}

}  // namespace
