// The mail-server and file-server form models: every property's notify signal, the owners'
// setters from a worker, the authentication-type conversion between the form and the server
// configuration, the OAuth switch and the handlers.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/settings/FileServerSettingsViewModel.h"
#include "ui/settings/MailServerSettingsViewModel.h"

namespace {

using VelmoorUiTest::UiTest;

// Drives the two server form models through their Qt properties, their C++ accessors and their
// click handlers, with plain lambdas in the owner's place. The fixture adds nothing to UiTest, and
// the tests build their own models, so no form state passes from one test to the next. Two ways of
// writing are kept apart: setProperty and the lower-case setters are the form's, and the
// upper-case setters are the owner's. For the authentication type they also differ in numbering:
// setAuthType takes the form's index, SetAuthType the configuration's value. Signals raised by the
// owner's setters on a worker are counted only after Drain has delivered them.
class ServerSettingsViewModelTest : public UiTest {};

// One row of a property table. The value has to carry the type the property reads back as, because
// the tests compare the two QVariants: a port is the text "143", not a number. The signal is the
// string made by SIGNAL(), as QSignalSpy takes it.
struct PropertyCase {
    const char* property;
    QVariant value;
    const char* signal;
};

// Writes each property as QML does: a new value emits its signal once, the same value again nothing.
TEST_F(ServerSettingsViewModelTest, MailFormPropertiesNotifyOnceOnChange)
{
    // The values must differ from what a new form holds, or the first write would emit nothing:
    // port "143" against "993", sslMode 2 against 1, authType 2 against 0. Some signals are
    // shared: timeout and deleteOption both use editValueChanged, and showOAuthSwitch is announced
    // by authTypeChanged.
    const PropertyCase cases[] = {
        {"emailAddress", QString("anna@example.org"), SIGNAL(emailAddressChanged())},
        {"password", QString("secret"), SIGNAL(passwordChanged())},
        {"showAdvanced", true, SIGNAL(showAdvancedChanged())},
        {"host", QString("imap.example.org"), SIGNAL(hostChanged())},
        {"port", QString("143"), SIGNAL(portChanged())},
        {"sslMode", 2, SIGNAL(sslModeChanged())},
        {"authType", 2, SIGNAL(authTypeChanged())},
        {"loading", true, SIGNAL(loadingChanged())},
        {"errorText", QString("Password cannot be empty"), SIGNAL(errorTextChanged())},
        {"timeout", 30, SIGNAL(editValueChanged())},
        {"deleteOption", 2, SIGNAL(editValueChanged())},
        {"showOAuthSwitch", true, SIGNAL(authTypeChanged())},
    };
    for (const auto& c : cases) {
        // A fresh model for every row, so a shared signal counts only this row's write.
        auto model = MakeViewModel<MailServerSettingsViewModel>(0, false, false);
        QSignalSpy spy(model.get(), c.signal);
        // setProperty returns true only for a declared, writable property. A misspelt name would
        // become a dynamic property and return false, so this also checks the names QML binds to.
        EXPECT_TRUE(model->setProperty(c.property, c.value)) << c.property;
        EXPECT_EQ(model->property(c.property), c.value) << c.property;
        EXPECT_TRUE(model->setProperty(c.property, c.value)) << c.property;
        EXPECT_EQ(spy.count(), 1) << c.property;
    }
    auto model = MakeViewModel<MailServerSettingsViewModel>(1, true, false);
    // Both are fixed at construction. The values tried here differ from the constructed 1 and
    // true, so a write that got through would show in the two reads below.
    EXPECT_FALSE(model->setProperty("serverType", 0));
    EXPECT_FALSE(model->setProperty("editExisting", false));
    EXPECT_EQ(model->property("serverType").toInt(), 1);
    EXPECT_TRUE(model->property("editExisting").toBool());
}

TEST_F(ServerSettingsViewModelTest, NewFormsShowTheirDefaults)
{
    auto mail = MakeViewModel<MailServerSettingsViewModel>(0, false, false);
    // The port is kept as the field's text; PortNumber is the same text read as a number.
    EXPECT_EQ(mail->GetPort(), "993");
    EXPECT_EQ(mail->PortNumber(), 993);
    EXPECT_EQ(mail->GetSSLMode(), 1);
    EXPECT_EQ(mail->GetFormAuthType(), 0);
    EXPECT_FALSE(mail->GetShowAdvanced());
    EXPECT_TRUE(mail->GetPassword().isEmpty());

    auto file = MakeViewModel<FileServerSettingsViewModel>();
    EXPECT_EQ(file->GetPort(), "21");
    EXPECT_EQ(file->GetProtocol(), 0);
    EXPECT_EQ(file->GetAuthType(), 0);
}

// The owners' setters run on workers: the value is there at once, the signal arrives on the GUI
// thread, also for an unchanged value.
TEST_F(ServerSettingsViewModelTest, OwnerSettersFromAWorkerQueueTheSignal)
{
    auto model = MakeViewModel<MailServerSettingsViewModel>(0, false, false);
    QSignalSpy port(model.get(), SIGNAL(portChanged()));
    QSignalSpy auth(model.get(), SIGNAL(authTypeChanged()));
    QSignalSpy edit(model.get(), SIGNAL(editValueChanged()));
    QSignalSpy error(model.get(), SIGNAL(errorTextChanged()));
    // Authentication type 0 is what the new form already has, so its signal shows that the owner's
    // setters announce without comparing.
    OnWorker([&] {
        model->SetPort(143);
        model->SetAuthType(0);
        model->SetTimeout(60);
        model->SetDeleteOption(-1);
        model->SetErrorText("Login Failed. Please check authentication details and retry.");
    });
    // Read before Drain: the values must not depend on the queued signals having been delivered.
    EXPECT_EQ(model->GetPort(), "143");
    EXPECT_EQ(model->PortNumber(), 143);
    EXPECT_EQ(model->GetTimeout(), 60);
    EXPECT_EQ(model->GetDeleteOption(), -1);
    // QSignalSpy records in the emitting thread, so a signal raised directly on the worker would
    // already be counted here.
    EXPECT_EQ(port.count(), 0) << "emitted on the worker";
    Drain();
    EXPECT_EQ(port.count(), 1);
    EXPECT_EQ(auth.count(), 1) << "the unchanged authentication type still notifies";
    // SetTimeout and SetDeleteOption share this signal and are not merged: one for each call.
    EXPECT_EQ(edit.count(), 2);
    EXPECT_EQ(error.count(), 1);
}

TEST_F(ServerSettingsViewModelTest, PortTextReadsAsNumber)
{
    // The text must be a number as a whole: "99x" gives 0, not 99. Empty text gives 0 too, so 0
    // means that no usable port was entered.
    const std::pair<QString, int> cases[] = {{"", 0}, {"143", 143}, {"abc", 0}, {"99x", 0}, {"65535", 65535}};
    auto model = MakeViewModel<MailServerSettingsViewModel>(0, false, false);
    for (const auto& [text, number] : cases) {
        model->setPort(text);
        EXPECT_EQ(model->PortNumber(), number) << text.toStdString();
    }
}

// Form order: Password, CRAM-MD5, NTLM, OAuth; configuration: password 0, CRAM-MD5 1, OAuth 2, NTLM 3.
TEST_F(ServerSettingsViewModelTest, AuthTypeConvertsBetweenFormAndConfiguration)
{
    // Configuration value first, form index second. Only 2 and 3 change places; values outside the
    // four, here 7 and -1, fall back to Password.
    const std::pair<int, int> configurationToForm[] = {{0, 0}, {1, 1}, {3, 2}, {2, 3}, {7, 0}, {-1, 0}};
    auto model = MakeViewModel<MailServerSettingsViewModel>(0, false, false);
    for (const auto& [configuration, form] : configurationToForm) {
        model->SetAuthType(configuration);
        EXPECT_EQ(model->GetFormAuthType(), form) << configuration;
        EXPECT_EQ(model->property("authType").toInt(), form) << configuration;
        // Reading back converts the other way: 3 is shown as 2 and returns as 3. An unknown 7 is
        // shown as 0 and returns as 0, so the unknown value is not kept.
        EXPECT_EQ(model->GetAuthType(), form == 0 ? 0 : configuration) << configuration;
    }
    // The same fallback from the form's side: index 9 has no entry and reads as password in the
    // configuration.
    model->setAuthType(9);
    EXPECT_EQ(model->GetAuthType(), 0);
}

TEST_F(ServerSettingsViewModelTest, OAuthSwitchTogglesOnlyWhenOffered)
{
    auto hidden = MakeViewModel<MailServerSettingsViewModel>(1, true, false);
    // Form index 3 is OAuth. A switch that worked while not offered would move it to 0.
    hidden->setAuthType(3);
    hidden->handleOauthSwitch();
    EXPECT_EQ(hidden->GetFormAuthType(), 3);

    auto shown = MakeViewModel<MailServerSettingsViewModel>(1, true, true);
    shown->setPassword("kept");
    // From OAuth the switch goes to Password, from any other type to OAuth. The earlier type is
    // not remembered: CRAM-MD5 (1) goes to 3, and the next switch gives 0.
    const std::pair<int, int> cases[] = {{3, 0}, {0, 3}, {1, 3}, {2, 3}};
    for (const auto& [before, after] : cases) {
        shown->setAuthType(before);
        // Created after the starting type is set, so that only the switch itself is counted.
        QSignalSpy spy(shown.get(), SIGNAL(authTypeChanged()));
        shown->handleOauthSwitch();
        EXPECT_EQ(shown->GetFormAuthType(), after) << before;
        Drain();
        EXPECT_EQ(spy.count(), 1) << before;
    }
    EXPECT_EQ(shown->GetPassword(), "kept");
}

TEST_F(ServerSettingsViewModelTest, HandlersRunWhenSet)
{
    auto model = MakeViewModel<MailServerSettingsViewModel>(0, true, false);
    // Unset handlers: nothing happens.
    model->handleLoginClicked();
    model->handleCancelClicked();
    model->handleExpungeMailboxes();

    // A list rather than a counter, because the handler is given the form's showAdvanced value and
    // both logins have to be told apart.
    std::vector<bool> logins;
    int cancels = 0;
    int expunges = 0;
    model->SetCompletionHandler([&](bool advanced) { logins.push_back(advanced); });
    model->SetCancelHandler([&] { ++cancels; });
    model->SetExpungeHandler([&] { ++expunges; });
    model->handleLoginClicked();
    // Changed between the two logins: the handler gets the value at the time of the click, hence
    // false and then true.
    model->setShowAdvanced(true);  // "Manual Configuration"
    model->handleLoginClicked();
    model->handleCancelClicked();
    model->handleExpungeMailboxes();
    EXPECT_EQ(logins, (std::vector<bool>{false, true}));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(expunges, 1);

    auto file = MakeViewModel<FileServerSettingsViewModel>();
    file->handleLoginClicked();
    int fileLogins = 0;
    // Unlike the mail form's, this handler takes no argument.
    file->SetCompletionHandler([&] { ++fileLogins; });
    file->handleLoginClicked();
    EXPECT_EQ(fileLogins, 1);
}

TEST_F(ServerSettingsViewModelTest, FileFormPropertiesNotifyOnceOnChange)
{
    // As in the mail table, the values differ from the defaults, such as port "22" against "21".
    // The error text is a single space, which counts as a change and reads back untrimmed.
    const PropertyCase cases[] = {
        {"user", QString("anna"), SIGNAL(userChanged())},
        {"password", QString("secret"), SIGNAL(passwordChanged())},
        {"host", QString("ftp.example.org"), SIGNAL(hostChanged())},
        {"port", QString("22"), SIGNAL(portChanged())},
        {"protocol", 1, SIGNAL(protocolChanged())},
        {"authType", 1, SIGNAL(authTypeChanged())},
        {"loading", true, SIGNAL(loadingChanged())},
        {"errorText", QString(" "), SIGNAL(errorTextChanged())},
    };
    for (const auto& c : cases) {
        auto model = MakeViewModel<FileServerSettingsViewModel>();
        QSignalSpy spy(model.get(), c.signal);
        EXPECT_TRUE(model->setProperty(c.property, c.value)) << c.property;
        EXPECT_TRUE(model->setProperty(c.property, c.value)) << c.property;
        EXPECT_EQ(model->property(c.property), c.value) << c.property;
        EXPECT_EQ(spy.count(), 1) << c.property;
    }
    auto model = MakeViewModel<FileServerSettingsViewModel>();
    QSignalSpy loading(model.get(), SIGNAL(loadingChanged()));
    OnWorker([&] {
        // A new form is not loading, so this writes the value it already has; the single signal
        // after Drain shows that it is announced all the same.
        model->SetLoading(false);
        model->SetErrorText("Unable to connect");
    });
    EXPECT_EQ(model->GetErrorText(), "Unable to connect");
    Drain();
    EXPECT_EQ(loading.count(), 1);
}

}  // namespace
