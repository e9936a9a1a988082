// Typed access by MAPI property tag to one item element of an Outlook for Mac archive. A tag is a
// full property tag (id << 16 | type), or, for a named property, its 16-bit numeric id alone (the
// property set travels beside it). The item class names the element that holds each tag; the
// container reads that element's text: numbers as decimal text, booleans as numbers, date-times as
// ISO 8601 (UTC unless the text carries an offset; see ParseOLMDateTime). A text that does not
// read as its kind, or a number out of the range of its type, is no value: the getter answers
// false and the copy helpers write nothing (or the default they name).
//
// The copy helpers write one value into a PST item or a MAPI item through the two target
// interfaces below, which the PST and MAPI layers implement.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/text/EndedText.h"

namespace DraveneMIMEEngineCommon {

using OLMPropertySet = std::array<uint8_t, 16>;

// The PST message being filled, with the name-to-id map of its file. Times are Unix seconds.
class IOLMPSTTarget {
public:
    virtual ~IOLMPSTTarget() = default;
    // The property id of a named property, created when it is new.
    virtual uint16_t LookupOrAddNamedProperty(uint16_t lid, const OLMPropertySet& propertySet) = 0;
    virtual void WriteBool(uint32_t tag, bool value) = 0;
    virtual void WriteLong(uint32_t tag, int32_t value) = 0;
    virtual void WriteString(uint32_t tag, const std::u16string& value) = 0;
    virtual void WriteInt64(uint32_t tag, int64_t value) = 0;
};

// One MAPI property value of the kinds the copy helpers write (times as FILETIME).
struct OLMMAPIValue {
    uint32_t tag = 0;
    bool boolValue = false;
    int32_t longValue = 0;
    int16_t shortValue = 0;
    std::u16string stringValue;
    uint64_t fileTime = 0;
};

// A MAPI item: named ids (created when new, 0 when MAPI cannot map the name) and one SetProps
// call per value.
class IOLMMAPITarget {
public:
    virtual ~IOLMMAPITarget() = default;
    virtual uint16_t GetNamedPropId(uint16_t lid, const OLMPropertySet& propertySet) = 0;
    // The call's result as a MAPI HRESULT: 0 or a success code when the value is kept (a warning
    // such as MAPI_W_ERRORS_RETURNED included), a negative failure code when the call failed.
    virtual int32_t SetProp(const OLMMAPIValue& value) = 0;
};

// Marks every property container.
class IPropertyContainer {};

// The element names one kind of item is read by, each known by its place in the list: an item
// files its children under these numbers in one walk, and a read by number is then an array
// access rather than a name compared along the children. Made once per kind of item.
class OLMElementNames {
public:
    OLMElementNames(const char* const* names, int count);

    // At most kMostNames: an item marks its filed names in one word.
    static constexpr int kMostNames = 64;
    int Count() const { return count_; }
    const char* Name(int element) const { return names_[element]; }
    // The number of the name, or -1 when it is not in the list.
    int Find(const char* name, size_t length) const;
    // The same for a zero-ended name, as the filing walk looks its children up; with its length.
    int FindEnded(const char* name, size_t& length) const { return LookupEnded(name, length); }
    // OLMElementNameDigest of the listed name, made with the list.
    uint64_t Digest(int element) const { return digests_[static_cast<size_t>(element)]; }
    // The first child of `parent` of the listed name, as pugi's child(name) finds it.
    pugi::xml_node FindChild(pugi::xml_node parent, int element) const;

private:
    // The filing walk looks up every child's name: there the look-up is in line.
    friend class IXMLPropertyContainer;
    int Lookup(const char* name, size_t length) const;
    // The number of the zero-ended `name` as Lookup gives it, with the name's length.
    int LookupEnded(const char* name, size_t& length) const
    {
        DraveneStringUtilities::ShortText bytes;
        length = DraveneStringUtilities::ReadShortText(name, bytes);
        if (length >= DraveneStringUtilities::kShortTextBytes) {
            length = std::strlen(name);
            return length != 0 ? Lookup(name, length) : -1;
        }
        if (length == 0)
            return -1;
        // The key finds the slot; the name's bytes, already in registers, then match it whole.
        const uint64_t key = ChildNameKey(name, length);
        const size_t mask = slots_.size() - 1;
        for (size_t slot = ChildSlot(key, shift_); slots_[slot].element >= 0; slot = (slot + 1) & mask) {
            const Slot& entry = slots_[slot];
            if (entry.key == key && entry.length == length && DraveneStringUtilities::SameShortText(entry.bytes, bytes))
                return entry.element;
        }
        return -1;
    }
    // Element names share long prefixes: the length and the last seven bytes tell most apart.
    static uint64_t ChildNameKey(const char* name, size_t length)
    {
        uint64_t tail = 0;
        if (length >= 8) {
            // One load of the last eight bytes, one of them shifted out: the same on every call.
            std::memcpy(&tail, name + length - 8, 8);
            tail >>= 8;
        } else {
            std::memcpy(&tail, name, length);
        }
        return (static_cast<uint64_t>(length & 0xFF) << 56) | tail;
    }
    static size_t ChildSlot(uint64_t key, int shift)
    {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }
    pugi::xml_node FindChildFrom(pugi::xml_node child, int element) const;

