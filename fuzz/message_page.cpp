// A hostile mail through the whole printed page: the part sorter, the body renderer, the body's
// re-written HTML and the page builder. Nothing may throw, and what comes out may hold no script
// element, no event handler and no attribute whose value leaves its quotes, whatever the mail
// says; the raw bytes also go through the HTML re-writer and the RTF text reader directly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MessageParts.h"
#include "core/log/GlobalLog.h"
#include "streams/MimeLibrary.h"
#include "ui/finder/MessageHtml.h"
#include "ui/finder/PrintPageBuilder.h"

using namespace DraveneMIMEEngineCommon;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& html)
{
    std::fprintf(stderr, "%s in:\n%.2000s\n", what, html.c_str());
    std::abort();
}

std::string Lower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

// Every tag: a name, then attributes each a name optionally followed by '=' and a number or a
// quoted value without quotes of its kind, '<' or '>'; no attribute named on….
void CheckSound(const std::string& html)
{
    const std::string lower = Lower(html);
    // A script element: the name ends there. An unknown element whose name only begins with
    // "script" ("<scriptcontent-type:", from a mail's enriched text) runs nothing.
    for (size_t script = lower.find("<script"); script != std::string::npos; script = lower.find("<script", script + 1)) {
        const size_t end = script + 7;
        if (end >= lower.size() || lower[end] == '>' || lower[end] == '/' || lower[end] == ' ' || lower[end] == '\t' ||
            lower[end] == '\n' || lower[end] == '\r' || lower[end] == '\f')
            Fail("a script element", html);
    }
    size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        ++at;
        if (at >= html.size() || !((html[at] >= 'a' && html[at] <= 'z') || (html[at] >= 'A' && html[at] <= 'Z')))
            continue;
        while (at < html.size() && html[at] != ' ' && html[at] != '>' && html[at] != '/')
            ++at;
        for (;;) {
            while (at < html.size() && (html[at] == ' ' || html[at] == '/'))
                ++at;
            if (at >= html.size())
                Fail("an unfinished tag", html);
            if (html[at] == '>')
                break;
            const size_t name = at;
            while (at < html.size() && html[at] != '=' && html[at] != ' ' && html[at] != '>' && html[at] != '/') {
                if (html[at] == '"' || html[at] == '\'' || html[at] == '<')
                    Fail("a quote or '<' in an attribute name", html);
                ++at;
            }
            if (lower.compare(name, 2, "on") == 0)
                Fail("an event handler", html);
            if (at < html.size() && html[at] == '=') {
                ++at;
                if (at < html.size() && html[at] >= '0' && html[at] <= '9') {
                    // The page's own fixed numbers (colspan=2) stand unquoted.
                    while (at < html.size() && html[at] >= '0' && html[at] <= '9')
                        ++at;
                    continue;
                }
                if (at >= html.size() || (html[at] != '"' && html[at] != '\''))
                    Fail("an unquoted value", html);
                const char quote = html[at++];
                while (at < html.size() && html[at] != quote) {
                    if (html[at] == '<' || html[at] == '>')
                        Fail("'<' or '>' inside a value", html);
                    ++at;
                }
                if (at >= html.size())
                    Fail("a value without its closing quote", html);
                ++at;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    CheckSound(VMRAppCommon::ExtractSafeBodyHtml(raw));
    (void)VMRAppCommon::ExtractRTFPlainText(raw);

    auto mail = std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(data, data + size), 0);
    if (mail->GetMessage()) {
        auto parts = std::make_shared<MessagePartSet>(CollectMessageParts(mail->GetMessage().get()));
        (void)VMRAppCommon::RenderMessageHtml(parts, true);
        CheckSound(VMRAppCommon::ExtractSafeBodyHtml(VMRAppCommon::RenderMessageHtml(parts, false).toStdString()));
    }
    const auto page = VMRAppCommon::BuildPrintPage(mail, {}, nullptr, nullptr, nullptr);
    CheckSound(page.html.toStdString());
    return 0;
}
