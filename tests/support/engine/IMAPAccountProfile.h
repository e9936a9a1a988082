// An IMAP backup profile of an account on the tests' loopback server, named by one text
// "PORT:USER:PASSWORD:CA-FILE": the server's certificate trusted through the test authority's file,
// the password kept in the engine's key chain as the program keeps it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/engine/EngineProfiles.h"

namespace VMRAppCommon {
class DVSecureKeychainStorage;
}

namespace VelmoorTest {

// The set-up record; null when the text is not of that form or the key chain refused the password. The backup's files go under `stores`.
std::shared_ptr<VMRAppCommon::VMRProfileSetupInfo> IMAPAccountProfileSetup(VMRAppCommon::DVSecureKeychainStorage& keychain,
                                                                           const std::string& account,
                                                                           const std::filesystem::path& stores,
                                                                           const MBOXProfileOptions& options = {});

}  // namespace VelmoorTest
