// Maps arbitrary bytes as an Envelope Index mailbox URL (the first byte picks the mail-data
// version) and checks that every element it gives stays inside the data folder once joined.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "stores/localmail/AppleMailboxURL.h"
#include "stores/localmail/LocalMailFiles.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int version = data[0] % 6;
    const std::string url(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::map<std::u16string, std::u16string> accounts = {{u"imap://acct", u"IMAP-acct"}, {u"acct", u"Acct"}};
    AppleMailboxPath path;
    if (!MapMailboxURL(url, version, accounts, path))
        return 0;
    const std::u16string root = u"C:\\Data";
    std::u16string joined = root;
    if (!path.layoutFolder.empty())
        joined = LocalMailFiles::Join(joined, path.layoutFolder);
    for (const auto& element : path.elements) {
        if (!IsSafePathElement(element))
            std::abort();
        joined = LocalMailFiles::Join(joined, element);
        if (!LocalMailFiles::IsInsideFolder(root, joined))
            std::abort();
    }
    return 0;
}
