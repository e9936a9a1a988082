// A process of the preference tests: waits until the given moment (milliseconds of the system
// clock), opens the preference file, stores one key and prints "<open result> <store result>".
// Started twice at once, two such processes race to make a new file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::chrono::system_clock::time_point start {std::chrono::milliseconds(std::strtoll(argv[3], nullptr, 10))};
    std::this_thread::sleep_until(start);
    DraveneCommon::AppPreferences preferences;
    const int opened = preferences.OpenFile(DVPlatform::FromHostPath(argv[1]));
    const int stored = opened == 0 ? preferences.SetString(argv[2], "1") : -1;
    preferences.Close();
    std::printf("%d %d\n", opened, stored);
    return 0;
}
