#include <gtest/gtest.h>

#include "streams/security/AuthenticationUIProvider.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class CountingPresenter : public IAuthenticationUIPresenter {
public:
    explicit CountingPresenter(std::vector<std::string>* log = nullptr, std::string name = {})
        : log_(log), name_(std::move(name)) {}
    void BeginAuthenticationUI() override {}
    bool GetAuthenticationDetails(std::string&, std::string&, bool) override { return false; }
    void EndAuthenticationUI() override {}
    void ShowAuthenticationError() override {}
    void OnShutdown() override
    {
        if (log_)
            log_->push_back(name_);
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// A provider of its own for each test; the process-wide one keeps its registrations for ever.
class TestProvider : public AuthenticationUIProvider {};

}  // namespace

TEST(AuthenticationUIProvider, FirstRegistrationWinsAndIdsCompareExactly)
{
    TestProvider provider;
    auto first = std::make_shared<CountingPresenter>(), second = std::make_shared<CountingPresenter>();
    EXPECT_EQ(provider.RegisterPresenter("orvane.velmoor.imaplogin", first), 3);
    EXPECT_EQ(provider.RegisterPresenter("orvane.velmoor.imaplogin", second), 2);
    EXPECT_EQ(provider.GetPresenter("orvane.velmoor.imaplogin"), first);
    EXPECT_EQ(provider.GetPresenter("orvane.velmoor.IMAPlogin"), nullptr);
    EXPECT_EQ(provider.GetPresenter("orvane.velmoor.yahooauth"), nullptr);

    auto fallback = std::make_shared<CountingPresenter>();
    EXPECT_EQ(provider.RegisterPresenter("orvane.velmoor.cloudlogin", nullptr), 3);
    provider.SetDefaultPresenter(fallback);
    EXPECT_EQ(provider.GetPresenter("orvane.velmoor.yahooauth"), fallback);
    EXPECT_EQ(provider.GetPresenter("orvane.velmoor.cloudlogin"), fallback);
    EXPECT_EQ(provider.GetPresenter("orvane.velmoor.imaplogin"), first);
}

TEST(AuthenticationUIProvider, ShutdownReachesEveryPresenterInIdOrder)
{
    TestProvider empty;
    empty.NotifyShutdown();

    std::vector<std::string> log;
    TestProvider provider;
    for (const char* id : {"orvane.velmoor.imaplogin", "orvane.velmoor.ewsoauth", "orvane.velmoor.ftplogin"})
        provider.RegisterPresenter(id, std::make_shared<CountingPresenter>(&log, id));
    provider.SetDefaultPresenter(std::make_shared<CountingPresenter>(&log, "default"));
    provider.NotifyShutdown();
    EXPECT_EQ(log, (std::vector<std::string> {"orvane.velmoor.ewsoauth", "orvane.velmoor.ftplogin",
                                              "orvane.velmoor.imaplogin"}));
    EXPECT_EQ(&AuthenticationUIProvider::Instance(), &AuthenticationUIProvider::Instance());
}
