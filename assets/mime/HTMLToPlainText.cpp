#include <gumbo.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/mime/HTMLTagStripping.h"
#include "assets/mime/TextFormatConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool IsSkipped(GumboTag tag)
{
    return tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT;
}

bool IsBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_BODY: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_SECTION: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_P: case GUMBO_TAG_HR:
    case GUMBO_TAG_PRE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_OL: case GUMBO_TAG_UL: case GUMBO_TAG_LI:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_MAIN: case GUMBO_TAG_DIV: case GUMBO_TAG_BR: case GUMBO_TAG_TABLE: case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR: case GUMBO_TAG_FORM:
        return true;
    default:
        return false;
    }
}

bool IsElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool IsBlockElement(const GumboNode* node)
{
    return IsElement(node) && IsBlock(node->v.element.tag);
}

bool EndsWithAny(const std::string& text, const char* chars)
{
    if (text.empty())
        return false;
    for (const char* c = chars; *c; ++c) {
        if (text.back() == *c)
            return true;
    }
    return false;
}

// gumbo makes and frees many small pieces for every parse (tokens, nodes, vectors it grows by
// copying); for the short notes most texts are, malloc and free cost more than the parse itself.
// The pieces of one parse come from a few large blocks instead and go all at once when the
// output is released; a thread keeps its first block for the next parse. Nothing is reused within
// a parse, so only short texts take this way: a long document's freed pieces would add up.
class ParseArena {
public:
    static constexpr size_t kBlockBytes = 64 * 1024;
    static constexpr size_t kMaxTextBytes = 32 * 1024;

    ~ParseArena() { Release(); }

    void* Allocate(size_t size)
    {
        constexpr size_t kAlign = alignof(std::max_align_t);
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > kBlockBytes / 4)
            return NewBlock(size);  // alone, so that the current block keeps its room
        if (!current_ || used_ + size > kBlockBytes) {
            current_ = NewBlock(kBlockBytes);
            used_ = 0;
        }
        void* piece = current_ + used_;
        used_ += size;
        return piece;
    }

    // Everything but the first block is let go; the first serves the next parse.
    void Reset()
    {
        if (blocks_.empty())
            return;
        for (size_t i = 1; i < blocks_.size(); ++i)
            std::free(blocks_[i].bytes);
        blocks_.resize(1);
        if (blocks_[0].size != kBlockBytes) {
            Release();
            return;
        }
        current_ = blocks_[0].bytes;
        used_ = 0;
    }

    static void* GumboAllocate(void* arena, size_t size) { return static_cast<ParseArena*>(arena)->Allocate(size); }
    static void GumboFree(void*, void*) {}

private:
    struct Block {
        char* bytes;
        size_t size;
    };

    char* NewBlock(size_t size)
    {
        auto* bytes = static_cast<char*>(std::malloc(size));
        if (!bytes)
            std::abort();  // gumbo has no way to fail an allocation, and no exception may cross it
        blocks_.push_back({bytes, size});
        return bytes;
    }

    void Release()
    {
        for (const Block& block : blocks_)
            std::free(block.bytes);
        blocks_.clear();
        current_ = nullptr;
        used_ = 0;
    }

    std::vector<Block> blocks_;
    char* current_ = nullptr;
    size_t used_ = 0;
};

struct Pending {
    const GumboNode* node;
    size_t depth;
};

// The nodes in `path` from `depth` on have finished: a block among them ends the line, and
// unless the walk is over, the next content is set apart by a space.
void FinishNodes(std::vector<Pending>& path, size_t depth, bool last, std::string& output)
{
    bool block = false;
    while (!path.empty() && path.back().depth >= depth) {
        block = block || IsBlockElement(path.back().node);
        path.pop_back();
    }
    if (output.empty())
        return;
    if (block && output.back() != '\n')
        output += '\n';
    if (!last && !EndsWithAny(output, " \t\n"))
        output += ' ';
}

}  // namespace

bool ConvertHTMLToPlainText(const std::string& html, std::string& output)
{
    // Past the bounds gumbo's work grows with the square of the nesting depth: the text is
    // still taken, without the HTML5 tree.
    if (!FitsGumboBounds(html)) {
        StripHTMLTags(html, output);
        return true;
    }
    // Recording parse errors copies the open-element stack for each one: none are kept.
    thread_local ParseArena arena;
    struct ResetArena {
        ~ResetArena() { arena.Reset(); }
    } resetArena;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    if (html.size() <= ParseArena::kMaxTextBytes) {
        options.allocator = &ParseArena::GumboAllocate;
        options.deallocator = &ParseArena::GumboFree;
        options.userdata = &arena;
    }
    GumboOutput* parsed = gumbo_parse_with_options(&options, html.data(), html.size());
    if (!parsed)
        return false;

    // An explicit stack: deeply nested documents must not exhaust the call stack.
    std::vector<Pending> toVisit;
    std::vector<Pending> path;
    if (parsed->root)
        toVisit.push_back({parsed->root, 0});
    while (!toVisit.empty()) {
        const Pending current = toVisit.back();
        toVisit.pop_back();
        if (!path.empty() && path.back().depth >= current.depth)
            FinishNodes(path, current.depth, false, output);
        path.push_back(current);

        const GumboNode* node = current.node;
        if (node->type == GUMBO_NODE_TEXT) {
            output += node->v.text.text;
            continue;
        }
        if (!IsElement(node))
            continue;  // comments, CDATA and white space add no text
        if (IsBlock(node->v.element.tag) && !output.empty() && output.back() != '\n')
            output += '\n';
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (IsElement(child) && IsSkipped(child->v.element.tag))
                continue;
            toVisit.push_back({child, current.depth + 1});
        }
    }
    FinishNodes(path, 0, true, output);

    gumbo_destroy_output(&options, parsed);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
