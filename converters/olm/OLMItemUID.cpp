#include "converters/olm/OLMItemUID.h"

#include "converters/contacts/CardText.h"
#include "core/text/EndedText.h"
#include "core/text/TextWriter.h"
#include "core/text/WordMix.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace DraveneMIMEEngineCommon {

namespace {

static_assert(std::endian::native == std::endian::little, "the hash reads its words as little-endian");

// The item's content goes into the hash as a sequence of 64-bit words, each text as a word of
// its kind and length and then its bytes (zero above its last ones): the sequence tells every
// tree from every other. The words gather in a buffer and are mixed four lanes at a time: one
// lane fed word after word waited on its multiply for every word, and the hash cost as much as
// the rest of a converted card.
class ItemHash {
public:
    enum Kind : uint64_t {
        kElement = 1,
        kAttributeName = 2,
        kElementEnd = 3,
        kText = 4,
        kAttributeValue = 5,
        // An element child of the item, by the digest of its name in the word's low 56 bits.
        kItemChildDigest = 6,
        // The one text of an element that holds nothing else, and the element's end.
        kLeafText = 7,
    };

    // Inlined at each of its few callers: a call per text was a tenth of the hash.
    [[gnu::always_inline]] void Add(Kind kind, std::string_view text)
    {
        const size_t size = text.size();
        const size_t whole = size / 8;
        if (whole + 2 > kWords - used_) {
            Mix();
            if (whole + 2 > kWords - used_) {
                AddLong(kind, text);
                return;
            }
        }
        uint64_t* out = words_ + used_;
        *out++ = kind << 56 ^ size;
        if (size != 0) {
            // The bytes over a cleared last word, so that the bytes above the text's are zero.
            out[(size - 1) / 8] = 0;
            CopyBytes(reinterpret_cast<char*>(out), text.data(), size);
        }
        used_ += 1 + (size + 7) / 8;
    }
    // A text as pugi keeps it, ended by a zero byte; answers its length. One under 32 bytes goes
    // in from the two loads that measured it.
    [[gnu::always_inline]] size_t AddEnded(Kind kind, const char* text)
    {
        if (kWords - used_ < 5)
            Mix();
        DraveneStringUtilities::ShortText bytes;
        if (const size_t size = DraveneStringUtilities::ReadShortText(text, bytes);
            size < DraveneStringUtilities::kShortTextBytes) {
            uint64_t* out = words_ + used_;
            *out = kind << 56 ^ size;
            // The bytes above the text's are clear, as the words must be.
            DraveneStringUtilities::StoreShortText(out + 1, bytes);
            used_ += 1 + (size + 7) / 8;
            return size;
        }
        const std::string_view whole(text);
        Add(kind, whole);
        return whole.size();
    }
    void Mark(Kind kind) { Put(kind << 56); }
    void MarkDigest(Kind kind, uint64_t digest) { Put(kind << 56 | digest >> 8); }
    void Finish(uint64_t& high, uint64_t& low)
    {
        Mix();
        for (size_t at = 0; at < used_; ++at)
            lanes_[at] = Round(lanes_[at], words_[at]);
        const uint64_t count = mixed_ + used_;
        high = Final(lanes_[0] + Final(lanes_[1] + Final(lanes_[2] + Final(lanes_[3] ^ count))));
        low = Final(lanes_[3] + Final(lanes_[2] + Final(lanes_[1] + Final(lanes_[0] + count * 0xC2B2AE3D27D4EB4Full))));
    }

private:
    static constexpr size_t kWords = 256;

