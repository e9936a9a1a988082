// The configuration file of a USB drive, whatever bytes the drive holds, read by a drive object
// with a registered profile: no sanitizer report, every snapshot folder inside the drive's
// "__VelmoorProfile__" folder, and the file written back (when one stays) parses.
#include <pugixml.hpp>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "agents/usb/AutoSnapshotUSBProfileManager.h"
#include "agents/usb/USBDriveWatcher.h"
#include "core/log/GlobalLog.h"
#include "core/text/CRC32Identifier.h"
#include "platform/HostPath.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/profiles/engine/MemoryProfile.h"

namespace {

// Unlike assert, this stays active when NDEBUG is defined, so the checks hold in release builds
// too.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Names the configuration file through its CRC32 and is also the provider's answer, so the two
// agree on which file belongs to this installation.
const char kManagerUID[] = "fuzz-installation";

// Offers a single drive backed by a plain folder and starts no monitoring. The name pushed here
// must match the one given to the profile manager.
class FuzzDrive : public DraveneMIMEEngineCommon::USBDriveWatcher {
public:
    explicit FuzzDrive(std::u16string root) : root_(std::move(root)) { drives.push_back("\\fuzz"); }
    void StartMonitoring() override {}
    void StopMonitoring() override {}
    std::u16string GetDriveRootPath(const std::string&) override { return root_; }
    std::u16string GetDriveSpaceText(const std::string&) override { return u""; }
    std::u16string GetDriveLabel(const std::string&) override { return u""; }

private:
    std::u16string root_;
};

// Every configuration UID registers the profiles "p1" and "p2" of any agent.
class FuzzRegistrations : public VMRAppCommon::IUSBSnapshotConfigProvider {
public:
    std::string GetManagerUID() override { return kManagerUID; }
    // Echoes its arguments, so whatever UIDs the input holds count as registered.
    VMRAppCommon::USBConfigInfo GetConfiguration(const std::string& c, const std::string& a, const std::string& p) override
    {
        return {"label", c, false, a, p};
    }
    std::vector<VMRAppCommon::USBConfigInfo> GetConfigurationProfiles(const std::string& c) override
    {
        // Agent and profile UIDs must match those FuzzSetting adds to the agent manager.
        return {{"label", c, false, "agent", "p1"}, {"label", c, false, "agent", "p2"}};
    }
    std::vector<VMRAppCommon::USBConfigInfo> GetProfileConfigurations(const std::string&, const std::string&) override
    {
        return {};
    }
};

// Setup shared by all inputs: the agent manager with its two profiles and a private temporary
// folder. The drive is a subfolder of it, so a run can delete and rebuild the drive while the
// parent stays.
struct FuzzSetting {
    std::filesystem::path root;
    std::shared_ptr<FuzzRegistrations> registrations = std::make_shared<FuzzRegistrations>();

    FuzzSetting()
    {
        DraveneCommon::LogLevel = 1000;
        char folder[] = "/tmp/velmoor-fuzz-usb-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why the template is a writable
        // array.
        Require(mkdtemp(folder) != nullptr);
        root = std::filesystem::path(folder) / "drive";
        auto agents = std::make_shared<AgentDoubles::AgentManager>();
        agents->localAgentUID = "agent";
        for (const char* uid : {"p1", "p2"})
            agents->AddProfile("agent", std::make_shared<ProfileEngineTest::MemoryProfile>(u"Profile", uid, u"", 0));
        VMRAppCommon::SetAgentManager(agents);
    }
    ~FuzzSetting()
    {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root.parent_path(), ignored);
    }
};

FuzzSetting& Setting()
{
    // Built on the first input and destroyed at normal exit, which removes the temporary folder.
    static FuzzSetting setting;
    return setting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSetting& setting = Setting();
    // Clears what the previous input left, so results don't depend on the order of inputs.
    std::filesystem::remove_all(setting.root);
    const std::filesystem::path profileFolder = setting.root / "__VelmoorProfile__";
    std::filesystem::create_directories(profileFolder);
    const std::filesystem::path file = profileFolder / ("Config-" + Utilities::CRC32DecimalString(kManagerUID));
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the configuration is loaded.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // Declared before the drive object, which gets its raw address, so it is destroyed after that
    // local pointer is released.
    FuzzDrive watcher(DVPlatform::FromHostPath(setting.root.string()));
    auto drive = std::make_shared<VMRAppCommon::AutoSnapshotUSBProfileManager>("\\fuzz", setting.registrations, &watcher);
    const int result = drive->LoadConfiguration();
    const auto agents = drive->GetSnapshotAgents();
    // Zero must come with at least one agent, and any other result with none.
    Require((result == 0) == !agents.empty());
    const std::string inside = std::filesystem::weakly_canonical(profileFolder).string();
    for (const auto& agent : agents) {
        // Resolves ".." and symbolic links even where the tail doesn't exist, so
        // "__VelmoorProfile__/../x" is compared as "x" beside the profile folder and traps.
        const std::string folder = std::filesystem::weakly_canonical(DVPlatform::ToHostPath(agent->targetFolder)).string();
        // The added slash matters: a sibling such as "__VelmoorProfile__2" shares the bare prefix
        // but lies outside.
        Require(folder == inside || folder.rfind(inside + "/", 0) == 0);
    }
    // Nothing but the profile folder appears on the drive.
    for (const auto& entry : std::filesystem::directory_iterator(setting.root))
        Require(entry.path().filename() == "__VelmoorProfile__");
    // The file may be gone after loading, and then there is nothing to read again.
    if (std::filesystem::exists(file)) {
        pugi::xml_document reread;
        Require(static_cast<bool>(reread.load_file(file.c_str())));
        // The file left behind must list as many profiles as there are agents. A missing root
        // element gives an empty range in pugixml and counts as zero.
        Require(static_cast<size_t>(std::distance(reread.child("OrvaneUSBProfileConfiguration").children("OrvaneUSBProfile").begin(),
                                                  reread.child("OrvaneUSBProfileConfiguration").children("OrvaneUSBProfile").end())) ==
                agents.size());
    }
    return 0;
}
