#include "assets/mime/RTFDeencapsulation.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Wrapped bodies nest a handful of groups; anything far deeper is not one, and the saved states
// stay small.
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxWordLength = 32;
constexpr size_t kMaxParameterDigits = 10;
constexpr size_t kMaxFonts = 4096;
constexpr int64_t kMaxUnicodeSkip = 16;

struct GroupState {
    bool skip = false;       // a destination that is not part of the wrapped text
    bool fontTable = false;  // the font table, read only for the fonts' character sets
    bool htmlTag = false;    // a tag group: its markup is always written
    bool htmlRtf = false;    // rendering that only the RTF form has: never written
    int32_t unicodeSkip = 1;
    int32_t codePage = 0;  // of the selected font; 0: the document's
    uint8_t format = 0;    // kBold, kItalic, kUnderline: read for documents of their own only
};

constexpr uint8_t kBold = 1;
constexpr uint8_t kItalic = 2;
constexpr uint8_t kUnderline = 4;

// What escaping gives the characters HTML reads as markup; UTF-8 continuation bytes never equal them.
void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

// The code page of an RTF font character set; 0 for the document's own.
int32_t CodePageForCharset(int64_t charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

DraveneStringUtilities::TextEncodingRef UsableEncoding(int32_t codePage)
{
    auto entry = DraveneStringUtilities::EncodingForCodePage(codePage);
    if (!entry || !entry->IsConverterAvailable())
        entry = DraveneStringUtilities::EncodingForCodePage(1252);
    return entry;
}

// Gathers 8-bit text (a run per code page, so that double-byte characters stay whole) and UTF-16
// units in the order they come, as UTF-8.
class TextCollector {
public:
    explicit TextCollector(bool escaped) : escaped_(escaped) {}
    void Byte(uint8_t b, int32_t codePage)
    {
        FlushUnits();
        if (!bytes_.empty() && codePage != bytesCodePage_)
            FlushBytes();
        bytesCodePage_ = codePage;
        bytes_.push_back(b);
    }
    void Unit(char16_t unit)
    {
        FlushBytes();
        units_.push_back(unit);
    }
    void Ascii(const char* text)
    {
        FlushBytes();
        FlushUnits();
        out_ += text;
    }
    std::string Finish()
    {
        FlushBytes();
        FlushUnits();
        return std::move(out_);
    }

private:
    void FlushBytes()
    {
        if (bytes_.empty())
            return;
        Append(DraveneStringUtilities::BytesToUTF8(bytes_, UsableEncoding(bytesCodePage_)));
        bytes_.clear();
    }
    void FlushUnits()
    {
        if (units_.empty())
            return;
        Append(DraveneStringUtilities::WideToUTF8(units_));
        units_.clear();
    }
    void Append(const std::string& text)
    {
        if (escaped_)
            AppendEscaped(out_, text);
        else
            out_ += text;
    }

    bool escaped_;
    std::vector<uint8_t> bytes_;
    int32_t bytesCodePage_ = 1252;
    std::u16string units_;
    std::string out_;
};

// Destinations whose text is never part of the wrapped body, even without "\*".
bool IsSkippedDestination(std::string_view word)
{
    static constexpr std::string_view kWords[] = {
        "fonttbl",   "colortbl",  "stylesheet", "info",       "pict",         "object",          "header",
        "headerl",   "headerr",   "headerf",    "footer",     "footerl",      "footerr",         "footerf",
        "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
        "datastore", "latentstyles", "pgdsctbl", "revtbl",    "filetbl",      "fldinst",         "nonshppict",
        "mhtmltag",
    };
    for (std::string_view w : kWords)
        if (w == word)
            return true;
    return false;
}

bool IsAlpha(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Deencapsulator {
public:
    // `document`: read a document of its own as HTML instead of looking for a wrapped body.
    Deencapsulator(std::string_view rtf, bool document) : rtf_(rtf), document_(document), text_(document) {}

    RTFEncapsulation Run(std::string& utf8)
    {
        if (rtf_.substr(0, 5) != "{\\rtf")
            return RTFEncapsulation::None;
        while (at_ < rtf_.size()) {
            const uint8_t c = uint8_t(rtf_[at_]);
            if (c == '{') {
                ++at_;
                if (stack_.size() >= kMaxDepth)
                    return RTFEncapsulation::None;
                // The wrapping is announced before the header's first group (the font table).
                if (stack_.size() == 1 && !EndHeader())
                    return RTFEncapsulation::None;
                stack_.push_back(state_);
                groupStart_ = true;
                ignorable_ = false;
                pendingSkip_ = 0;
            } else if (c == '}') {
                ++at_;
                pendingSkip_ = 0;
                if (stack_.empty())
                    break;
                state_ = stack_.back();
                stack_.pop_back();
                if (stack_.empty())
                    break;  // the end of the document; anything after it is not RTF
                groupStart_ = false;
            } else if (c == '\\') {
                ++at_;
                if (!ControlItem())
                    return RTFEncapsulation::None;
            } else if (c == '\r' || c == '\n') {
                ++at_;
            } else {
                ++at_;
                if (stack_.size() == 1 && !EndHeader())
                    return RTFEncapsulation::None;
                groupStart_ = false;
                Character(c);
            }
        }
        if (document_) {
            SyncFormat(0);
            utf8 = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                   "<body><div style=\"white-space: pre-wrap\">" +
                   text_.Finish() + "</div></body></html>";
            return RTFEncapsulation::HTML;
        }
        if (kind_ == RTFEncapsulation::None)
            return kind_;
        utf8 = text_.Finish();
        return kind_;
    }

private:
    // False when the header ended without announcing a wrapped body.
    bool EndHeader()
    {
        headerOpen_ = false;
        return document_ || kind_ != RTFEncapsulation::None;
    }

    bool Visible() const { return !state_.skip && (document_ || state_.htmlTag || !state_.htmlRtf); }

    // Closes the tags of the runs open and opens those of `format`, so that tags always nest.
    void SyncFormat(uint8_t format)
    {
        if (format == openFormat_)
            return;
        if (openFormat_ & kUnderline)
            text_.Ascii("</u>");
        if (openFormat_ & kItalic)
            text_.Ascii("</i>");
        if (openFormat_ & kBold)
            text_.Ascii("</b>");
        if (format & kBold)
            text_.Ascii("<b>");
        if (format & kItalic)
            text_.Ascii("<i>");
        if (format & kUnderline)
            text_.Ascii("<u>");
        openFormat_ = format;
    }

    void Shown()
    {
        if (document_)
            SyncFormat(state_.format);
    }

    int32_t CodePage() const
    {
        // Markup is in the document's code page; text between tags in that of its font.
        return state_.htmlTag || state_.codePage == 0 ? documentCodePage_ : state_.codePage;
    }

    // One byte of text, or of an escaped one; the characters after a Unicode one are its
    // stand-ins for readers without Unicode and are dropped.
    void Character(uint8_t c)
    {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        if (Visible()) {
            Shown();
            text_.Byte(c, CodePage());
        }
    }

    void Unit(char16_t unit)
    {
        if (Visible()) {
            Shown();
            text_.Unit(unit);
        }
    }

    // Line breaks, tabs and spaces: markup-free in both forms.
    void Ascii(const char* text)
    {
        if (Visible()) {
            Shown();
            text_.Ascii(text);
        }
    }

    // After a backslash. False when the input is not a wrapped body after all.
    bool ControlItem()
    {
        if (at_ >= rtf_.size())
            return true;
        const uint8_t c = uint8_t(rtf_[at_]);
        if (IsAlpha(c))
            return ControlWord();
        ++at_;
        const bool first = groupStart_;
        groupStart_ = false;
        switch (c) {
        case '\'':
        {
            // A broken escape (fewer than two hex digits) stands for nothing; its digit goes too.
            int value = 0;
            int digits = 0;
            for (; digits < 2 && at_ < rtf_.size() && HexValue(uint8_t(rtf_[at_])) >= 0; ++digits, ++at_)
                value = value * 16 + HexValue(uint8_t(rtf_[at_]));
            if (digits == 2)
                Character(uint8_t(value));
            break;
        }
        case '\\':
        case '{':
        case '}':
            Character(c);
            break;
        case '*':
            groupStart_ = first;
            ignorable_ = first;
            break;
        case '~':
            Unit(u'\u00A0');
            break;
        case '_':
            Unit(u'\u2011');
            break;
        case '\r':
        case '\n':
            Ascii("\r\n");
            break;
        default:
            break;  // the optional hyphen and the rest show nothing
        }
        return true;
    }

    bool ControlWord()
    {
        const size_t start = at_;
        while (at_ < rtf_.size() && IsAlpha(uint8_t(rtf_[at_])))
            ++at_;
        // An overlong word is no word this reader knows; its letters are passed over all the same.
        const std::string_view word = at_ - start <= kMaxWordLength ? rtf_.substr(start, at_ - start) : std::string_view();
        bool negative = false;
        if (at_ + 1 < rtf_.size() && rtf_[at_] == '-' && IsDigit(uint8_t(rtf_[at_ + 1]))) {
            negative = true;
            ++at_;
        }
        bool hasParameter = false;
        int64_t parameter = 0;
        for (size_t digits = 0; at_ < rtf_.size() && IsDigit(uint8_t(rtf_[at_])); ++at_, ++digits) {
            hasParameter = true;
            if (digits < kMaxParameterDigits)
                parameter = parameter * 10 + (rtf_[at_] - '0');
        }
        if (negative)
            parameter = -parameter;
        if (at_ < rtf_.size() && rtf_[at_] == ' ')
            ++at_;

        const bool first = groupStart_;
        const bool ignorable = ignorable_;
        groupStart_ = false;
        ignorable_ = false;

        if (word == "bin") {
            // Binary data of the given length; it cannot reach past the end.
            const uint64_t length = hasParameter && parameter > 0 ? uint64_t(parameter) : 0;
            at_ += size_t(std::min<uint64_t>(length, rtf_.size() - at_));
            return true;
        }
        if (state_.skip) {
            if (state_.fontTable)
                FontTableWord(word, hasParameter, parameter);
            return true;
        }
        if (first && (ignorable || IsSkippedDestination(word))) {
            if (word == "htmltag" && !document_) {
                state_.htmlTag = true;
                return true;
            }
            state_.skip = true;
            state_.fontTable = word == "fonttbl";
            tableFont_ = -1;
            return true;
        }

        if (document_ && FormatWord(word, hasParameter, parameter))
            return true;
        if (word == "fromhtml") {
            if (headerOpen_ && stack_.size() == 1 && parameter == 1)
                kind_ = RTFEncapsulation::HTML;
        } else if (word == "fromtext") {
            if (headerOpen_ && stack_.size() == 1)
                kind_ = RTFEncapsulation::Text;
        } else if (word == "ansicpg") {
            if (hasParameter && parameter > 0 && parameter < 65536)
                documentCodePage_ = int32_t(parameter);
        } else if (word == "htmlrtf") {
            state_.htmlRtf = !hasParameter || parameter != 0;
        } else if (word == "uc") {
            if (hasParameter && parameter >= 0)
                state_.unicodeSkip = int32_t(std::min(parameter, kMaxUnicodeSkip));
        } else if (word == "u") {
            if (hasParameter) {
                Unit(char16_t(parameter < 0 ? parameter + 65536 : parameter));
                pendingSkip_ = state_.unicodeSkip;
            }
        } else if (word == "f") {
            const auto it = fontCodePages_.find(parameter);
            state_.codePage = it == fontCodePages_.end() ? 0 : it->second;
        } else if (word == "par" || word == "line") {
            Ascii("\r\n");
        } else if (word == "tab") {
            Ascii("\t");
        } else if (word == "lquote") {
            Unit(u'\u2018');
        } else if (word == "rquote") {
            Unit(u'\u2019');
        } else if (word == "ldblquote") {
            Unit(u'\u201C');
        } else if (word == "rdblquote") {
            Unit(u'\u201D');
        } else if (word == "bullet") {
            Unit(u'\u2022');
        } else if (word == "endash") {
            Unit(u'\u2013');
        } else if (word == "emdash") {
            Unit(u'\u2014');
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            Ascii(" ");
        }
        return true;
    }

    // The run formats a document of its own keeps; true when `word` is one of them.
    bool FormatWord(std::string_view word, bool hasParameter, int64_t parameter)
    {
        const bool on = !hasParameter || parameter != 0;
        auto set = [&](uint8_t bit, bool value) {
            state_.format = value ? uint8_t(state_.format | bit) : uint8_t(state_.format & ~bit);
        };
        if (word == "b")
            set(kBold, on);
        else if (word == "i")
            set(kItalic, on);
        else if (word == "ul")
            set(kUnderline, on);
        else if (word == "ulnone")
            set(kUnderline, false);
        else if (word == "plain")
            state_.format = 0;
        else
            return false;
        return true;
    }

    void FontTableWord(std::string_view word, bool hasParameter, int64_t parameter)
    {
        if (!hasParameter)
            return;
        if (word == "f") {
            tableFont_ = parameter;
        } else if (word == "fcharset" && tableFont_ >= 0) {
            const int32_t codePage = CodePageForCharset(parameter);
            if (codePage != 0 && fontCodePages_.size() < kMaxFonts)
                fontCodePages_[tableFont_] = codePage;
        }
    }

    std::string_view rtf_;
    bool document_;
    uint8_t openFormat_ = 0;
    size_t at_ = 0;
    std::vector<GroupState> stack_;
    GroupState state_;
    bool groupStart_ = false;
    bool ignorable_ = false;
    bool headerOpen_ = true;
    int32_t pendingSkip_ = 0;
    int32_t documentCodePage_ = 1252;
    int64_t tableFont_ = -1;
    std::map<int64_t, int32_t> fontCodePages_;
    RTFEncapsulation kind_ = RTFEncapsulation::None;
    TextCollector text_;
};

}  // namespace

RTFEncapsulation DeencapsulateRTF(std::string_view rtf, std::string& utf8)
{
    utf8.clear();
    return Deencapsulator(rtf, false).Run(utf8);
}

std::string RTFDocumentToHTML(std::string_view rtf)
{
    std::string html;
    if (Deencapsulator(rtf, true).Run(html) != RTFEncapsulation::HTML)
        html.clear();
    return html;
}

}  // namespace DraveneMIMEEngineCommon
