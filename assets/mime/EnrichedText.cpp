#include <cctype>
#include <stdexcept>
#include <string>

#include "assets/mime/TextFormatConversions.h"
#include "core/log/GlobalLog.h"
#include "core/text/SmallStrings.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::string LowerTrimmed(const std::string& text)
{
    std::string out = DraveneStringUtilities::TrimmedSpaces(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char* HTMLNameOf(const std::string& command)
{
    if (command == "nofill") return "pre";
    if (command == "/nofill") return "/pre";
    if (command == "bold") return "b";
    if (command == "/bold") return "/b";
    if (command == "italic") return "i";
    if (command == "/italic") return "/i";
    if (command == "fixed") return "tt";
    if (command == "/fixed") return "/tt";
    if (command == "excerpt") return "blockquote";
    if (command == "/excerpt") return "/blockquote";
    return nullptr;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    out.append(text, at, std::string::npos);
    text.swap(out);
}

}  // namespace

bool ConvertPlainTextToHTML(const std::string& text, std::string& output)
{
    output = text;
    ReplaceAll(output, "&", " &amp; ");
    ReplaceAll(output, "<", " &lt; ");
    ReplaceAll(output, ">", " &gt; ");
    ReplaceAll(output, "\"", " &quot; ");
    ReplaceAll(output, "\t", " &#9; ");
    ReplaceAll(output, "\r\n", " <br> ");
    ReplaceAll(output, "\n", " <br> ");
    ReplaceAll(output, "\r", " <br> ");
    return true;
}

bool ConvertEnrichedToHTML(const std::string& enriched, std::string& output)
{
    DV_LOG(DraveneCommon::LogDiagnostic, "%s Enriched Text:\n%s\n\n\n", enriched.c_str());
    const size_t start = output.size();
    int nofill = 0;
    int param = 0;
    const size_t n = enriched.size();
    size_t i = 0;
    while (i < n) {
        const char c = enriched[i];
        if (c == '<') {
            if (i + 1 < n && enriched[i + 1] == '<') {
                output += "&lt;";
                i += 2;
                continue;
            }
            size_t close = enriched.find('>', i + 1);
            if (close == std::string::npos)
                close = n;
            const std::string command = LowerTrimmed(enriched.substr(i + 1, close - i - 1));
            if (command == "param") {
                // The ">" that ended the command is left for the loop, which writes "&gt;".
                output += "<?param ";
                ++param;
                i = close;
                continue;
            }
            i = close < n ? close + 1 : n;
            if (command == "/param") {
                output += ">";
                --param;
                continue;
            }
            if (param >= 1) {
                output.append("&lt;").append(command).append("&gt;");
                continue;
            }
            if (command == "nofill")
                ++nofill;
            else if (command == "/nofill")
                --nofill;
            const char* html = HTMLNameOf(command);
            if (html)
                output.append("<").append(html).append(">");
            else
                output.append("<?").append(command).append(">");
            continue;
        }
        if (c == '\n') {
            if (nofill > 0 || param > 0) {
                output += "\r\n";
                ++i;
                continue;
            }
            size_t count = 0;
            bool endsWithReturn = false;
            while (i < n && enriched[i] == '\n') {
                ++count;
                ++i;
                endsWithReturn = false;
                if (i < n && enriched[i] == '\r') {
                    ++i;
                    endsWithReturn = true;
                }
            }
            for (size_t k = 1; k < count; ++k)
                output += "<br>";
            if (i < n && !endsWithReturn)
                output += "\r\n";
            continue;
        }
        if (c == '>')
            output += "&gt;";
        else if (c == '&')
            output += "&amp;";
        else if (c != '\r')
            output += c;
        ++i;
    }
    DV_LOG(DraveneCommon::LogDiagnostic, "%s Converted HTML :\n%s\n\n\n", output.c_str() + start);
    return true;
}

bool ConvertEnrichedToPlainText(const std::string& enriched, std::string& output)
{
    int param = 0;
    int nofill = 0;
    int pending = 0;
    const size_t n = enriched.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = enriched[i];
        if (c == '<') {
            if (pending == 1)
                output += ' ';
            pending = 0;
            if (i + 1 < n && enriched[i + 1] == '<') {
                if (param < 1)
                    output += '<';
                ++i;
                continue;
            }
            const size_t close = enriched.find('>', i + 1);
            if (close == std::string::npos)
                return true;
            const std::string command = LowerTrimmed(enriched.substr(i + 1, close - i - 1));
            if (command == "param")
                ++param;
            else if (command == "/param")
                --param;
            else if (command == "nofill")
                ++nofill;
            else if (command == "/nofill")
                --nofill;
            i = close;
            continue;
        }
        if (param > 0)
            continue;
        if (c == '\n' && nofill <= 0) {
            if (++pending >= 2)
                output += '\n';
            continue;
        }
        if (pending == 1)
            output += ' ';
        output += c;
        pending = 0;
    }
    return true;
}

void ThrowNotImplemented(const std::string& /*rtf*/, std::string& /*output*/)
{
    throw std::runtime_error("Not Implemented");
}

}  // namespace DraveneMIMEEngineCommon
