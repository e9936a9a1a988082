#include "sources/olm/XMLPropertyContainer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/StringConversions.h"
#include "core/text/WordMix.h"
#include "core/time/EpochConversions.h"
#include "core/time/ISO8601Instant.h"

namespace DraveneMIMEEngineCommon {

bool ParseOLMDateTime(const char* text, int64_t& unixSeconds)
{
    return Utilities::ParseISO8601Instant(text, unixSeconds);
}

bool ParseOLMInteger(const char* text, int64_t minimum, int64_t maximum, int64_t& value)
{
    if (text == nullptr)
        return false;
    // Most numbers of an archive are a few plain digits: read without the library's parse.
    {
        int64_t plain = 0;
        size_t digits = 0;
        while (digits < 18 && text[digits] >= '0' && text[digits] <= '9')
            plain = plain * 10 + (text[digits++] - '0');
        if (digits > 0 && text[digits] == '\0') {
            if (plain < minimum || plain > maximum)
                return false;
            value = plain;
            return true;
        }
    }
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 10);
    // strtoll also takes blanks after a sign and a "0x" prefix never; digits must follow at once.
    if (end == text || errno == ERANGE || !((*text >= '0' && *text <= '9') ||
                                            ((*text == '-' || *text == '+') && text[1] >= '0' && text[1] <= '9')))
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    if (*end != '\0' || number < minimum || number > maximum)
        return false;
    value = number;
    return true;
}

