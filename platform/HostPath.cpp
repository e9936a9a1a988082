#include "platform/HostPath.h"

namespace DVPlatform {

std::string ToHostPath(WStringView systemPath)
{
    std::string host = ToUTF8(systemPath);
    for (auto& c : host)
        if (c == '\\')
            c = '/';
    return host;
}

WString FromHostPath(std::string_view hostPath)
{
    WString path = FromUTF8(hostPath);
    for (auto& c : path)
        if (c == u'/')
            c = u'\\';
    return path;
}

}  // namespace DVPlatform