    // A text longer than the buffer, in pieces that end on whole words.
    [[gnu::noinline]] void AddLong(Kind kind, std::string_view text)
    {
        Put(kind << 56 ^ text.size());
        while (text.size() >= 8) {
            if (used_ == kWords)
                Mix();
            const size_t take = std::min((kWords - used_) * 8, text.size() & ~size_t {7});
            std::memcpy(words_ + used_, text.data(), take);
            used_ += take / 8;
            text.remove_prefix(take);
        }
        if (!text.empty()) {
            uint64_t last = 0;
            std::memcpy(&last, text.data(), text.size());
            Put(last);
        }
    }
    void Put(uint64_t word)
    {
        if (used_ == kWords)
            Mix();
        words_[used_++] = word;
    }
    // Mixes the buffer's whole groups of four into the lanes and keeps the rest.
    void Mix()
    {
        const size_t groups = used_ / 4 * 4;
        uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
        for (size_t at = 0; at < groups; at += 4) {
            a = Round(a, words_[at]);
            b = Round(b, words_[at + 1]);
            c = Round(c, words_[at + 2]);
            d = Round(d, words_[at + 3]);
        }
        lanes_[0] = a, lanes_[1] = b, lanes_[2] = c, lanes_[3] = d;
        mixed_ += groups;
        used_ -= groups;
        std::memmove(words_, words_ + groups, used_ * sizeof(uint64_t));
    }
    // A text's bytes in at most four moves that may overlap, for the texts of up to 64 bytes that
    // are most of an item's: a move a word, in a loop, was most of the hash's own work.
    [[gnu::always_inline]] static void CopyBytes(char* to, const char* from, size_t size)
    {
        if (size >= 16) {
            if (size > 64) {
                std::memcpy(to, from, size);
            } else if (size > 32) {
                std::memcpy(to, from, 32);
                std::memcpy(to + size - 32, from + size - 32, 32);
            } else {
                std::memcpy(to, from, 16);
                std::memcpy(to + size - 16, from + size - 16, 16);
            }
        } else if (size >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else if (size >= 2) {
            std::memcpy(to, from, 2);
            std::memcpy(to + size - 2, from + size - 2, 2);
        } else {
            *to = *from;
        }
    }
    static uint64_t Round(uint64_t lane, uint64_t word) { return DraveneStringUtilities::MixWord(lane, word); }
    static uint64_t Final(uint64_t v) { return DraveneStringUtilities::FinishMix(v); }

    uint64_t lanes_[4] = {0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull, 0xA54FF53A5F1D36F1ull};
    uint64_t words_[kWords];
    size_t used_ = 0;
    uint64_t mixed_ = 0;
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
        hash.AddEnded(ItemHash::kAttributeName, a.name());
        hash.AddEnded(ItemHash::kAttributeValue, a.value());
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
            hash.AddEnded(ItemHash::kElement, child.name());
            AddAttributes(hash, child);
            // Item trees are shallow; a hostile deep one is hashed to a bounded depth.
            if (depth < 64) {
                size_t ignored = 0;
                AddTree(hash, child, depth + 1, ignored);
            }
            hash.Mark(ItemHash::kElementEnd);
        } else {
            const char* value = child.value();
            const size_t size = hash.AddEnded(ItemHash::kText, value);
            // An empty text leaves the answer to child_value, which passes over a text node
            // without a value.
            if (!textSeen && (type == pugi::node_pcdata || type == pugi::node_cdata)) {
                textSeen = true;
                if (size != 0) {
                    text = value;
                    textLength = size;
                }
            }
        }
    }
    return text;
}

// The item's children as its filing walk hands them over. A child element goes in by its name's
// digest, one word the item's kind made beforehand for the names it lists, where the name's bytes
// were most of the words an item is hashed by.
class ItemChildren final : public IXMLChildVisitor {
public:
    explicit ItemChildren(ItemHash& hash) : hash_(hash) {}

    // In line in the filing walk: a call for every child of every item was a tenth of the hash.
    [[gnu::always_inline]] const char* Visit(pugi::xml_node child, pugi::xml_node_type type, const char*, size_t,
                                             uint64_t nameDigest, size_t& textLength) override
    {
        if (type != pugi::node_element) {
            hash_.Add(ItemHash::kText, child.value());
            return nullptr;
        }
        hash_.MarkDigest(ItemHash::kItemChildDigest, nameDigest);
        // Most fields are an element that holds one text and no attributes: its text and its end
        // go in as one text of their own kind, without the walk below.
        if (const pugi::xml_node only = child.first_child();
            only.type() == pugi::node_pcdata && !only.next_sibling() && IsNull(child.first_attribute())) {
            const char* value = only.value();
            const size_t size = hash_.AddEnded(ItemHash::kLeafText, value);
            if (size == 0)
                return nullptr;
            textLength = size;
            return value;
        }
        AddAttributes(hash_, child);
        const char* text = AddTree(hash_, child, 1, textLength);
        hash_.Mark(ItemHash::kElementEnd);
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

namespace {

template <class Out>
void AppendItemUID(Out& out, IXMLPropertyContainer& item)
{
    ItemHash hash;
    const pugi::xml_node node = item.GetNode();
    hash.Add(ItemHash::kElement, node.name());
    AddAttributes(hash, node);
    ItemChildren children(hash);
    item.PrepareForManyReadsWith(children);
    uint64_t high = 0, low = 0;
    hash.Finish(high, low);
    AppendCardUUIDText(out, high, low);
}

}  // namespace

void AppendOLMItemUID(std::string& out, IXMLPropertyContainer& item)
{
    AppendItemUID(out, item);
}

void AppendOLMItemUID(DraveneStringUtilities::TextWriter& out, IXMLPropertyContainer& item)
{
    AppendItemUID(out, item);
}

}  // namespace DraveneMIMEEngineCommon