    // The filing walk's guess at a child's name. Items of one kind hold their fields in one order,
    // so the name that came after the previous child's the last time is tried first, by one
    // comparison: the look-up is a chain of loads, each waiting on the one before, and the walk
    // waited on it for every child. Indexed by the previous child's number, kBeforeFirst for the
    // first child. Shared by every thread's walks: a guess another thread changed is still only a
    // guess, checked like any other.
    static constexpr int kBeforeFirst = kMostNames;
    // The number to try for the child after one of number `previous` (-1 after a child the list
    // lacks): -1 when there is no guess.
    int NextGuess(int previous) const
    {
        return previous >= 0 ? nextGuess_[static_cast<size_t>(previous)].load(std::memory_order_relaxed) : -1;
    }
    // After a look-up: `element` came after `previous`. A guess is written only when it changes,
    // so that walks on other threads keep reading a line no one writes.
    void Remember(int previous, int element) const
    {
        if (previous < 0 || element < 0)
            return;
        std::atomic<int8_t>& guess = nextGuess_[static_cast<size_t>(previous)];
        if (guess.load(std::memory_order_relaxed) != element)
            guess.store(static_cast<int8_t>(element), std::memory_order_relaxed);
    }
    // Whether the zero-ended `name` is the listed name number `element`, its bytes and its end
    // compared in registers; false for a listed name of 32 bytes or more, which the look-up finds.
    [[gnu::always_inline]] bool IsListedName(const char* name, int element) const
    {
        const size_t length = lengths_[static_cast<size_t>(element)];
        return length < DraveneStringUtilities::kShortTextBytes &&
               DraveneStringUtilities::CanReadAhead(name, DraveneStringUtilities::kShortTextBytes) &&
               DraveneStringUtilities::IsShortText(name, shortNames_[static_cast<size_t>(element)], length);
    }

