/*
 * Puts a map-backed manager into the global slot, then writes and reads a store key through
 * GetAppSecurityManager() alone, so the calls cross the interface and not the concrete class. The
 * previous manager goes back at the end because the slot outlives the test.
 */
#include <gtest/gtest.h>

#include <map>

#include "profiles/engine/IAppSecurityManager.h"

using namespace VMRAppCommon;

namespace {

class MemoryManager : public IAppSecurityManager {
public:
    int GetSecureValue(const std::string& name, std::shared_ptr<std::vector<uint8_t>>& value) override
    {
        auto found = values.find(name);
        if (found == values.end())
            return AppSecurityNoValue;
        // A fresh copy, so a caller that changes the returned bytes does not change the stored
        // ones.
        value = std::make_shared<std::vector<uint8_t>>(found->second);
        return AppSecuritySuccess;
    }
    int SetSecureValue(const std::string& name, const std::shared_ptr<std::vector<uint8_t>>& value) override
    {
        values[name] = *value;
        return AppSecuritySuccess;
    }
    std::map<std::string, std::vector<uint8_t>> values;
};

}  // namespace

TEST(AppSecurityManagerSlot, ProfilesReachStoreKeysThroughTheInterface)
{
    auto before = GetAppSecurityManager();
    auto manager = std::make_shared<MemoryManager>();
    SetAppSecurityManager(manager);
    ASSERT_EQ(GetAppSecurityManager(), manager);
    const std::string name = StoreKeySecureValueName("store-1");
    EXPECT_EQ(name, "com.orvane.security.storekey.store-1");
    EXPECT_EQ(GetAppSecurityManager()->SetSecureValue(name, std::make_shared<std::vector<uint8_t>>(32, 7)), 0);
    std::shared_ptr<std::vector<uint8_t>> key;
    EXPECT_EQ(GetAppSecurityManager()->GetSecureValue(name, key), 0);
    EXPECT_EQ(*key, std::vector<uint8_t>(32, 7));
    // A name that was not stored must give 4, the number behind AppSecurityNoValue.
    EXPECT_EQ(GetAppSecurityManager()->GetSecureValue("com.orvane.security.storekey.other", key), 4);
    SetAppSecurityManager(before);
}