namespace {

constexpr uint32_t kTypeBoolean = 0x000B;
constexpr uint32_t kTypeLong = 0x0003;
constexpr uint32_t kTypeUnicode = 0x001F;
constexpr uint32_t kTypeSystime = 0x0040;

uint32_t NamedTag(uint16_t id, uint32_t type)
{
    return (static_cast<uint32_t>(id) << 16) | type;
}

uint64_t OLMFileTimeOf(int64_t seconds)
{
    const Utilities::DVFileTime time = Utilities::UnixToFileTime(seconds);
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

const char* IXMLPropertyContainer::GetTagName(uint32_t tag)
{
    if (names_) {
        const int element = GetTagElement(tag);
        return element >= 0 ? names_->Name(element) : nullptr;
    }
    throw std::runtime_error("GetTagName must be implemented in Derived class.");
}

int IXMLPropertyContainer::GetTagElement(uint32_t)
{
    throw std::runtime_error("GetTagElement must be implemented by a kind of item with element names.");
}

namespace {

// pugi's null node, made once: its constructor is a library call.
const pugi::xml_node kNoNode;

// A node handle is the node's pointer: handing a filed child back is a copy rather than a library
// call.
static_assert(sizeof(pugi::xml_node) == sizeof(pugi::xml_node_struct*) &&
              std::is_trivially_copyable_v<pugi::xml_node>);
pugi::xml_node NodeOf(pugi::xml_node_struct* pointer)
{
    return std::bit_cast<pugi::xml_node>(pointer);
}

// Whether two names of `length` bytes are the same, where the key of the first `length` bytes
// matched: the key holds all of a name under eight bytes and the last seven of a longer one, so
// only the bytes before those are compared, sixteen at a time in overlapping pieces that stay
// within the names. Element names share long prefixes, and a comparison call cost as much as the
// look-up around it.
bool SameSixteen(const char* a, const char* b)
{
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
#else
    return std::memcmp(a, b, 16) == 0;
#endif
}

bool SameKeyedName(const char* a, const char* b, size_t length)
{
    if (length < 8)
        return true;
    const size_t head = length - 7;
    if (head <= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return x == y;
    }
    // From here the names are sixteen bytes or more.
    if (head <= 16)
        return SameSixteen(a, b);
    size_t at = 0;
    for (; at + 16 < head; at += 16)
        if (!SameSixteen(a + at, b + at))
            return false;
    return SameSixteen(a + head - 16, b + head - 16);
}

}  // namespace

OLMElementNames::OLMElementNames(const char* const* names, int count) : names_(names), count_(count)
{
    if (count > kMostNames)
        throw std::logic_error("An item kind lists more element names than it can mark.");
    // At most a quarter full: a child whose name is not listed mostly meets an empty slot at once.
    int bits = 4;
    while ((size_t {1} << bits) < 4 * static_cast<size_t>(count))
        ++bits;
    shift_ = 64 - bits;
    for (std::atomic<int8_t>& guess : nextGuess_)
        guess.store(-1, std::memory_order_relaxed);
    slots_.assign(size_t {1} << bits, Slot {});
    digests_.resize(static_cast<size_t>(count));
    lengths_.resize(static_cast<size_t>(count));
    shortNames_.resize(static_cast<size_t>(count));
    const size_t mask = slots_.size() - 1;
    for (int element = 0; element < count; ++element) {
        const size_t length = std::strlen(names[element]);
        digests_[static_cast<size_t>(element)] = OLMElementNameDigest(names[element], length);
        lengths_[static_cast<size_t>(element)] = length;
        shortNames_[static_cast<size_t>(element)] = DraveneStringUtilities::MakeShortText(names[element], length);
        const uint64_t key = ChildNameKey(names[element], length);
        size_t slot = ChildSlot(key, shift_);
        while (slots_[slot].element >= 0 &&
               !(slots_[slot].key == key && std::strcmp(slots_[slot].name, names[element]) == 0))
            slot = (slot + 1) & mask;
        // A name listed twice keeps its first number.
        if (slots_[slot].element < 0)
            slots_[slot] = {key, names[element], length, element, shortNames_[static_cast<size_t>(element)]};
    }
}

uint64_t OLMElementNameDigest(const char* name, size_t length)
{
    // The length first and then a word at a time: names of one length that differ differ in a
    // word, and each round is one-to-one in its word.
    using DraveneStringUtilities::MixWord;
    uint64_t digest = MixWord(0x243F6A8885A308D3ull, length);
    DraveneStringUtilities::ForEachWord(name, length, [&digest](uint64_t word) { digest = MixWord(digest, word); });
    return DraveneStringUtilities::FinishMix(digest);
}

int OLMElementNames::Find(const char* name, size_t length) const
{
    return Lookup(name, length);
}

inline int OLMElementNames::Lookup(const char* name, size_t length) const
{
    const uint64_t key = ChildNameKey(name, length);
    const size_t mask = slots_.size() - 1;
    for (size_t slot = ChildSlot(key, shift_); slots_[slot].element >= 0; slot = (slot + 1) & mask) {
        const Slot& entry = slots_[slot];
        if (entry.key == key && entry.length == length && SameKeyedName(entry.name, name, length))
            return entry.element;
    }
    return -1;
}

pugi::xml_node OLMElementNames::FindChild(pugi::xml_node parent, int element) const
{
    const size_t length = lengths_[static_cast<size_t>(element)];
    if (length == 0)
        return parent.child(names_[element]);
    if (length >= DraveneStringUtilities::kShortTextBytes)
        return FindChildFrom(parent.first_child(), element);
    // Each child's name compared with the listed one in registers, its end with it: a compare call
    // a child was most of the search an event's own UID is read by.
    const DraveneStringUtilities::ShortText& wanted = shortNames_[static_cast<size_t>(element)];
    for (pugi::xml_node child = parent.first_child();; child = child.next_sibling()) {
        if (child.type() == pugi::node_null)
            return child;
        // A child without a name (a text) answers pugi's empty text, which the address checker
        // may not let be read ahead: the rest of the search is then by compare calls.
        const char* name = child.name();
        if (!DraveneStringUtilities::CanReadAhead(name, DraveneStringUtilities::kShortTextBytes))
            return FindChildFrom(child, element);
        if (DraveneStringUtilities::IsShortText(name, wanted, length))
            return child;
    }
}

// From `child` on, by compare calls; out of line, so that the search above calls nothing and
// saves no registers.
[[gnu::noinline]] pugi::xml_node OLMElementNames::FindChildFrom(pugi::xml_node child, int element) const
{
    for (; child; child = child.next_sibling())
        if (std::strcmp(child.name(), names_[element]) == 0)
            return child;
    return child;
}

void IXMLPropertyContainer::InsertIndexed(const IndexedChild& entry)
{
    const size_t mask = childIndex_.size() - 1;
    size_t slot = OLMElementNames::ChildSlot(entry.key, childIndexShift_);
    // The first child of a name is the one found; later ones of the same name are left out.
    while (childIndex_[slot].name &&
           !(childIndex_[slot].key == entry.key && std::strcmp(childIndex_[slot].name, entry.name) == 0))
        slot = (slot + 1) & mask;
    if (!childIndex_[slot].name)
        childIndex_[slot] = entry;
}

void IXMLPropertyContainer::IndexChildren()
{
    childrenIndexed_ = true;
    // At most half full, so that an absent name meets an empty slot at once; items mostly have
    // fewer than sixteen children, and the table doubles for the rest as the one walk meets them.
    constexpr int kFirstBits = 5;
    childIndexShift_ = 64 - kFirstBits;
    childIndex_.assign(size_t {1} << kFirstBits, IndexedChild {});
    size_t count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const char* name = child.name();
        if (*name == '\0')
            continue;
        if (2 * (count + 1) > childIndex_.size()) {
            std::vector<IndexedChild> old(2 * childIndex_.size());
            old.swap(childIndex_);
            --childIndexShift_;
            for (const IndexedChild& entry : old)
                if (entry.name)
                    InsertIndexed(entry);
        }
        InsertIndexed({OLMElementNames::ChildNameKey(name, std::strlen(name)), name, child});
        ++count;
    }
}

namespace {

// Set when the thread's spare array has gone with the thread: an item let go after that (a
// static one at exit) frees its own.
thread_local bool spareFiledGone = false;

}  // namespace

IXMLPropertyContainer::FiledChild*& IXMLPropertyContainer::SpareFiled()
{
    thread_local FiledChild* spare = nullptr;
    return spare;
}

void IXMLPropertyContainer::FiledRelease::operator()(FiledChild* filed) const
{
    FiledChild*& spare = SpareFiled();
    if (spare || spareFiledGone) {
        delete[] filed;
        return;
    }
    struct Owner {
        ~Owner()
        {
            delete[] SpareFiled();
            SpareFiled() = nullptr;
            spareFiledGone = true;
        }
    };
    thread_local Owner owner;
    static_cast<void>(owner);
    spare = filed;
}

void IXMLPropertyContainer::BeginFiling()
{
    childrenIndexed_ = true;
    // A contact's array was larger than the allocator keeps at hand for a thread, and each
    // converted contact took its slow path twice.
    FiledChild*& spare = SpareFiled();
    filed_.reset(spare ? std::exchange(spare, nullptr) : new FiledChild[OLMElementNames::kMostNames]);
    filedMask_ = 0;
}

void IXMLPropertyContainer::FileChildren(IXMLChildVisitor* visitor)
{
    FileChildrenWith(visitor);
}

void IXMLPropertyContainer::VisitChildren(IXMLChildVisitor& visitor)
{
    for (pugi::xml_node child = node.first_child();; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_null)
            break;
        const char* name = child.name();
        const size_t length = std::strlen(name);
        size_t textLength = 0;
        visitor.Visit(child, type, name, length, type == pugi::node_element ? OLMElementNameDigest(name, length) : 0,
                      textLength);
    }
}

