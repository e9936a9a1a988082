#include "assets/mime/RTFPictures.h"

#include <algorithm>
#include <string>

#include "assets/mime/RTFShapes.h"
#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The decimal number after "bin", never above `limit`; anything that is not a non-negative
// number counts as 0.
int32_t BinLength(const std::string& word, int32_t limit)
{
    int64_t n = 0;
    for (size_t i = 3; i < word.size(); ++i) {
        const char c = word[i];
        if (c < '0' || c > '9')
            return i == 3 ? 0 : static_cast<int32_t>(std::min<int64_t>(n, limit));
        n = n * 10 + (c - '0');
        if (n > limit)
            return limit;
    }
    return static_cast<int32_t>(n);
}

void ParseGroup(std::string_view text, int32_t& offset, RTFGroup& parent, int depth, bool& stopped)
{
    const auto size = static_cast<int32_t>(text.size());
    RTFGroup group;
    group.start = offset - 1;
    while (offset < size) {
        while (offset < size && IsSpace(text[offset]))
            ++offset;
        if (offset >= size)
            break;
        const char c = text[offset];
        if (c == '{') {
            ++offset;
            if (depth + 1 >= kMaxRTFGroupDepth) {
                stopped = true;
                return;
            }
            ParseGroup(text, offset, group, depth + 1, stopped);
            if (stopped)
                return;
            continue;
        }
        if (c == '}') {
            ++offset;
            group.length = offset - group.start;
            parent.children.push_back(std::move(group));
            return;
        }
        if (c == '\\') {
            ++offset;
            bool starred = false;
            if (offset < size && IsSpace(text[offset])) {
                while (offset < size && IsSpace(text[offset]))
                    ++offset;
            } else if (offset < size && text[offset] == '*') {
                starred = true;
                ++offset;
                while (offset < size && IsSpace(text[offset]))
                    ++offset;
                if (offset < size && text[offset] == '\\')
                    ++offset;
                while (offset < size && IsSpace(text[offset]))
                    ++offset;
            }
            const int32_t wordStart = offset;
            while (offset < size && text[offset] != '{' && text[offset] != '}' && text[offset] != '\\' &&
                   !IsSpace(text[offset]))
                ++offset;
            std::string word(text.substr(wordStart, offset - wordStart));
            if (offset < size && IsSpace(text[offset]))
                ++offset;
            if (word.empty())
                continue;
            if (StartsWith(word, "bin")) {
                // The count is the writer's word: the data never reaches past the text.
                const int32_t n = BinLength(word, size - offset);
                group.dataStart = offset;
                group.dataLength = n;
                group.binary = true;
                offset += n;
            } else {
                group.controlWords.push_back(RTFControlWord {starred, std::move(word)});
            }
            continue;
        }
        // A text run, escaped backslashes and braces included.
        const int32_t runStart = offset;
        while (offset < size) {
            const char d = text[offset];
            if (d == '{' || d == '}')
                break;
            if (d == '\\') {
                if (offset + 1 < size && (text[offset + 1] == '\\' || text[offset + 1] == '{' || text[offset + 1] == '}')) {
                    offset += 2;
                    continue;
                }
                break;
            }
            ++offset;
        }
        group.dataStart = runStart;
        group.dataLength = offset - runStart;
        group.binary = false;
    }
    // The text ended inside the group: it stays unclosed and is not handed on.
    stopped = true;
}

// [start, start + length) cut to [0, size).
void ClampRange(int64_t start, int64_t length, int64_t size, int64_t& outStart, int64_t& outEnd)
{
    outStart = std::clamp<int64_t>(start, 0, size);
    outEnd = std::clamp<int64_t>(start + std::max<int64_t>(length, 0), outStart, size);
}

// True when [from, to) of `text` is white space only (and lies within it).
bool OnlySpaceBetween(std::string_view text, int64_t from, int64_t to)
{
    if (from < 0 || from > to || to > static_cast<int64_t>(text.size()))
        return false;
    for (int64_t k = from; k < to; ++k)
        if (!IsSpace(text[size_t(k)]))
            return false;
    return true;
}

}  // namespace

void ParseRTFGroup(std::string_view text, int32_t& offset, RTFGroup& parent)
{
    if (text.size() > size_t(INT32_MAX) || offset < 1 || offset > static_cast<int32_t>(text.size())) {
        return;
    }
    bool stopped = false;
    ParseGroup(text, offset, parent, 0, stopped);
}

bool ClassifyRTFPicture(const RTFGroup& group, RTFPicture& picture)
{
    if (group.controlWords.empty())
        return false;
    const std::string& first = group.controlWords.front().word;
    const RTFGroup* p = nullptr;
    if (first == "shppict") {
        picture.kind = 1;
        p = group.children.empty() ? nullptr : &group.children.front();
    } else if (first == "nonshppict") {
        picture.kind = 2;
        p = group.children.empty() ? nullptr : &group.children.front();
    } else if (first == "pict") {
        picture.kind = 0;
        p = &group;
    } else {
        picture.kind = 0;
        p = group.children.empty() ? nullptr : &group.children.front();
    }
    if (!p)
        return false;
    picture.groupStart = group.start;
    picture.groupLength = group.length;
    if (!p->controlWords.empty() && p->controlWords.front().word != "pict")
        return false;
    picture.dataStart = p->dataStart;
    picture.dataLength = p->dataLength;
    picture.binary = p->binary;
    for (const RTFControlWord& cw : p->controlWords) {
        const std::string& w = cw.word;
        if (StartsWith(w, "wmetafile"))
            picture.extension = "wmf";
        else if (StartsWith(w, "pngblip"))
            picture.extension = "png";
        else if (StartsWith(w, "jpegblip"))
            picture.extension = "jpg";
        else if (StartsWith(w, "macpict"))
            picture.extension = "pict";
        else if (StartsWith(w, "emfblip") || StartsWith(w, "pmmetafile") || StartsWith(w, "dibitmap"))
            picture.extension = "emf";
        else if (StartsWith(w, "bliptag"))
            picture.blipTag = w.substr(7);
    }
    return true;
}

