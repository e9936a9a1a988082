#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "core/text/StringConversions.h"
#include "core/threads/CancelableFunc.h"
#include "platform/DataProtector.h"
#include "platform/HostRegistry.h"
#include "streams/security/AuthenticationUIProvider.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/security/WinSecureRegStorage.h"
#include "tests/platform/ScopedConfigHome.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::ScopedConfigHome;

namespace {

const DVWString kSubKey = u"Software\\Orvane\\com.orvane.velmoor.standalone";

// What the user does at each prompt: an account and secret to enter, or giving up.
struct Answer {
    std::string account;
    std::string secret;
    bool supplied = true;
};

// A presenter that answers from a script and records every call in order.
class ScriptedPresenter : public IAuthenticationUIPresenter {
public:
    void BeginAuthenticationUI() override { calls.push_back("begin"); }
    bool GetAuthenticationDetails(std::string& account, std::string& secret, bool accountEditable) override
    {
        calls.push_back(accountEditable ? "ask editable" : "ask");
        if (answers.empty())
            return false;
        const Answer answer = answers.front();
        answers.pop_front();
        if (!answer.supplied)
            return false;
        if (accountEditable)
            account = answer.account;
        secret = answer.secret;
        return true;
    }
    void EndAuthenticationUI() override { calls.push_back("end"); }
    void ShowAuthenticationError() override { calls.push_back("error"); }

    std::deque<Answer> answers;
    std::vector<std::string> calls;
};

// The provider is process-wide and keeps its first registration, so one forwarding presenter per
// service is registered once and each test sets the script it forwards to.
ScriptedPresenter* g_current = nullptr;

class ForwardingPresenter : public IAuthenticationUIPresenter {
public:
    void BeginAuthenticationUI() override { g_current->BeginAuthenticationUI(); }
    bool GetAuthenticationDetails(std::string& account, std::string& secret, bool editable) override
    {
        return g_current->GetAuthenticationDetails(account, secret, editable);
    }
    void EndAuthenticationUI() override { g_current->EndAuthenticationUI(); }
    void ShowAuthenticationError() override { g_current->ShowAuthenticationError(); }
};

void RegisterPresenters()
{
    static const bool once = [] {
        for (const char* service : {SecureStorageServices::kIMAPLogin, SecureStorageServices::kEWSOAuth})
            AuthenticationUIProvider::Instance().RegisterPresenter(service, std::make_shared<ForwardingPresenter>());
        return true;
    }();
    (void)once;
}

// Accepts only the given secrets (for the given account, when one is named); records each check.
class ScriptedVerifier : public CredentialVerifier {
public:
    explicit ScriptedVerifier(std::vector<std::string> accepted, int rejection = 2)
        : accepted_(std::move(accepted)), rejection_(rejection) {}
    int Check(const std::string& account, const std::string& secret, const std::shared_ptr<DraveneCommon::ICancelable>&,
              const std::shared_ptr<void>& context) override
    {
        checks.push_back(account + ":" + secret);
        lastContext = context;
        for (const auto& ok : accepted_)
            if (ok == secret)
                return 0;
        return rejection_;
    }
    std::vector<std::string> checks;
    std::shared_ptr<void> lastContext;

private:
    std::vector<std::string> accepted_;
    int rejection_;
};

class CountingStorage : public WinSecureRegStorage {
public:
    CountingStorage() : WinSecureRegStorage(kSubKey) {}
    int SetValue(const std::string& key, const std::string& secret) override
    {
        writes.push_back(key + "=" + secret);
        return WinSecureRegStorage::SetValue(key, secret);
    }
    int RemoveValue(const std::string& key) override
    {
        removals.push_back(key);
        return WinSecureRegStorage::RemoveValue(key);
    }
    std::vector<std::string> writes, removals;
};

DVPlatform::HostStoreStatus RegistryRow(const std::string& key, std::vector<uint8_t>& data)
{
    return DVPlatform::ReadHostRegistryValue(DVPlatform::RegistryRoot::CurrentUser, kSubKey,
                                             DraveneStringUtilities::UTF8ToWide(key), data);
}

class SecureStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPresenters();
        g_current = &presenter;
    }
    void TearDown() override { g_current = nullptr; }

    ScopedConfigHome home;
    ScriptedPresenter presenter;
    const std::string key = JoinAndEncodeBase64(SecureStorageServices::kIMAPLogin, "anna@example.org");
};

}  // namespace

