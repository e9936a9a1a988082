#include "core/log/GlobalLog.h"

#include <clocale>
#include <ctime>
#include <locale.h>
#include <unistd.h>

#include "platform/HostPath.h"

namespace DraveneCommon {

std::atomic<FILE*> GlobalLogStream{stderr};
std::atomic<int32_t> LogLevel{500};

namespace {

// Qt sets the process locale from the environment later on; the log keeps the C form of "%r".
locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

const char* GetLogTimestamp()
{
    thread_local char buffer[64];
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    if (strftime_l(buffer, sizeof buffer, "%F %r", &local, CLocale()) == 0)
        buffer[0] = '\0';
    return buffer;
}

void OpenGlobalLogFile(const std::u16string& path)
{
    constexpr int64_t kErrorLogCap = 10485760;
    TrimLogFile(path, kErrorLogCap);
    FILE* file = std::fopen(DVPlatform::ToHostPath(path).c_str(), "a+");
    if (file == nullptr) {
        DV_LOG(LogError, "%s ERROR: OpenGlobalLogFile - cannot open the error log, keeping standard error\n");
        return;
    }
    GlobalLogStream = file;
    std::fflush(stderr);
    std::fflush(stdout);
    dup2(fileno(file), STDERR_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace DraveneCommon