    struct Slot {
        uint64_t key = 0;
        const char* name = nullptr;
        size_t length = 0;
        int element = -1;
        // A name under 32 bytes, its bytes cleared above it, compared in two registers.
        DraveneStringUtilities::ShortText bytes {};
    };
    const char* const* names_;
    int count_;
    int shift_;
    std::vector<Slot> slots_;
    std::vector<uint64_t> digests_;
    // Each listed name's length, and its bytes when it is under 32 bytes.
    std::vector<size_t> lengths_;
    std::vector<DraveneStringUtilities::ShortText> shortNames_;
    mutable std::array<std::atomic<int8_t>, kMostNames + 1> nextGuess_;
};

// A 64-bit digest of an element name: a reader of a whole item (its content hash) takes it for
// the name of a child of the item instead of the name's bytes. A function of the bytes alone, so
// that a listed name, whose digest is made once with its list, and a name no list holds give the
// same digest.
uint64_t OLMElementNameDigest(const char* name, size_t length);

// The bits (1 << number) of the listed element numbers, as FiledNoneOfElements tests them; a
// number below 0 (a tag an item kind keeps no element for) adds none.
constexpr uint64_t OLMElementBits(std::initializer_list<int> elements)
{
    uint64_t bits = 0;
    for (const int element : elements)
        if (element >= 0)
            bits |= uint64_t {1} << element;
    return bits;
}

// A reader of a whole item (its content hash) that walks the item's children as the item files
// them, so that the item is walked once.
class IXMLChildVisitor {
public:
    virtual ~IXMLChildVisitor() = default;
    // One child of the item, in document order, with its type and, for an element, its name, the
    // name's length and its OLMElementNameDigest (0 for a child of another type). For an element
    // it may answer the element's text as pugi's child_value gives it, setting `textLength`; null
    // when it leaves that to the item.
    virtual const char* Visit(pugi::xml_node child, pugi::xml_node_type type, const char* name, size_t nameLength,
                              uint64_t nameDigest, size_t& textLength) = 0;
};

class IXMLPropertyContainer : public IPropertyContainer {
public:
    explicit IXMLPropertyContainer(pugi::xml_node node = pugi::xml_node(), const OLMElementNames* names = nullptr)
        : node(node), names_(names)
    {
    }

    // The element that holds the tag, or null when the item keeps none. An item with element
    // names answers by GetTagElement; otherwise this base throws.
    virtual const char* GetTagName(uint32_t tag);
    // The number in the item's element names of the element that holds the tag, or -1 when the
    // item keeps none. Only a kind of item made with element names answers it; this base never
    // is asked.
    virtual int GetTagElement(uint32_t tag);

    bool GetShort(uint32_t tag, int16_t& value);
    bool GetLong(uint32_t tag, int32_t& value);
    bool GetString(uint32_t tag, std::string& text);
    bool GetWString(uint32_t tag, std::u16string& text);
    bool GetBool(uint32_t tag, bool& value);
    bool GetTime(uint32_t tag, int64_t& value);
    // The element's text in place, valid as long as the item's document; null when the item
    // keeps no element for the tag.
    const char* GetRawText(uint32_t tag);
    // The same text with its length; empty when the item keeps no element for the tag.
    std::string_view GetRawTextView(uint32_t tag);
    // The same by the element's number in the item's names (GetTagElement's answer; -1 for
    // none), for a reader that turned its tags into numbers once. An item without element names
    // answers empty. A filed item lacking the element answers here without a call, in line at
    // the reader: a card asks for some forty fields.
    [[gnu::always_inline]] std::string_view RawTextOf(int element)
    {
        if (static_cast<unsigned>(element) >= unsigned(OLMElementNames::kMostNames))
            return {};
        if (childrenIndexed_ && names_) {
            if (!(filedMask_ >> element & 1))
                return {};
            // Most texts were kept by the walk that filed them.
            if (const FiledChild& filed = filed_[static_cast<size_t>(element)]; filed.text)
                return {filed.text, filed.length};
        }
        size_t length = 0;
        const char* text = ElementTextOf(element, &length);
        return text ? std::string_view(text, length) : std::string_view();
    }

    // The getters above by the element's number, as RawTextOf reads: a writer that turned its tags
    // into numbers once skips the kind's look-up of each tag. An item without element names
    // answers false.
    bool GetLongOf(int element, int32_t& value);
    bool GetBoolOf(int element, bool& value);
    bool GetTimeOf(int element, int64_t& value);