TEST(SecureStorageKeys, JoinAndSplit)
{
    EXPECT_EQ(JoinAndEncodeBase64("orvane.velmoor.imaplogin", "anna@example.org"),
              "b3J2YW5lLnZlbG1vb3IuaW1hcGxvZ2lufGFubmFAZXhhbXBsZS5vcmc=");
    struct Case {
        std::string service, account;
    };
    for (const Case& c : {Case {"orvane.velmoor.ewsoauth", "anna"}, Case {"orvane.velmoor.ftplogin", ""},
                          Case {"orvane.velmoor.imaplogin", "odd|name"}, Case {"s", "j\u00f6rg"}}) {
        std::string service = "x", account = "y";
        DecodeBase64AndSplit(JoinAndEncodeBase64(c.service, c.account), service, account);
        EXPECT_EQ(service, c.service);
        EXPECT_EQ(account, c.account);
    }
    std::string service, account = "kept";
    DecodeBase64AndSplit("bm9iYXI=", service, account);  // "nobar"
    EXPECT_EQ(service, "nobar");
    EXPECT_EQ(account, "kept");
}

TEST_F(SecureStorageTest, StoresProtectedValuesUnderTheExactRegistryNames)
{
    {
        WinSecureRegStorage storage(kSubKey);
        ASSERT_EQ(storage.SetValue(key, "hunter2"), 0);
        std::string k = key, secret;
        ASSERT_EQ(storage.GetValue(k, secret, nullptr, false, false, nullptr, nullptr), 0);
        EXPECT_EQ(secret, "hunter2");
    }
    std::vector<uint8_t> row;
    ASSERT_EQ(RegistryRow("b3J2YW5lLnZlbG1vb3IuaW1hcGxvZ2lufGFubmFAZXhhbXBsZS5vcmc=", row), DVPlatform::HostStoreStatus::Found);
    EXPECT_EQ(std::string(row.begin(), row.end()).find("hunter2"), std::string::npos);
    std::vector<uint8_t> opened;
    std::string description;
    ASSERT_EQ(DVPlatform::UnprotectHostData(row, opened, &description), DVPlatform::HostStoreStatus::Found);
    EXPECT_EQ(std::string(opened.begin(), opened.end()), "hunter2");
    EXPECT_EQ(description, "Velmoor secured data.");

    // A fresh object (a new run of the program) reads from the registry.
    WinSecureRegStorage later(kSubKey);
    std::string k = key, secret = "unchanged";
    EXPECT_EQ(later.GetValue(k, secret, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(secret, "hunter2");
    EXPECT_EQ(later.RemoveValue(key), 0);
    EXPECT_EQ(RegistryRow(key, row), DVPlatform::HostStoreStatus::Absent);
    secret = "unchanged";
    EXPECT_EQ(later.GetValue(k, secret, nullptr, false, false, nullptr, nullptr), 3);
    EXPECT_EQ(secret, "unchanged");
    EXPECT_EQ(later.RemoveValue(key), 0);

    // An empty secret: the cache answers in this run, the registry cannot in the next.
    const std::string emptyKey = JoinAndEncodeBase64(SecureStorageServices::kFTPLogin, "");
    ASSERT_EQ(later.SetValue(emptyKey, ""), 0);
    k = emptyKey;
    secret = "x";
    EXPECT_EQ(later.GetValue(k, secret, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(secret, "");
    WinSecureRegStorage next(kSubKey);
    EXPECT_EQ(next.GetValue(k, secret, nullptr, false, false, nullptr, nullptr), 3);
}

TEST_F(SecureStorageTest, ValuesAreUnreadableUnderAnotherMasterKey)
{
    WinSecureRegStorage storage(kSubKey);
    ASSERT_EQ(storage.SetValue(key, "hunter2"), 0);
    std::filesystem::remove(DVPlatform::DataProtectionKeyFile());
    std::vector<uint8_t> dummy;
    ASSERT_TRUE(DVPlatform::ProtectHostData({1}, "", dummy));  // the other user's key

    WinSecureRegStorage other(kSubKey);
    std::string k = key, secret = "none";
    EXPECT_EQ(other.GetValue(k, secret, nullptr, false, false, nullptr, nullptr), 3);
    EXPECT_EQ(secret, "none");
    // With a verifier, such a value leads to a prompt like a missing one.
    presenter.answers = {{"", "typed"}};
    auto verifier = std::make_shared<ScriptedVerifier>(std::vector<std::string> {"typed"});
    EXPECT_EQ(other.GetValue(k, secret, verifier, true, false, nullptr, nullptr), 0);
    EXPECT_EQ(secret, "typed");
}

TEST_F(SecureStorageTest, RejectedTwiceThenAcceptedPromptsThreeTimesAndWritesOnce)
{
    CountingStorage storage;
    ASSERT_EQ(storage.SetValue(key, "old"), 0);
    storage.writes.clear();
    presenter.answers = {{"", "first"}, {"", "second"}, {"", "third"}};
    auto verifier = std::make_shared<ScriptedVerifier>(std::vector<std::string> {"third"}, 5);
    auto context = std::make_shared<int>(42);
    std::string k = key, secret;
    EXPECT_EQ(storage.GetValue(k, secret, verifier, true, false, nullptr, context), 0);
    EXPECT_EQ(secret, "third");
    EXPECT_EQ(k, key);
    EXPECT_EQ(presenter.calls, (std::vector<std::string> {"begin", "ask", "end", "begin", "error", "ask", "end",
                                                          "begin", "error", "ask", "end"}));
    EXPECT_EQ(verifier->checks, (std::vector<std::string> {"anna@example.org:old", "anna@example.org:first",
                                                           "anna@example.org:second", "anna@example.org:third"}));
    EXPECT_EQ(verifier->lastContext, context);
    EXPECT_EQ(storage.writes, (std::vector<std::string> {key + "=third"}));

    WinSecureRegStorage later(kSubKey);
    EXPECT_EQ(later.GetValue(k, secret, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(secret, "third");
}

TEST_F(SecureStorageTest, AcceptedSecretNeedsNoPromptAndNoWrite)
{
    CountingStorage storage;
    ASSERT_EQ(storage.SetValue(key, "good"), 0);
    storage.writes.clear();
    auto verifier = std::make_shared<ScriptedVerifier>(std::vector<std::string> {"good"});
    std::string k = key, secret;
    EXPECT_EQ(storage.GetValue(k, secret, verifier, true, true, nullptr, nullptr), 0);
    EXPECT_EQ(secret, "good");
    EXPECT_TRUE(presenter.calls.empty());
    EXPECT_TRUE(storage.writes.empty());
    EXPECT_TRUE(storage.removals.empty());
}

TEST_F(SecureStorageTest, AccountChangeMovesTheValue)
{
    CountingStorage storage;
    const std::string oldKey = JoinAndEncodeBase64(SecureStorageServices::kEWSOAuth, "anna");
    const std::string newKey = JoinAndEncodeBase64(SecureStorageServices::kEWSOAuth, "anna.berg");
    ASSERT_EQ(storage.SetValue(oldKey, "expired"), 0);
    presenter.answers = {{"anna.berg", "token"}};
    auto verifier = std::make_shared<ScriptedVerifier>(std::vector<std::string> {"token"});
    std::string k = oldKey, secret;
    EXPECT_EQ(storage.GetValue(k, secret, verifier, true, true, nullptr, nullptr), 0);
    EXPECT_EQ(k, newKey);
    EXPECT_EQ(secret, "token");
    EXPECT_EQ(presenter.calls, (std::vector<std::string> {"begin", "ask editable", "end"}));
    std::vector<uint8_t> row;
    EXPECT_EQ(RegistryRow(oldKey, row), DVPlatform::HostStoreStatus::Absent);
    EXPECT_EQ(RegistryRow(newKey, row), DVPlatform::HostStoreStatus::Found);
    WinSecureRegStorage later(kSubKey);
    std::string moved = newKey, value;
    EXPECT_EQ(later.GetValue(moved, value, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(value, "token");
}

TEST_F(SecureStorageTest, OutcomesWithoutNewCredentials)
{
    struct Case {
        const char* what;
        std::string service;
        int verdict;
        bool allowPrompt;
        std::deque<Answer> answers;
        int expected;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"check impossible", SecureStorageServices::kIMAPLogin, 4, true, {}, 5, {}},
        {"prompting not allowed", SecureStorageServices::kIMAPLogin, 2, false, {}, 4, {}},
        {"no presenter for the service", SecureStorageServices::kYahooAuth, 2, true, {}, 4, {}},
        {"user gives up", SecureStorageServices::kIMAPLogin, 5, true, {{"", "", false}}, 4, {"begin", "ask", "end"}},
        {"other verdict counts as accepted", SecureStorageServices::kIMAPLogin, 7, true, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPresenter script;
        script.answers = c.answers;
        g_current = &script;
        CountingStorage storage;
        const std::string k0 = JoinAndEncodeBase64(c.service, "anna");
        ASSERT_EQ(storage.SetValue(k0, "stored"), 0);
        storage.writes.clear();
        auto verifier = std::make_shared<ScriptedVerifier>(std::vector<std::string> {}, c.verdict);
        std::string k = k0, secret;
        EXPECT_EQ(storage.GetValue(k, secret, verifier, c.allowPrompt, false, nullptr, nullptr), c.expected);
        EXPECT_EQ(script.calls, c.calls);
        EXPECT_TRUE(storage.writes.empty());
        EXPECT_EQ(k, k0);
    }
    g_current = &presenter;

    // A cancelled resolution stops after the check, before any prompt.
    CountingStorage storage;
    auto verifier = std::make_shared<ScriptedVerifier>(std::vector<std::string> {});
    auto cancel = std::make_shared<DraveneCommon::CancelableFunc>([] { return true; });
    std::string k = key, secret;
    EXPECT_EQ(storage.GetValue(k, secret, verifier, true, false, cancel, nullptr), 0);
    EXPECT_TRUE(presenter.calls.empty());
    EXPECT_TRUE(storage.writes.empty());
}

TEST_F(SecureStorageTest, UnreadableRegistryNeverLeadsToAPromptOrAWrite)
{
    CountingStorage storage;
    ASSERT_EQ(storage.SetValue(key, "stored"), 0);
    storage.writes.clear();
    // The registry database is damaged for the moment (another process mid-write, a bad disk).
    const std::string saved = VelmoorTest::ReadFile(DVPlatform::HostRegistryFile());
    home.Dir().WriteFile("Velmoor/registry.db", std::string(4096, 'x'));

    CountingStorage reader;
    presenter.answers = {{"", "new"}};
    auto verifier = std::make_shared<ScriptedVerifier>(std::vector<std::string> {"new"});
    std::string k = key, secret = "in";
    // "Unavailable", not "absent": callers must not take the value for lost.
    EXPECT_EQ(reader.GetValue(k, secret, verifier, true, false, nullptr, nullptr), 1);
    EXPECT_EQ(secret, "in");
    EXPECT_TRUE(verifier->checks.empty());
    EXPECT_TRUE(presenter.calls.empty());
    EXPECT_TRUE(reader.writes.empty());
    EXPECT_TRUE(reader.removals.empty());

    // Once readable again, the stored value is there.
    home.Dir().WriteFile("Velmoor/registry.db", saved);
    WinSecureRegStorage later(kSubKey);
    EXPECT_EQ(later.GetValue(k, secret, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(secret, "stored");
}

TEST(SecureKeychainStorage, PublishedOnce)
{
    WinSecureRegStorage storage(kSubKey);
    ISecureStorage* before = GetSecureKeychainStorage();
    SetSecureKeychainStorage(&storage);
    EXPECT_EQ(GetSecureKeychainStorage(), &storage);
    SetSecureKeychainStorage(before);
}
