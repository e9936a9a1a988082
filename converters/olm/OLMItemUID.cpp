#include "converters/olm/OLMItemUID.h"

#include "converters/contacts/CardText.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace DraveneMIMEEngineCommon {

namespace {

static_assert(std::endian::native == std::endian::little, "the hash reads its words as little-endian");

// Two lanes fed eight bytes at a time: an item is hashed in about a byte per cycle, where a
// byte-wise hash over its printed text cost more than the rest of the conversion's reading.
class ItemHash {
public:
    // Inlined at each of its few callers: a call per text was a tenth of the hash.
    // The lanes are taken into locals for the text: the bytes read through a char pointer might
    // alias them, and every word stored them back.
    [[gnu::always_inline]] void Add(std::string_view text)
    {
        uint64_t a = a_, b = b_;
        Step(a, b, text.size() ^ 0x9E3779B97F4A7C15ull);
        size_t at = 0;
        for (; at + 8 <= text.size(); at += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            Step(a, b, word);
        }
        if (at < text.size())
            Step(a, b, Tail(text.data() + at, text.size() - at));
        a_ = a;
        b_ = b;
    }
    void Mark(uint64_t kind) { Step(a_, b_, kind * 0xD6E8FEB86659FD93ull); }
    void Finish(uint64_t& high, uint64_t& low) const
    {
        high = Mix(a_ ^ Mix(b_));
        low = Mix(b_ + a_ * 3);
    }

private:
    // The last 1 to 7 bytes as a little-endian word (zero above them), as a copy into a zeroed
    // word gives it, from two overlapping loads rather than a copy call per text.
    static uint64_t Tail(const char* p, size_t n)
    {
        if (n >= 4) {
            uint32_t low, high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + n - 4, 4);
            return low | (static_cast<uint64_t>(high) << (8 * (n - 4)));
        }
        if (n >= 2) {
            uint16_t low, high;
            std::memcpy(&low, p, 2);
            std::memcpy(&high, p + n - 2, 2);
            return low | (static_cast<uint64_t>(high) << (8 * (n - 2)));
        }
        return static_cast<unsigned char>(*p);
    }
    static uint64_t Rotate(uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }
    static uint64_t Mix(uint64_t v)
    {
        v ^= v >> 33;
        v *= 0xFF51AFD7ED558CCDull;
        v ^= v >> 33;
        v *= 0xC4CEB9FE1A85EC53ull;
        return v ^ (v >> 33);
    }
    static void Step(uint64_t& a, uint64_t& b, uint64_t word)
    {
        a = Rotate((a ^ word) * 0x87C37B91114253D5ull, 31);
        b = Rotate((b + word) * 0x4CF5AD432745937Full, 29) ^ a;
    }

    uint64_t a_ = 0x6A09E667F3BCC908ull;
    uint64_t b_ = 0xBB67AE8584CAA73Bull;
};

// An attribute handle is the attribute's pointer: null is told without a library call.
static_assert(sizeof(pugi::xml_attribute) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_attribute>);
bool IsNull(pugi::xml_attribute attribute)
{
    return std::bit_cast<const void*>(attribute) == nullptr;
}

[[gnu::noinline]] void AddAttributeList(ItemHash& hash, pugi::xml_attribute a)
{
    for (; !IsNull(a); a = a.next_attribute()) {
        hash.Mark(2);
        hash.Add(a.name());
        hash.Add(a.value());
    }
}

// Most elements have no attributes: for them this is the one call that finds the first, in line.
[[gnu::always_inline]] inline void AddAttributes(ItemHash& hash, pugi::xml_node element)
{
    if (const pugi::xml_attribute first = element.first_attribute(); !IsNull(first))
        AddAttributeList(hash, first);
}

// The element's children, as below; answers the element's text as pugi's child_value gives it
// (its first text child's value), or null when that is not plain from the walk.
const char* AddTree(ItemHash& hash, pugi::xml_node node, int depth, size_t& textLength)
{
    const char* text = nullptr;
    bool textSeen = false;
    // The type ends the walk: a null node's is node_null, and one call less per child.
    for (pugi::xml_node child = node.first_child();; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_null)
            break;
        if (type == pugi::node_element) {
            hash.Mark(1);
            hash.Add(child.name());
            AddAttributes(hash, child);
            // Item trees are shallow; a hostile deep one is hashed to a bounded depth.
            if (depth < 64) {
                size_t ignored = 0;
                AddTree(hash, child, depth + 1, ignored);
            }
            hash.Mark(3);
        } else {
            const std::string_view value = child.value();
            hash.Mark(4);
            hash.Add(value);
            // An empty text leaves the answer to child_value, which passes over a text node
            // without a value.
            if (!textSeen && (type == pugi::node_pcdata || type == pugi::node_cdata)) {
                textSeen = true;
                if (!value.empty()) {
                    text = value.data();
                    textLength = value.size();
                }
            }
        }
    }
    return text;
}

// The item's children as its filing walk hands them over.
class ItemChildren : public IXMLChildVisitor {
public:
    explicit ItemChildren(ItemHash& hash) : hash_(hash) {}

    const char* Visit(pugi::xml_node child, pugi::xml_node_type type, const char* name, size_t nameLength,
                      size_t& textLength) override
    {
        if (type != pugi::node_element) {
            hash_.Mark(4);
            hash_.Add(child.value());
            return nullptr;
        }
        hash_.Mark(1);
        hash_.Add(std::string_view(name, nameLength));
        AddAttributes(hash_, child);
        const char* text = AddTree(hash_, child, 1, textLength);
        hash_.Mark(3);
        return text;
    }

private:
    ItemHash& hash_;
};

}  // namespace

std::string OLMItemUID(IXMLPropertyContainer& item)
{
    std::string text;
    AppendOLMItemUID(text, item);
    return text;
}

void AppendOLMItemUID(std::string& out, IXMLPropertyContainer& item)
{
    ItemHash hash;
    const pugi::xml_node node = item.GetNode();
    hash.Add(node.name());
    AddAttributes(hash, node);
    ItemChildren children(hash);
    item.PrepareForManyReads(children);
    uint64_t high = 0, low = 0;
    hash.Finish(high, low);
    AppendCardUUIDText(out, high, low);
}

}  // namespace DraveneMIMEEngineCommon