    bool CopyNamedBoolToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& propertySet);
    bool CopyNamedLongToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& propertySet);
    bool CopyNamedStringToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& propertySet);
    bool CopyNamedTimeToPST(IOLMPSTTarget& target, uint16_t lid, const OLMPropertySet& propertySet);
    bool CopyBoolToPST(IOLMPSTTarget& target, uint32_t tag, bool defaultValue);
    bool CopyLongToPST(IOLMPSTTarget& target, uint32_t tag);
    bool CopyLongToPSTOrDefault(IOLMPSTTarget& target, uint32_t tag, int32_t defaultValue);
    bool CopyStringToPST(IOLMPSTTarget& target, uint32_t tag);
    bool CopyTimeToPST(IOLMPSTTarget& target, uint32_t tag);

    // The MAPI copies are true when the value was handed to SetProp and the call did not fail.
    bool CopyNamedBoolToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& propertySet);
    bool CopyNamedLongToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& propertySet);
    bool CopyNamedStringToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& propertySet);
    bool CopyNamedTimeToMAPI(IOLMMAPITarget& target, uint16_t lid, const OLMPropertySet& propertySet);
    bool CopyBoolToMAPI(IOLMMAPITarget& target, uint32_t tag, bool defaultValue);
    bool CopyLongToMAPI(IOLMMAPITarget& target, uint32_t tag, int32_t defaultValue);
    bool CopyShortToMAPI(IOLMMAPITarget& target, uint32_t tag);
    bool CopyStringToMAPI(IOLMMAPITarget& target, uint32_t tag);
    bool CopyTimeToMAPI(IOLMMAPITarget& target, uint32_t tag);

    pugi::xml_node GetNode() const { return node; }
    // Builds the children's look-up table at once, for a reader about to ask for many fields (a
    // converter), rather than after a few reads by plain search.
    void PrepareForManyReads();
    // The same, with every child of the item handed to `visitor` on the way.
    void PrepareForManyReads(IXMLChildVisitor& visitor);
    // The same for a visitor of a final type, whose Visit the walk then calls in line.
    template <class Visitor>
    void PrepareForManyReadsWith(Visitor& visitor)
    {
        if (!childrenIndexed_ && node && names_)
            FileChildrenWith(&visitor);
        else
            PrepareForManyReads(static_cast<IXMLChildVisitor&>(visitor));
    }
    // True when the children are filed and none of them is an element whose bit (1 << number) is
    // set in `elements`: a writer of a group of fields most items lack asks once.
    bool FiledNoneOfElements(uint64_t elements) const
    {
        return names_ && childrenIndexed_ && (filedMask_ & elements) == 0;
    }

protected:
    // The child element that holds the tag; a null node when absent.
    pugi::xml_node Element(uint32_t tag);
    // The first child named `name`, as pugi's child(name), through the index below.
    pugi::xml_node Child(const char* name);
    // The first child named the item's element name number `element`, as pugi's child(name).
    pugi::xml_node Child(int element);
    // True when the children are filed and none of them is one of the `count` elements from
    // number `first` on: a reader of a group of fields most items lack asks once.
    bool FiledNoneOf(int first, int count) const;

    pugi::xml_node node;

private:
    // A converter asks for dozens of fields an item mostly lacks, and each was a scan of all its
    // children comparing names with long common prefixes. After a few reads the children go into
    // an open-addressing table keyed by their name's length and last bytes: a look-up is then
    // a probe or two and one comparison.
    struct IndexedChild {
        uint64_t key = 0;
        const char* name = nullptr;  // null: an empty slot
        pugi::xml_node child;
    };
    // A filed child with its text once known (null: not yet asked for). Plain data, so that the
    // table is made without a library call per entry; the bits of filedMask_ tell which are set.
    struct FiledChild {
        pugi::xml_node_struct* child;
        const char* text;
        size_t length;
    };
    void IndexChildren();
    void InsertIndexed(const IndexedChild& entry);
    void FileChildren(IXMLChildVisitor* visitor);
    void BeginFiling();
    // Files the children under their numbers, handing each to `visitor` when there is one. Here,
    // so that a visitor of a final type (the content hash) is called in line: a virtual call for
    // every child, its arguments through memory, was a tenth of the hash.
    template <class Visitor>
    void FileChildrenWith(Visitor* visitor);
    pugi::xml_node ChildBySearch(const char* name);
    // Whether the children are indexed or filed by now (the read that calls it counted).
    bool ChildrenReady();
    void VisitChildren(IXMLChildVisitor& visitor);
    // The element's text (and its length, when asked for); null when the item keeps no element
    // for the tag.
    const char* ElementText(uint32_t tag, size_t* length);
    // The same for an item with element names, by the element's number.
    const char* ElementTextOf(int element, size_t* length);

    // An item of a kind with element names files its children under their numbers instead.
    const OLMElementNames* names_ = nullptr;
    // Every item's array holds kMostNames, whatever its kind: one array a thread let go is the
    // next item's (SpareFiled), rather than an allocation for each converted item.
    struct FiledRelease {
        void operator()(FiledChild* filed) const;
    };
    static FiledChild*& SpareFiled();
    std::unique_ptr<FiledChild[], FiledRelease> filed_;
    uint64_t filedMask_ = 0;
    std::vector<IndexedChild> childIndex_;
    int childIndexShift_ = 64;
    int unindexedReads_ = 0;
    bool childrenIndexed_ = false;
};

