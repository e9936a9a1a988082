#include "ui/framework/QmlResourceText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "ui/framework/DVBaseQMLModel.h"

namespace {

constexpr char kResourceScheme[] = "qrc:/";
constexpr std::size_t kResourceSchemeLength = sizeof(kResourceScheme) - 1;

// Length and last sixteen bytes: resource URLs share their start ("qrc:/Common/Resources/") and
// mostly their length, so this tells nearly all of them apart without a byte-wise compare.
struct ResourceTextKey {
    std::size_t size = 0;
    std::array<std::uint64_t, 2> tail {};

    static ResourceTextKey Of(const std::string& utf8)
    {
        ResourceTextKey key;
        key.size = utf8.size();
        const std::size_t taken = std::min<std::size_t>(utf8.size(), sizeof(key.tail));
        std::memcpy(reinterpret_cast<char*>(key.tail.data()) + sizeof(key.tail) - taken,
                    utf8.data() + utf8.size() - taken, taken);
        return key;
    }
    // By hand: the library's array compare calls memcmp for sixteen bytes.
    bool operator==(const ResourceTextKey& other) const
    {
        return size == other.size && tail[0] == other.tail[0] && tail[1] == other.tail[1];
    }
    // With equal keys, the bytes in front of the tail decide.
    std::size_t HeadSize() const { return size - std::min<std::size_t>(size, sizeof(tail)); }
};

struct KeptResourceText {
    ResourceTextKey key;
    std::string utf8;
    QString text;
};

// An open-addressed table with room for twice the entries it keeps. Each slot is written once,
// under the lock, after its entry is complete, and never changed or freed: the views handed out
// point into the entries from any thread, so readers need no lock. Far more room than the
// program has icons; URLs past it are converted each time.
struct KeptResourceTexts {
    static constexpr std::size_t kSlots = 256;
    static constexpr std::size_t kMostKept = kSlots / 2;
    std::array<std::atomic<const KeptResourceText*>, kSlots> slots {};
    std::size_t kept = 0;  // under the lock
    std::mutex adding;
};

KeptResourceTexts& ResourceTextTable()
{
    // Never destroyed: views of its texts may outlive any static destructor.
    static auto* table = new KeptResourceTexts;
    return *table;
}

std::size_t FirstSlot(const ResourceTextKey& key)
{
    const std::uint64_t mixed = (key.tail[0] ^ (key.tail[1] * 0xff51afd7ed558ccdULL) ^ key.size) * 0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(mixed >> 56) % KeptResourceTexts::kSlots;
}

// The entry of utf8, or the index of the free slot where it would go (its entry null).
std::pair<const KeptResourceText*, std::size_t> FindKeptText(const KeptResourceTexts& table, const ResourceTextKey& key,
                                                             const std::string& utf8)
{
    std::size_t slot = FirstSlot(key);
    for (std::size_t probe = 0; probe < KeptResourceTexts::kSlots; ++probe) {
        const KeptResourceText* kept = table.slots[slot].load(std::memory_order_acquire);
        if (kept == nullptr)
            return {nullptr, slot};
        if (kept->key == key && std::memcmp(kept->utf8.data(), utf8.data(), key.HeadSize()) == 0)
            return {kept, slot};
        slot = (slot + 1) % KeptResourceTexts::kSlots;
    }
    return {nullptr, KeptResourceTexts::kSlots};  // unreachable: the table is never more than half full
}

QString ViewOf(const KeptResourceText& kept)
{
    return QString::fromRawData(kept.text.constData(), kept.text.size());
}

}  // namespace

QString QmlResourceText(const std::string& utf8)
{
    if (utf8.size() <= kResourceSchemeLength || std::memcmp(utf8.data(), kResourceScheme, kResourceSchemeLength) != 0)
        return QmlText(utf8);
    KeptResourceTexts& table = ResourceTextTable();
    const ResourceTextKey key = ResourceTextKey::Of(utf8);
    if (const auto* kept = FindKeptText(table, key, utf8).first)
        return ViewOf(*kept);
    std::lock_guard<std::mutex> hold(table.adding);
    const auto [kept, freeSlot] = FindKeptText(table, key, utf8);
    if (kept != nullptr)
        return ViewOf(*kept);
    if (table.kept == KeptResourceTexts::kMostKept || freeSlot == KeptResourceTexts::kSlots)
        return QmlText(utf8);
    const auto* added = new KeptResourceText {key, utf8, QmlText(utf8)};
    ++table.kept;
    table.slots[freeSlot].store(added, std::memory_order_release);
    return ViewOf(*added);
}
