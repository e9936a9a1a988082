#include "assets/mime/PlainHTMLFragment.h"

#include <cstdint>

#include "assets/mime/HTMLTextLayout.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Deeper fragments are rare in notes and are left to gumbo; the bound keeps the stack fixed.
constexpr size_t kMaxOpenElements = 32;
constexpr size_t kMaxTagName = 8;

bool IsAllowedTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SPAN: case GUMBO_TAG_B: case GUMBO_TAG_I: case GUMBO_TAG_U: case GUMBO_TAG_EM:
    case GUMBO_TAG_STRONG: case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_BR:
        return true;
    default:
        return false;
    }
}

bool IsHTMLSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsASCIILetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the character at `at` when it is one the tokenizer passes on unchanged and
// unremarked (carriage returns aside), else 0: no NUL or other control character, no character
// reference, no malformed UTF-8, C1 control or noncharacter.
size_t PlainCharacterLength(const std::string& html, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(html[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        if (lead == '&' || lead == '<' || lead == 0x7F)
            return 0;
        return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    }
    size_t length = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (html.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    if (code <= 0x9F || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
        return 0;
    // A byte order mark opening the text is not left to chance.
    if (code == 0xFEFF && at == 0)
        return 0;
    return length;
}

// The walk of the tree the fragment stands for, node by node in document order.
class FragmentWalk {
public:
    explicit FragmentWalk(std::string& output) : output_(output) {}

    void Enter(GumboTag tag)
    {
        Flush(false);
        if (IsBlockHTMLTag(tag))
            StartHTMLTextBlock(output_);
    }

    void Leave(GumboTag tag)
    {
        finished_ = true;
        finishedBlock_ = finishedBlock_ || IsBlockHTMLTag(tag);
    }

    // A text node: line ends as the tokenizer gives them (CR LF and a lone CR become LF).
    void Text(const std::string& html, size_t from, size_t to)
    {
        Flush(false);
        for (size_t i = from; i < to; ++i) {
            if (html[i] != '\r') {
                output_ += html[i];
                continue;
            }
            output_ += '\n';
            if (i + 1 < to && html[i + 1] == '\n')
                ++i;
        }
        finished_ = true;
    }

    // A white-space node adds no text but finishes like any other.
    void Space()
    {
        Flush(false);
        finished_ = true;
    }

    void End() { Flush(true); }

private:
    void Flush(bool last)
    {
        if (finished_)
            EndFinishedHTMLNodes(finishedBlock_, last, output_);
        finished_ = finishedBlock_ = false;
    }

    std::string& output_;
    bool finished_ = false;
    bool finishedBlock_ = false;
};

class FragmentReader {
public:
    FragmentReader(const std::string& html, std::string& output) : html_(html), walk_(output) {}

    bool Read()
    {
        size_t at = 0;
        while (at < html_.size()) {
            if (html_[at] == '<') {
                const size_t next = ReadTag(at);
                if (next == 0)
                    return false;
                at = next;
                continue;
            }
            const size_t end = ReadText(at);
            if (end == 0)
                return false;
            at = end;
        }
        if (depth_ != 0)
            return false;
        StartBody();
        walk_.Leave(GUMBO_TAG_BODY);
        walk_.Leave(GUMBO_TAG_HTML);
        walk_.End();
        return true;
    }

private:
    // Before the first tag or text the parser makes html, head and body; head adds nothing.
    void StartBody()
    {
        if (inBody_)
            return;
        inBody_ = true;
        walk_.Enter(GUMBO_TAG_HTML);
        walk_.Enter(GUMBO_TAG_BODY);
    }

    // The end of the text run at `at`, or 0 when it holds a character left to gumbo.
    size_t ReadText(size_t at)
    {
        size_t from = at;
        bool space = true;
        size_t i = at;
        while (i < html_.size() && html_[i] != '<') {
            const size_t length = PlainCharacterLength(html_, i);
            if (length == 0)
                return 0;
            if (space && !IsHTMLSpace(html_[i])) {
                space = false;
                // White space before the document's first content is dropped.
                if (!inBody_)
                    from = i;
            }
            i += length;
        }
        if (space) {
            if (inBody_)
                walk_.Space();
        } else {
            StartBody();
            walk_.Text(html_, from, i);
        }
        return i;
    }

    // Past the tag at `at`, or 0 when the tag is not one of the plain kind.
    size_t ReadTag(size_t at)
    {
        size_t i = at + 1;
        const bool end = i < html_.size() && html_[i] == '/';
        if (end)
            ++i;
        if (i >= html_.size() || !IsASCIILetter(html_[i]))
            return 0;
        char name[kMaxTagName];
        size_t length = 0;
        while (i < html_.size() && (IsASCIILetter(html_[i]) || (html_[i] >= '0' && html_[i] <= '9'))) {
            if (length == kMaxTagName)
                return 0;
            const char c = html_[i++];
            name[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        const GumboTag tag = gumbo_tagn_enum(name, static_cast<unsigned>(length));
        if (!IsAllowedTag(tag))
            return 0;
        if (tag == GUMBO_TAG_BR) {
            // Only a start tag, alone or self-closing.
            if (end)
                return 0;
            if (html_.compare(i, 1, ">") == 0)
                i += 1;
            else if (html_.compare(i, 2, "/>") == 0)
                i += 2;
            else if (html_.compare(i, 3, " />") == 0)
                i += 3;
            else
                return 0;
            StartBody();
            walk_.Enter(tag);
            walk_.Leave(tag);
            return i;
        }
        if (i >= html_.size() || html_[i] != '>')
            return 0;
        return end ? Close(tag, i + 1) : Open(tag, i + 1);
    }

    size_t Open(GumboTag tag, size_t next)
    {
        const bool block = tag == GUMBO_TAG_P || tag == GUMBO_TAG_DIV;
        // A block start tag closes an open paragraph: the tree would not be the one written.
        if ((block && paragraphs_ != 0) || depth_ == kMaxOpenElements)
            return 0;
        StartBody();
        open_[depth_++] = tag;
        paragraphs_ += tag == GUMBO_TAG_P;
        walk_.Enter(tag);
        return next;
    }

    size_t Close(GumboTag tag, size_t next)
    {
        if (depth_ == 0 || open_[depth_ - 1] != tag)
            return 0;
        --depth_;
        paragraphs_ -= tag == GUMBO_TAG_P;
        walk_.Leave(tag);
        return next;
    }

    const std::string& html_;
    FragmentWalk walk_;
    GumboTag open_[kMaxOpenElements] = {};
    size_t depth_ = 0;
    size_t paragraphs_ = 0;
    bool inBody_ = false;
};

}  // namespace

bool AppendPlainHTMLFragmentText(const std::string& html, std::string& output)
{
    const size_t kept = output.size();
    if (FragmentReader(html, output).Read())
        return true;
    output.resize(kept);
    return false;
}

}  // namespace DraveneMIMEEngineCommon