pugi::xml_node IXMLPropertyContainer::ChildBySearch(const char* name)
{
    return node.child(name);
}

void IXMLPropertyContainer::PrepareForManyReads()
{
    if (!childrenIndexed_ && node) {
        if (names_)
            FileChildren(nullptr);
        else
            IndexChildren();
    }
}

void IXMLPropertyContainer::PrepareForManyReads(IXMLChildVisitor& visitor)
{
    if (!childrenIndexed_ && node && names_) {
        FileChildren(&visitor);
        return;
    }
    VisitChildren(visitor);
    PrepareForManyReads();
}

namespace {

constexpr int kReadsBeforeIndexing = 3;

}  // namespace

bool IXMLPropertyContainer::ChildrenReady()
{
    if (childrenIndexed_)
        return true;
    // An item read only a few times is searched instead.
    if (++unindexedReads_ <= kReadsBeforeIndexing || !node)
        return false;
    if (names_)
        FileChildren(nullptr);
    else
        IndexChildren();
    return true;
}

pugi::xml_node IXMLPropertyContainer::Child(int element)
{
    if (!ChildrenReady())
        return names_->FindChild(node, element);
    if (!(filedMask_ >> element & 1))
        return kNoNode;
    return NodeOf(filed_[static_cast<size_t>(element)].child);
}

