#include "stores/localmail/AppleMailboxURL.h"

#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Apple's own mail service: accounts there get "AosIMAP-<user>" folders.
constexpr const char16_t* kAppleMailDomains[] = {u"me.com", u"mac.com", u"icloud.com"};

void ReplaceEvery(std::u16string& text, const std::u16string& from, const std::u16string& to)
{
    size_t at = 0;
    while ((at = text.find(from, at)) != std::u16string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

bool EndsWith(const std::u16string& text, const std::u16string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool SameIgnoringAsciiCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

// Versions 0 and 1: the account folder is named after the scheme and the account text.
void RewriteOldLayout(std::u16string& url, int version, AppleMailboxPath& out)
{
    if (url.rfind(u"imap://", 0) == 0) {
        if (version == 1)
            out.extension = u"imapmbox";
        const size_t slash = url.size() > 7 ? url.find(u'/', 7) : std::u16string::npos;
        const std::u16string host = (slash != std::u16string::npos && slash > 7) ? url.substr(7, slash - 7) : u"";
        bool apple = false;
        for (const char16_t* domain : kAppleMailDomains)
            apple = apple || (!host.empty() && EndsWith(host, domain));
        if (apple) {
            const size_t at = host.find(u'@');
            url = u"AosIMAP-" + host.substr(0, at) + url.substr(slash);
        } else {
            ReplaceEvery(url, u"imap://", u"IMAP-");
        }
    } else if (url.rfind(u"feed://", 0) == 0) {
        if (version == 1)
            out.extension = u"rssmbox";
        ReplaceEvery(url, u"feed://", u"RSS");
    } else if (url.rfind(u"local://", 0) == 0) {
        ReplaceEvery(url, u"local://", u"Mailboxes");
    } else if (url.rfind(u"ews://", 0) == 0) {
        ReplaceEvery(url, u"ews://", u"EWS-");
    } else if (url.rfind(u"pop://", 0) == 0) {
        ReplaceEvery(url, u"pop://", u"POP-");
    }
}

}  // namespace

bool IsSafePathElement(const std::u16string& element)
{
    if (element.empty() || element == u"." || element == u"..")
        return false;
    return element.find_first_of(std::u16string(u"/\\\0", 3)) == std::u16string::npos;
}

bool MapMailboxURL(const std::string& rawURL, int version,
                   const std::map<std::u16string, std::u16string>& accountFolders, AppleMailboxPath& out)
{
    out = AppleMailboxPath();
    if (rawURL.empty())
        return false;
    std::u16string url = DraveneStringUtilities::UTF8ToWide(DraveneStringUtilities::UrlDecode(rawURL));
    if (url.empty())
        return false;
    if (version >= 2)
        out.layoutFolder = u"V" + DraveneStringUtilities::UTF8ToWide(std::to_string(version));
    if (version < 2) {
        RewriteOldLayout(url, version, out);
    } else if (version == 2) {
        const size_t scheme = url.find(u"://");
        if (scheme == std::u16string::npos)
            return false;
        const size_t end = url.find(u'/', scheme + 3);
        if (end == std::u16string::npos)
            return false;
        const auto found = accountFolders.find(url.substr(0, end));
        if (found == accountFolders.end())
            return false;
        url = found->second + url.substr(end);
    } else {
        const size_t scheme = url.size() > 2 ? url.find(u"://") : std::u16string::npos;
        if (scheme == std::u16string::npos)
            return false;
        const size_t end = url.find(u'/', scheme + 3);
        if (end == std::u16string::npos)
            return false;
        const std::u16string account = url.substr(scheme + 3, end - scheme - 3);
        std::u16string folder = account;
        if (version == 3) {
            const auto found = accountFolders.find(account);
            if (found != accountFolders.end())
                folder = found->second;
        }
        out.local = SameIgnoringAsciiCase(url.substr(0, scheme), u"local");
        if (out.local && version == 3 && folder.empty())
            folder = u"Mailboxes";
        if (!folder.empty() && folder.front() == u'/')
            folder.erase(0, 1);
        if (folder.empty())
            return false;
        url = folder + url.substr(end);
    }
    size_t start = 0;
    while (start <= url.size()) {
        size_t slash = url.find(u'/', start);
        if (slash == std::u16string::npos)
            slash = url.size();
        const std::u16string element = url.substr(start, slash - start);
        start = slash + 1;
        if (element.empty() || element == u".")
            continue;
        if (!IsSafePathElement(element)) {
            out.elements.clear();
            return false;
        }
        out.elements.push_back(element);
    }
    return !out.elements.empty();
}

}  // namespace DraveneMIMEEngineCommon
