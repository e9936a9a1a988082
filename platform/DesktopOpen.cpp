#include "platform/DesktopOpen.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

namespace DVPlatform {

bool OpenWithDesktopHandler(const std::string& hostPath, std::function<void(bool opened)> finished)
{
    if (hostPath.empty())
        return false;
    std::string program = "xdg-open";
    std::string argument = hostPath;
    std::vector<char*> argv = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    std::thread([child, finished = std::move(finished)] {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (finished)
            finished(reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }).detach();
    return true;
}

}  // namespace DVPlatform