bool IXMLPropertyContainer::FiledNoneOf(int first, int count) const
{
    if (first < 0 || count <= 0 || first + count > OLMElementNames::kMostNames)
        return false;
    return FiledNoneOfElements((count == 64 ? ~uint64_t {0} : (uint64_t {1} << count) - 1) << first);
}

namespace {

// The element's text as child_value gives it, with its length when asked; null for no element.
const char* TextOf(const pugi::xml_node& element, size_t* length)
{
    if (!element)
        return nullptr;
    const char* text = element.child_value();
    if (length)
        *length = std::strlen(text);
    return text;
}

}  // namespace

const char* IXMLPropertyContainer::ElementText(uint32_t tag, size_t* length)
{
    if (!names_)
        return TextOf(Element(tag), length);
    return ElementTextOf(GetTagElement(tag), length);
}

const char* IXMLPropertyContainer::ElementTextOf(int element, size_t* length)
{
    if (!names_ || element < 0 || element >= names_->Count())
        return nullptr;
    // A converter's reads come after the filing: the test for it in line.
    if (!childrenIndexed_ && !ChildrenReady())
        return TextOf(names_->FindChild(node, element), length);
    if (!(filedMask_ >> element & 1))
        return nullptr;
    FiledChild& filed = filed_[static_cast<size_t>(element)];
    // Kept once read: a converter reads some fields twice.
    if (!filed.text) {
        filed.text = NodeOf(filed.child).child_value();
        filed.length = std::strlen(filed.text);
    }
    if (length)
        *length = filed.length;
    return filed.text;
}

pugi::xml_node IXMLPropertyContainer::Child(const char* name)
{
    if (names_) {
        // A name outside the list is searched for; the item's own reads go by number.
        const size_t length = std::strlen(name);
        const int element = length != 0 ? names_->Find(name, length) : -1;
        return element >= 0 ? Child(element) : ChildBySearch(name);
    }
    if (!ChildrenReady())
        return ChildBySearch(name);
    const size_t length = std::strlen(name);
    if (length == 0)
        return ChildBySearch(name);
    const uint64_t key = OLMElementNames::ChildNameKey(name, length);
    const size_t mask = childIndex_.size() - 1;
    for (size_t slot = OLMElementNames::ChildSlot(key, childIndexShift_); childIndex_[slot].name;
         slot = (slot + 1) & mask)
        if (childIndex_[slot].key == key && std::strcmp(childIndex_[slot].name, name) == 0)
            return childIndex_[slot].child;
    return kNoNode;
}

pugi::xml_node IXMLPropertyContainer::Element(uint32_t tag)
{
    // A null item is never indexed, and its search finds nothing.
    if (names_) {
        const int element = GetTagElement(tag);
        return element >= 0 ? Child(element) : kNoNode;
    }
    const char* name = GetTagName(tag);
    return name ? Child(name) : kNoNode;
}

bool IXMLPropertyContainer::GetShort(uint32_t tag, int16_t& value)
{
    const char* text = ElementText(tag, nullptr);
    if (!text)
        return false;
    int64_t number = 0;
    if (!ParseOLMInteger(text, INT16_MIN, INT16_MAX, number))
        return false;
    value = static_cast<int16_t>(number);
    return true;
}

