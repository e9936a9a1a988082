/*
 * Drives the keep-awake functions through a host that only records what it is asked, then compares
 * the recorded string with the expected one. The setting reaches them through a preference file
 * opened for the case, or through a direct apply call. Host, holder count and preference table are
 * reached by free functions and outlive a test, so a test installs its own host before its first
 * begin. The step sequences leave no holder behind, which lets the next one start from zero. The
 * last test skips the counter and talks to the real host of the machine.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/sqlite/AppPreferences.h"
#include "core/watch/PreventSleep.h"
#include "platform/HostPath.h"
#include "platform/KeepAwake.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneCommon;
using VelmoorTest::CapturedLog;

namespace {

const std::string kKey = "com.orvane.preventsleep";

// Records every request made of the host: "+" in force, "-" withdrawn.
class RecordingHost : public DVPlatform::IKeepAwakeHost {
public:
    explicit RecordingHost(bool available = true) : available_(available) {}
    bool SetSystemRequired(bool required) override
    {
        // Recorded before the answer is given, so a refused request shows up in calls as well.
        calls += required ? "+" : "-";
        return available_;
    }
    std::string calls;

private:
    bool available_;
};

// The application's preference table on a file of this test, with the setting as given.
class PreferenceFile {
public:
    explicit PreferenceFile(const char* setting)
    {
        // dir_ is already constructed when the body runs. The check is an EXPECT because the
        // ASSERT macros return from the function and can't be used in a constructor.
        EXPECT_EQ(GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((dir_ / ".preferences").string())), 0);
        if (setting != nullptr)
            GetAppPreferences()->SetString(kKey, setting);
    }
    // The body runs before dir_ is destroyed, so the table is closed while its directory still
    // exists.
    ~PreferenceFile() { GetAppPreferences()->Close(); }

private:
    VelmoorTest::TempDir dir_;
};

}  // namespace

TEST(PreventSleep, HoldersAreCountedAndTheSettingDecidesTheRequest)
{
    struct Case {
        const char* what;
        const char* setting;  // nullptr: no row
        std::string steps;    // b begin, e end, y apply(true), n apply(false)
        std::string calls;
    };
    // For "bnye" the begin asks (+), turning the setting off withdraws (-), turning it on asks
    // again for the holder still counted (+), and the end withdraws (-). With the setting off,
    // "be" still gives "-", because the last end withdraws without looking at the setting.
    const Case cases[] = {
        {"two holders, the request ends with the second", "1", "bbee", "+-"},
        {"no row counts as on", nullptr, "be", "+-"},
        {"setting off: counted but no request", "0", "be", "-"},
        {"setting turned on while held", "0", "bye", "+-"},
        {"setting turned off while held", "1", "bnye", "+-+-"},
        {"apply on with nobody holding does nothing", "1", "y", ""},
        {"end without begin clears and keeps the count at 0", "1", "ebe", "-+-"},
    };
    for (const auto& c : cases) {
        PreferenceFile preferences(c.setting);
        // A new host for each case starts with an empty record, and the test keeps its share to
        // read it afterwards.
        auto host = std::make_shared<RecordingHost>();
        SetKeepAwakeHost(host);
        for (char step : c.steps) {
            switch (step) {
            case 'b': BeginPreventSleep(kKey); break;
            case 'e': EndPreventSleep(); break;
            case 'y': ApplyPreventSleepSetting(true); break;
            case 'n': ApplyPreventSleepSetting(false); break;
            }
        }
        EXPECT_EQ(host->calls, c.calls) << c.what;
    }

    // The last PreferenceFile closed the table when its iteration ended, so this pair runs with no
    // file open.
    auto host = std::make_shared<RecordingHost>();
    SetKeepAwakeHost(host);
    BeginPreventSleep("");  // without preferences bound at all
    EndPreventSleep();
    EXPECT_EQ(host->calls, "+-");
}

TEST(PreventSleep, ASettingThatIsNotANumberCountsAsOnAndIsLogged)
{
    // Before, the conversion error escaped and failed the backup that asked.
    CapturedLog log;
    PreferenceFile preferences("yes please");
    auto host = std::make_shared<RecordingHost>();
    SetKeepAwakeHost(host);
    EXPECT_NO_THROW(BeginPreventSleep(kKey));
    EndPreventSleep();
    EXPECT_EQ(host->calls, "+-");
    // A substring search, so other text around the message doesn't matter.
    EXPECT_NE(log.Text().find("ERROR: BeginPreventSleep - The preference com.orvane.preventsleep "
                              "is not a number; using 1.\n"),
              std::string::npos);
}

TEST(PreventSleep, AHostWithoutKeepAwakeIsLoggedOnceAndNothingElseHappens)
{
    CapturedLog log;
    auto host = std::make_shared<RecordingHost>(false);
    SetKeepAwakeHost(host);
    for (int i = 0; i < 3; ++i) {
        BeginPreventSleep("");
        EndPreventSleep();
    }
    // A refusal doesn't stop later requests: three rounds still give three pairs.
    EXPECT_EQ(host->calls, "+-+-+-");
    const std::string line = "ERROR: BeginPreventSleep - The system cannot be kept awake on this host.\n";
    const std::string text = log.Text();
    EXPECT_NE(text.find(line), std::string::npos);
    // The first and the last match are the same, so the line occurs once. The check above is
    // needed too, since two failed searches would also compare equal.
    EXPECT_EQ(text.find(line), text.rfind(line));
}

TEST(PreventSleep, TheSystemHostAnswersWithoutHarm)
{
    // Where no login manager answers (containers, build machines) it declines; where one does,
    // the inhibitor is taken and given back.
    auto host = DVPlatform::SystemKeepAwakeHost();
    bool inForce = host->SetSystemRequired(true);
    // Withdrawing has to answer true even when the request before it was declined.
    EXPECT_TRUE(host->SetSystemRequired(false));
    if (inForce) {
        EXPECT_TRUE(host->SetSystemRequired(true));
        EXPECT_TRUE(host->SetSystemRequired(false));
    }
}
