#include "ui/framework/QmlResourceText.h"

#include <array>
#include <cstring>

#include "ui/framework/DVBaseQMLModel.h"

namespace {

constexpr char kResourceScheme[] = "qrc:/";
constexpr std::size_t kResourceSchemeLength = sizeof(kResourceScheme) - 1;

// Per thread, so neither a lock nor a shared write: the QStrings it hands out are implicitly
// shared with atomic counts and may travel to other threads.
struct ResourceTextSlots {
    struct Slot {
        std::string utf8;
        QString text;
    };
    // More than the program's distinct icons; past that the oldest entry makes room.
    std::array<Slot, 24> slots;
    std::size_t used = 0;
    std::size_t next = 0;
};

thread_local ResourceTextSlots resourceTexts;

}  // namespace

QString QmlResourceText(const std::string& utf8)
{
    if (utf8.size() <= kResourceSchemeLength || std::memcmp(utf8.data(), kResourceScheme, kResourceSchemeLength) != 0)
        return QmlText(utf8);
    ResourceTextSlots& cache = resourceTexts;
    for (std::size_t index = 0; index < cache.used; ++index) {
        const auto& slot = cache.slots[index];
        if (slot.utf8 == utf8)
            return slot.text;
    }
    auto& slot = cache.slots[cache.next];
    cache.next = (cache.next + 1) % cache.slots.size();
    if (cache.used < cache.slots.size())
        ++cache.used;
    slot.utf8 = utf8;
    slot.text = QmlText(utf8);
    return slot.text;
}