namespace {

// The readings of a field's text (null: no field) that the getters by tag and by number share.
bool LongOfText(const char* text, int32_t& value)
{
    int64_t number = 0;
    if (!text || !ParseOLMInteger(text, INT32_MIN, INT32_MAX, number))
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool BoolOfText(const char* text, bool& value)
{
    int64_t number = 0;
    if (!text || !ParseOLMInteger(text, INT64_MIN, INT64_MAX, number))
        return false;
    value = number != 0;
    return true;
}

// A field's text and its length, as the filed children keep them.
bool TimeOfText(const char* text, size_t length, int64_t& value)
{
    int64_t parsed = 0;
    if (!text || !Utilities::ParseISO8601Instant(text, length, parsed))
        return false;
    value = parsed;
    return true;
}

}  // namespace

bool IXMLPropertyContainer::GetLong(uint32_t tag, int32_t& value)
{
    return LongOfText(ElementText(tag, nullptr), value);
}

bool IXMLPropertyContainer::GetLongOf(int element, int32_t& value)
{
    return LongOfText(ElementTextOf(element, nullptr), value);
}

bool IXMLPropertyContainer::GetString(uint32_t tag, std::string& text)
{
    text.clear();
    const pugi::xml_node element = Element(tag);
    if (!element)
        return false;
    text = element.child_value();
    return true;
}

const char* IXMLPropertyContainer::GetRawText(uint32_t tag)
{
    return ElementText(tag, nullptr);
}

std::string_view IXMLPropertyContainer::GetRawTextView(uint32_t tag)
{
    size_t length = 0;
    const char* text = ElementText(tag, &length);
    return text ? std::string_view(text, length) : std::string_view();
}

bool IXMLPropertyContainer::GetWString(uint32_t tag, std::u16string& text)
{
    text.clear();
    const pugi::xml_node element = Element(tag);
    if (!element)
        return false;
    text = DraveneStringUtilities::UTF8ToWide(element.child_value());
    return true;
}

bool IXMLPropertyContainer::GetBool(uint32_t tag, bool& value)
{
    return BoolOfText(ElementText(tag, nullptr), value);
}

bool IXMLPropertyContainer::GetBoolOf(int element, bool& value)
{
    return BoolOfText(ElementTextOf(element, nullptr), value);
}

bool IXMLPropertyContainer::GetTime(uint32_t tag, int64_t& value)
{
    size_t length = 0;
    const char* text = ElementText(tag, &length);
    return TimeOfText(text, length, value);
}

bool IXMLPropertyContainer::GetTimeOf(int element, int64_t& value)
{
    size_t length = 0;
    const char* text = ElementTextOf(element, &length);
    return TimeOfText(text, length, value);
}

bool IXMLPropertyContainer::CopyNamedBoolToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& set)
{
    bool value = false;
    if (!GetBool(lid, value))
        return false;
    target.WriteBool(NamedTag(target.LookupOrAddNamedProperty(lid, set), kTypeBoolean), value);
    return true;
}

bool IXMLPropertyContainer::CopyNamedLongToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& set)
{
    int32_t value = 0;
    if (!GetLong(lid, value))
        return false;
    target.WriteLong(NamedTag(target.LookupOrAddNamedProperty(lid, set), kTypeLong), value);
    return true;
}

bool IXMLPropertyContainer::CopyNamedStringToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& set)
{
    std::u16string value;
    if (!GetWString(lid, value) || value.empty())
        return false;
    target.WriteString(NamedTag(target.LookupOrAddNamedProperty(lid, set), kTypeUnicode), value);
    return true;
}

bool IXMLPropertyContainer::CopyNamedTimeToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& set)
{
    int64_t value = 0;
    if (!GetTime(lid, value))
        return false;
    target.WriteInt64(NamedTag(target.LookupOrAddNamedProperty(lid, set), kTypeSystime), value);
    return true;
}

