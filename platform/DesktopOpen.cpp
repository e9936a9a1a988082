#include "platform/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

namespace DVPlatform {

bool OpenWithDesktopHandler(const std::string& hostPath)
{
    if (hostPath.empty())
        return false;
    std::string program = "xdg-open";
    std::string argument = hostPath;
    std::vector<char*> argv = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace DVPlatform
