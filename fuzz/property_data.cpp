// Feeds arbitrary bytes to the property-block reader and writers: a stored block may come from
// a damaged archive or a foreign file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/PropertyData.h"
#include "core/log/GlobalLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;  // the corrupt-record line would flood the output
    auto buffer = std::make_shared<std::vector<uint8_t>>(data, data + size);

    DVPropertyDataArray block(buffer);
    uint64_t total = 0;
    block.EnumerateProperties([&](const DVPropertyData::ItemProperty& item, uint64_t offset) {
        total += item.length + offset;
        return true;
    });
    for (uint32_t tag = 0; tag < 8; ++tag) {
        auto raw = block.GetRawProperty(tag);
        if (raw.first)
            total += raw.first[raw.second - 1];
        total += static_cast<uint64_t>(block.GetIntegerProperty(tag, 0));
        total += block.GetStringProperty(tag).size();
    }
    auto items = block.GetItems();
    total += items.size();

    // Writers over the same bytes: re-store one payload, remove another, add a high tag.
    if (auto payload = block.GetDataProperty(1))
        block.SetDataProperty(2, payload);
    block.SetProperty(3, {});
    block.SetPropertyBytes(0x7FFFFFFF, data, size < 32 ? size : 32);
    // A well-formed rebuild from what was read must read back the same items.
    DVPropertyDataArray rebuilt;
    rebuilt.SetItems(items);
    if (rebuilt.GetItems().size() != items.size())
        __builtin_trap();
    volatile uint64_t sink = total;
    (void)sink;
    return 0;
}