bool IXMLPropertyContainer::CopyBoolToPST(IOLMPSTTarget& target, uint32_t tag, bool defaultValue)
{
    bool value = defaultValue;
    if (!GetBool(tag, value))
        value = defaultValue;
    target.WriteBool(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyLongToPST(IOLMPSTTarget& target, uint32_t tag)
{
    int32_t value = 0;
    if (!GetLong(tag, value))
        return false;
    target.WriteLong(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyLongToPSTOrDefault(IOLMPSTTarget& target, uint32_t tag, int32_t defaultValue)
{
    int32_t value = defaultValue;
    if (!GetLong(tag, value))
        value = defaultValue;
    target.WriteLong(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyStringToPST(IOLMPSTTarget& target, uint32_t tag)
{
    std::u16string value;
    if (!GetWString(tag, value) || value.empty())
        return false;
    target.WriteString(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyTimeToPST(IOLMPSTTarget& target, uint32_t tag)
{
    int64_t value = 0;
    if (!GetTime(tag, value))
        return false;
    target.WriteInt64(tag, value);
    return true;
}

bool IXMLPropertyContainer::CopyNamedBoolToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& set)
{
    const uint16_t id = target.GetNamedPropId(lid, set);
    bool value = false;
    if (!GetBool(lid, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = NamedTag(id, kTypeBoolean);
    prop.boolValue = value;
    return target.SetProp(prop) >= 0;
}

bool IXMLPropertyContainer::CopyNamedLongToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& set)
{
    const uint16_t id = target.GetNamedPropId(lid, set);
    int32_t value = 0;
    if (!GetLong(lid, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = NamedTag(id, kTypeLong);
    prop.longValue = value;
    return target.SetProp(prop) >= 0;
}

bool IXMLPropertyContainer::CopyNamedStringToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& set)
{
    const uint16_t id = target.GetNamedPropId(lid, set);
    std::u16string value;
    if (!GetWString(lid, value) || value.empty())
        return false;
    OLMMAPIValue prop;
    prop.tag = NamedTag(id, kTypeUnicode);
    prop.stringValue = value;
    return target.SetProp(prop) >= 0;
}

bool IXMLPropertyContainer::CopyNamedTimeToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& set)
{
    const uint16_t id = target.GetNamedPropId(lid, set);
    int64_t value = 0;
    if (!GetTime(lid, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = NamedTag(id, kTypeSystime);
    prop.fileTime = OLMFileTimeOf(value);
    return target.SetProp(prop) >= 0;
}

bool IXMLPropertyContainer::CopyBoolToMAPI(IOLMMAPITarget& target, uint32_t tag, bool defaultValue)
{
    bool value = defaultValue;
    if (!GetBool(tag, value))
        value = defaultValue;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.boolValue = value;
    return target.SetProp(prop) >= 0;
}

bool IXMLPropertyContainer::CopyLongToMAPI(IOLMMAPITarget& target, uint32_t tag, int32_t defaultValue)
{
    int32_t value = defaultValue;
    if (!GetLong(tag, value))
        value = defaultValue;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.longValue = value;
    return target.SetProp(prop) >= 0;
}

bool IXMLPropertyContainer::CopyShortToMAPI(IOLMMAPITarget& target, uint32_t tag)
{
    int16_t value = 0;
    if (!GetShort(tag, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.shortValue = value;
    return target.SetProp(prop) >= 0;
}

bool IXMLPropertyContainer::CopyStringToMAPI(IOLMMAPITarget& target, uint32_t tag)
{
    std::u16string value;
    if (!GetWString(tag, value) || value.empty())
        return false;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.stringValue = value;
    return target.SetProp(prop) >= 0;
}

bool IXMLPropertyContainer::CopyTimeToMAPI(IOLMMAPITarget& target, uint32_t tag)
{
    int64_t value = 0;
    if (!GetTime(tag, value))
        return false;
    OLMMAPIValue prop;
    prop.tag = tag;
    prop.fileTime = OLMFileTimeOf(value);
    return target.SetProp(prop) >= 0;
}

std::vector<std::string> ReadOLMCategoryList(pugi::xml_node item, const char* listName)
{
    return ReadOLMCategories(item ? item.child(listName) : pugi::xml_node());
}

std::vector<std::string> ReadOLMCategories(pugi::xml_node list)
{
    std::vector<std::string> names;
    ForEachOLMCategory(list, [&names](std::string_view name) { names.emplace_back(name); });
    return names;
}

}  // namespace DraveneMIMEEngineCommon
