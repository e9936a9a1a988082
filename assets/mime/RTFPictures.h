// Pictures embedded in RTF text: finding their groups, classifying them, and replacing them by
// placeholders that name the attachments made from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DraveneMIMEEngineCommon {

struct RTFPicture {
    std::string extension;  // "wmf", "png", "jpg", "pict", "emf" or empty
    std::string blipTag;
    int32_t dataStart = -1;
    int32_t dataLength = 0;
    int32_t groupStart = -1;
    int32_t groupLength = 0;
    int32_t kind = 0;  // 0 plain picture group, 1 "shppict" destination, 2 "nonshppict"
    bool binary = false;
};

struct RTFControlWord {
    bool starred = false;
    std::string word;  // letters and numeric parameter, without the backslash
};

struct RTFGroup {
    std::vector<RTFGroup> children;
    std::vector<RTFControlWord> controlWords;
    int32_t dataStart = -1;
    int32_t dataLength = 0;
    int32_t start = -1;
    int32_t length = 0;
    bool binary = false;
};

struct RTFImageAttachment {
    std::string name;
    std::string mimeType;
    std::vector<uint8_t> data;
    int32_t hexEncoded = 0;
};

// Deeper groups are not parsed: real documents nest a few dozen levels, hostile ones far more.
constexpr int kMaxRTFGroupDepth = 256;

// Parses the group whose "{" stands just before `offset` and appends it to `parent` when it is
// closed; `offset` ends just after its "}" (or at the end of the text). Groups nested deeper
// than kMaxRTFGroupDepth end the parse there, unclosed.
void ParseRTFGroup(std::string_view text, int32_t& offset, RTFGroup& parent);

// True when `group` holds a picture; fills `picture` from it.
bool ClassifyRTFPicture(const RTFGroup& group, RTFPicture& picture);

// Looks at the group around each recorded offset of a "pict" control word and appends the
// pictures found. The result is that of the last offset processed.
bool ExtractRTFPictures(std::string_view text, const std::vector<int32_t>& pictOffsets,
                        std::vector<RTFPicture>& pictures);

// Copies `rtf` to `out`, replacing each picture group by a placeholder naming its attachment;
// attachments not yet in `attachments` (by name) are added. Each picture is taken once: the
// "nonshppict" alternative right after a "shppict" picture, and the drawing ("shprslt") of a
// shape that holds a picture of its own, give none; the placeholder of a shape's own picture
// (one not in a text box's text) replaces the whole shape.
void InsertRTFAttachmentPlaceholders(const std::vector<uint8_t>& rtf, const std::vector<RTFPicture>& pictures,
                                     std::vector<uint8_t>& out, std::vector<RTFImageAttachment>& attachments);

}  // namespace DraveneMIMEEngineCommon