bool ExtractRTFPictures(std::string_view text, const std::vector<int32_t>& pictOffsets, std::vector<RTFPicture>& pictures)
{
    if (text.size() > size_t(INT32_MAX))
        return false;
    const auto size = static_cast<int32_t>(text.size());
    // Each picture looks back for its group and parses it; a document of many pictures inside
    // one large group could make that quadratic, so the whole scan has a budget of work.
    int64_t budget = int64_t(size) * 16 + (int64_t(1) << 20);
    bool result = false;
    for (int32_t offset : pictOffsets) {
        if (offset < 3 || offset > size)
            return false;
        int32_t start = -1;
        for (int32_t k = offset - 3; k >= 0; --k) {
            if (--budget < 0)
                return false;
            if (text[k] == '{') {
                start = k + 1;
                break;
            }
            if (text[k] == '}') {
                start = offset;
                break;
            }
        }
        if (start < 0)
            return false;
        RTFGroup root;
        int32_t at = start;
        ParseRTFGroup(text, at, root);
        budget -= at - start;
        RTFPicture picture;
        result = !root.children.empty() && ClassifyRTFPicture(root.children.front(), picture);
        if (result)
            pictures.push_back(std::move(picture));
        if (budget < 0)
            return result;
    }
    return result;
}

void InsertRTFAttachmentPlaceholders(const std::vector<uint8_t>& rtf, const std::vector<RTFPicture>& pictures,
                                     std::vector<uint8_t>& out, std::vector<RTFImageAttachment>& attachments)
{
    out.clear();
    out.reserve(rtf.size());
    const auto size = static_cast<int64_t>(rtf.size());
    const std::string_view text(reinterpret_cast<const char*>(rtf.data()), rtf.size());
    // Each picture is taken once: a shape's drawing for readers that do not know shapes, and the
    // "nonshppict" alternative after a "shppict" picture, give no attachment of their own.
    const std::vector<RTFPictureShape> shapes = FindRTFPictureShapes(text, pictures);
    int64_t copied = 0;
    int64_t lastStart = -1;
    int64_t lastEnd = -1;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const RTFPicture& picture = pictures[i];
        if (shapes[i].alternative)
            continue;
        if (picture.kind == 2 && i > 0 && pictures[i - 1].kind == 1 && !shapes[i - 1].alternative)
            continue;
        const std::string name = "Image " + picture.blipTag + "." + picture.extension;
        const bool known = std::any_of(attachments.begin(), attachments.end(),
                                       [&](const RTFImageAttachment& a) { return a.name == name; });
        if (!known) {
            RTFImageAttachment attachment;
            attachment.name = name;
            attachment.mimeType = "application/" + picture.extension;
            int64_t dataStart = 0;
            int64_t dataEnd = 0;
            ClampRange(picture.dataStart, picture.dataLength, size, dataStart, dataEnd);
            attachment.data.assign(rtf.begin() + dataStart, rtf.begin() + dataEnd);
            attachment.hexEncoded = picture.binary ? 0 : 1;
            attachments.push_back(std::move(attachment));
        }
        // The placeholder stands for the whole shape, or for the picture with the alternative
        // that follows it; text between the two is kept.
        int64_t start = picture.groupStart;
        int64_t length = picture.groupLength;
        if (shapes[i].shapeStart >= 0) {
            start = shapes[i].shapeStart;
            length = shapes[i].shapeLength;
        } else if (picture.kind == 1 && i + 1 < pictures.size() && pictures[i + 1].kind == 2 &&
                   OnlySpaceBetween(text, int64_t(picture.groupStart) + picture.groupLength, pictures[i + 1].groupStart)) {
            length = int64_t(pictures[i + 1].groupStart) + pictures[i + 1].groupLength - start;
        }
        int64_t rangeStart = 0;
        int64_t rangeEnd = 0;
        ClampRange(start, length, size, rangeStart, rangeEnd);
        if (rangeStart == lastStart && rangeEnd == lastEnd) {
            // Another picture of the same shape: its placeholder follows the one before.
        } else if (rangeStart < copied) {
            // The picture overlaps what was already copied: the overlap is not copied twice.
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s InsertRTFAttachmentPlaceholders : overlapping picture ranges, overlap skipped.\n");
        } else {
            out.insert(out.end(), rtf.begin() + copied, rtf.begin() + rangeStart);
        }
        const std::string placeholder = "{\\rtfltr\\fs16 <<< Attachment : " + name + " >>>}";
        out.insert(out.end(), placeholder.begin(), placeholder.end());
        copied = std::max(copied, rangeEnd);
        lastStart = rangeStart;
        lastEnd = rangeEnd;
    }
    out.insert(out.end(), rtf.begin() + copied, rtf.end());
}

}  // namespace DraveneMIMEEngineCommon
