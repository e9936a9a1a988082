#include "ui/framework/QmlResourceText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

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
    bool operator==(const ResourceTextKey&) const = default;
};

struct KeptResourceText {
    ResourceTextKey key;
    std::string utf8;
    QString text;
};

// Entries are written once, before the count that publishes them, and never changed or freed:
// the views handed out point into them from any thread, so readers need no lock. Far more room
// than the program has icons; URLs past it are converted each time.
struct KeptResourceTexts {
    std::array<const KeptResourceText*, 128> entries {};
    std::atomic<std::size_t> published {0};
    std::mutex adding;
};

KeptResourceTexts& ResourceTextTable()
{
    // Never destroyed: views of its texts may outlive any static destructor.
    static auto* table = new KeptResourceTexts;
    return *table;
}

const KeptResourceText* FindKeptText(const KeptResourceTexts& table, std::size_t count, const ResourceTextKey& key,
                                     const std::string& utf8)
{
    for (std::size_t index = 0; index < count; ++index) {
        const KeptResourceText* kept = table.entries[index];
        if (kept->key == key && kept->utf8 == utf8)
            return kept;
    }
    return nullptr;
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
    if (const auto* kept = FindKeptText(table, table.published.load(std::memory_order_acquire), key, utf8))
        return ViewOf(*kept);
    std::lock_guard<std::mutex> hold(table.adding);
    const std::size_t count = table.published.load(std::memory_order_relaxed);
    if (const auto* kept = FindKeptText(table, count, key, utf8))
        return ViewOf(*kept);
    if (count == table.entries.size())
        return QmlText(utf8);
    table.entries[count] = new KeptResourceText {key, utf8, QmlText(utf8)};
    table.published.store(count + 1, std::memory_order_release);
    return ViewOf(*table.entries[count]);
}
