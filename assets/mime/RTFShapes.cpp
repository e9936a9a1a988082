#include "assets/mime/RTFShapes.h"

#include <algorithm>
#include <numeric>

namespace DraveneMIMEEngineCommon {

namespace {

struct ShapeGroup {
    int32_t start = -1;
    int32_t end = -1;  // just after its "}"; -1 while open
    int32_t holder = -1;  // the shape whose instructions hold this one
    bool ownPicture = false;
};

// An open group, with what it inherits from the groups around it.
struct OpenGroup {
    int32_t start = -1;  // its "{"
    bool awaitingWord = true;  // its first control word (which names it) is still to come
    bool isShape = false;
    int32_t shape = -1;  // the innermost shape around
    int32_t holder = -1;  // the innermost shape whose instructions are around
    int32_t owner = -1;  // the outermost shape whose instructions are around
    bool alternative = false;  // inside the drawing of a shape that holds a picture of its own
    bool inText = false;  // inside a text box's text ("shptxt")
};

// Walks the groups of `text` once; `visit(i, group)` is called for each point `points[i]`, in the
// ascending order given by `order`, when the walk reaches its offset, with the innermost group
// open there. Shapes are numbered in the order they open; the first walk (`shapes` empty) records
// them, with whether their instructions hold a picture, which a later walk reads.
template <typename Visit>
void WalkGroups(std::string_view text, const std::vector<int64_t>& points, const std::vector<size_t>& order,
                std::vector<ShapeGroup>& shapes, Visit visit)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const bool recording = shapes.empty();
    const auto size = static_cast<int64_t>(text.size());
    std::vector<OpenGroup> open(1);  // the text outside any group
    int32_t shapeCount = 0;
    size_t next = 0;
    int64_t at = 0;
    auto reach = [&](int64_t offset) {
        while (next < order.size() && points[order[next]] <= offset)
            visit(order[next++], open.back());
    };
    auto named = [&]() { open.back().awaitingWord = false; };
    auto name = [&](std::string_view word) {
        OpenGroup& group = open.back();
        group.awaitingWord = false;
        if (word == "shp" || word == "shpgrp") {
            group.isShape = true;
            group.shape = shapeCount++;
            if (recording)
                shapes.push_back(ShapeGroup {group.start, -1, group.holder, false});
        } else if (word == "shpinst" && group.shape >= 0) {
            group.holder = group.shape;
            if (group.owner < 0)
                group.owner = group.shape;
        } else if (word == "shptxt") {
            group.inText = true;
        } else if (word == "shprslt" && group.shape >= 0 && size_t(group.shape) < shapes.size() &&
                   shapes[size_t(group.shape)].ownPicture && !recording) {
            group.alternative = true;
        }
    };
    while (at < size) {
        reach(at);
        const char c = text[size_t(at)];
        if (c == '{') {
            // Past this depth the groups are not followed (nor are they by the picture scan).
            if (open.size() >= size_t(kMaxRTFGroupDepth))
                return;
            named();
            OpenGroup group = open.back();
            group.start = int32_t(at);
            group.awaitingWord = true;
            group.isShape = false;
            open.push_back(group);
            ++at;
            continue;
        }
        if (c == '}') {
            if (open.size() > 1) {
                const OpenGroup group = open.back();
                open.pop_back();
                if (group.isShape && recording) {
                    ShapeGroup& shape = shapes[size_t(group.shape)];
                    shape.end = int32_t(at + 1);
                    // A picture of a shape inside another's instructions is the outer one's too.
                    if (shape.ownPicture && shape.holder >= 0)
                        shapes[size_t(shape.holder)].ownPicture = true;
                }
            }
            ++at;
            continue;
        }
        if (c != '\\') {
            // Line breaks and spaces between words are not text that names a group.
            if (!isSpace(c))
                named();
            ++at;
            continue;
        }
        const int64_t wordStart = at + 1;
        int64_t end = wordStart;
        while (end < size && isLetter(text[size_t(end)]))
            ++end;
        if (end == wordStart) {
            // A control symbol: "\*" leaves the group still to be named; escapes and the rest
            // are text.
            if (wordStart < size && text[size_t(wordStart)] != '*')
                named();
            at = std::min(size, wordStart + 1);
            continue;
        }
        const std::string_view word = text.substr(size_t(wordStart), size_t(end - wordStart));
        const bool negative = end < size && text[size_t(end)] == '-';
        if (negative)
            ++end;
        int64_t parameter = 0;
        while (end < size && isDigit(text[size_t(end)])) {
            parameter = std::min<int64_t>(parameter * 10 + (text[size_t(end)] - '0'), size);
            ++end;
        }
        if (end < size && text[size_t(end)] == ' ')
            ++end;
        at = end;
        if (open.back().awaitingWord)
            name(word);
        if (word == "bin" && !negative) {
            // Its bytes are data, braces and backslashes included.
            reach(at);
            at = std::min(size, at + parameter);
        }
    }
    reach(INT64_MAX);
}

}  // namespace

std::vector<RTFPictureShape> FindRTFPictureShapes(std::string_view text, const std::vector<RTFPicture>& pictures)
{
    std::vector<RTFPictureShape> found(pictures.size());
    if (pictures.empty() || text.size() > size_t(INT32_MAX) || text.find("\\shp") == std::string_view::npos)
        return found;
    std::vector<int64_t> points(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        const RTFPicture& picture = pictures[i];
        points[i] = picture.groupLength > 0 ? int64_t(picture.groupStart) + picture.groupLength - 1
                                            : int64_t(picture.dataStart);
    }
    std::vector<size_t> order(pictures.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return points[a] < points[b]; });

    // First which shapes hold a picture of their own, then which pictures stand in for them.
    std::vector<ShapeGroup> shapes;
    WalkGroups(text, points, order, shapes, [&](size_t, const OpenGroup& group) {
        if (group.holder >= 0)
            shapes[size_t(group.holder)].ownPicture = true;
    });
    if (shapes.empty())
        return found;
    WalkGroups(text, points, order, shapes, [&](size_t index, const OpenGroup& group) {
        RTFPictureShape& entry = found[index];
        entry.alternative = group.alternative;
        // A picture in a text box's text stays in its place: the text around it is only read
        // from the shape's drawing, which the whole shape's placeholder would remove.
        if (group.owner >= 0 && !group.inText && shapes[size_t(group.owner)].end > 0) {
            entry.shapeStart = shapes[size_t(group.owner)].start;
            entry.shapeLength = shapes[size_t(group.owner)].end - shapes[size_t(group.owner)].start;
        }
    });
    return found;
}

}  // namespace DraveneMIMEEngineCommon
