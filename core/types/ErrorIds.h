// Identifiers under which errors of one profile or store are reported: a fixed prefix and the key.
#pragma once

#include <string>
#include <string_view>

namespace DraveneCommon {

std::string ReplicationStatusErrorId(std::string_view key);
std::string PurgeErrorId(std::string_view key);
std::string ReindexErrorId(std::string_view key);
std::string StoreOpenErrorId(std::string_view key);

}  // namespace DraveneCommon