template <class Visitor>
void IXMLPropertyContainer::FileChildrenWith(Visitor* visitor)
{
    BeginFiling();
    int previous = OLMElementNames::kBeforeFirst;
    // The type ends the walk: a null node's is node_null, and one call less per child.
    for (pugi::xml_node child = node.first_child();; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_null)
            break;
        const char* name = child.name();
        size_t length = 0;
        int element = names_->NextGuess(previous);
        if (element >= 0 && names_->IsListedName(name, element)) {
            length = names_->lengths_[static_cast<size_t>(element)];
        } else {
            element = names_->LookupEnded(name, length);
            names_->Remember(previous, element);
        }
        previous = element;
        size_t textLength = 0;
        const char* text = nullptr;
        if (visitor) {
            // A listed name's digest was made with the list.
            const uint64_t digest = type != pugi::node_element ? 0
                                    : element >= 0         ? names_->Digest(element)
                                                           : OLMElementNameDigest(name, length);
            text = visitor->Visit(child, type, name, length, digest, textLength);
        }
        // The first child of a name is the one found, as by pugi's child(name).
        if (element >= 0 && !(filedMask_ >> element & 1)) {
            filedMask_ |= uint64_t {1} << element;
            filed_[static_cast<size_t>(element)] = {child.internal_object(), text, textLength};
        }
    }
}

// The names of the "category" children of `listName` under `item` (attribute
// "OPFCategoryCopyName"), in document order, empty names left out.
std::vector<std::string> ReadOLMCategoryList(pugi::xml_node item, const char* listName);
// The same names from the list element itself.
std::vector<std::string> ReadOLMCategories(pugi::xml_node list);
// The same names handed to `visit` in place, valid as long as the document.
template <class Visit>
void ForEachOLMCategory(pugi::xml_node list, Visit&& visit)
{
    for (pugi::xml_node category = list.child("category"); category; category = category.next_sibling("category"))
        if (const char* name = category.attribute("OPFCategoryCopyName").value(); *name != '\0')
            visit(std::string_view(name));
}

// An archive's date-time text ("2021-03-04T05:06:07", with an optional fraction and "Z" or a
// +hh:mm offset; a date alone is its midnight) as Unix seconds. False for anything else: an empty
// or damaged text is no date.
bool ParseOLMDateTime(const char* text, int64_t& unixSeconds);

// An archive's whole-number text (decimal, an optional sign, blanks around it) within
// [minimum, maximum]. False for anything else: garbage, trailing characters or an out-of-range
// number is no value rather than 0 or a wrapped one.
bool ParseOLMInteger(const char* text, int64_t minimum, int64_t maximum, int64_t& value);

// Loads an archive's XML text as the items expect it: full parse options, UTF-8. What a damaged
// text yields up to its fault is kept.
pugi::xml_parse_result LoadOLMDocument(pugi::xml_document& document, const void* text, size_t size);
// The same parse in the text's own place, without a copy of it: the text must stay unchanged and
// alive as long as the document is used.
pugi::xml_parse_result LoadOLMDocumentInPlace(pugi::xml_document& document, void* text, size_t size);

}  // namespace DraveneMIMEEngineCommon
