// The named-property map of a prepared file (see PstFuzzInput.h): every entry read back and looked
// up again, every GUID index both ways, and lookups of names and numbers that are not there.
#include <cstdint>
#include <algorithm>
#include <exception>

#include "fuzz/PstFuzzInput.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/NameIdMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PstFuzz::PreparedFile file(data, size);
    if (!file.ok())
        return 0;
    try {
        pstsdk::pst store(DVPlatform::FromHostPath(file.path()));
        const auto map = store.get_name_id_map();
        const uint32_t entries = std::min<uint32_t>(map->get_entry_count(), 2048);
        for (uint32_t k = 0; k <= entries; ++k) {
            try {
                const auto p = map->named_prop_at(k);
                map->exists(p);
                map->lookup(p);
            } catch (const std::exception&) {
            }
        }
        const uint32_t guids = std::min<uint32_t>(map->get_guid_count(), 256);
        for (uint32_t i = 0; i < guids + 4; ++i) {
            try {
                map->guid_to_index(map->index_to_guid(uint16_t(i)));
            } catch (const std::exception&) {
            }
        }
        map->exists({pstsdk::ps_public_strings, u"Keywords"});
        map->exists({pstsdk::ps_mapi, 0x8016});
        map->exists({pstsdk::ps_none, 0x1234});
    } catch (const std::exception&) {
    }
    return 0;
}
