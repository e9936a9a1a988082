// A profile key file, whatever bytes it holds, classified, decoded and handed to a profile: no
// sanitizer report, nothing over the size cap read, and only whole 32-byte keys reach the profile.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/profiles/engine/MemoryProfile.h"
#include "ui/dashboard/ProfileKeyFile.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class KeyProfile : public ProfileEngineTest::MemoryProfile {
public:
    KeyProfile() : MemoryProfile(u"Fuzz", "fuzz", u"/nonexistent", VMRAppCommon::ProfileKindBackup) {}
    int SetStoreSecurity(const std::string&, std::shared_ptr<std::vector<uint8_t>> key, const std::string&) override
    {
        Require(key && key->size() == 32);
        return 2;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VMRAppCommon::ProfileKeyFileContent content;
    VMRAppCommon::ReadProfileKeyFileContent(data, size, content);
    if (size > VMRAppCommon::kMaxProfileKeyFileBytes)
        Require(content.form == VMRAppCommon::ProfileKeyFileContent::Unusable);
    std::shared_ptr<std::vector<uint8_t>> key;
    std::string text;
    if (VMRAppCommon::ResolveProfileKey(content, nullptr, key, text)) {
        Require(content.form == VMRAppCommon::ProfileKeyFileContent::TwoLine);
        KeyProfile profile;
        Require(profile.SetStoreSecurity("store", key, text) != 0);
    } else {
        Require(!key);
    }
    return 0;
}
