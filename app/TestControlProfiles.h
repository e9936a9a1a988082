// Test build: the control socket's "profiles" request, which desktop tests poll to learn that a
// run has ended instead of waiting for its log to fall quiet.
#pragma once

#include <QString>

namespace VMRAppCommon {

// "OK" and one line per profile of the local agent: its uid, name, run status as the card shows
// it ("Ready", "Backup In Progress...", …) and its last run's outcome and time as stored
// ("%02hX%08llX"), separated by tabs.
QString DescribeTestControlProfiles();

}  // namespace VMRAppCommon
