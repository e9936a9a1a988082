// The Exchange store's answer readers (GetItem, CreateFolder, CreateItem, DeleteItem,
// SyncFolderItems, SyncFolderHierarchy) and the hidden-folder test of every folder read, on
// arbitrary response bytes. Exceptions are expected answers to bad input.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "ews/Exceptions.h"
#include "ews/xml/NsDocument.h"
#include "sources/ews/EWSStoreOperations.h"

namespace {

void Try(const std::function<void(ews::internal::http_response&&)>& read, const uint8_t* data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    bytes.push_back('\0');
    try {
        read(ews::internal::http_response(std::move(bytes), 200));
    } catch (const ews::exception&) {
    } catch (const rapidxml::parse_error&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Try([](auto&& r) { ews::parse_get_item_response(std::move(r)); }, data, size);
    Try([](auto&& r) { ews::parse_create_folder_response(std::move(r)); }, data, size);
    Try([](auto&& r) { ews::parse_create_item_response(std::move(r), ews::message_disposition::save_only); }, data, size);
    Try([](auto&& r) { ews::parse_delete_item_response(std::move(r)); }, data, size);
    Try([](auto&& r) { ews::sync_folder_items_result::parse(std::move(r)); }, data, size);
    Try(
        [](auto&& r) {
            const auto result = ews::sync_folder_hierarchy_result::parse(std::move(r));
            for (const auto& folder : result.created) {
                try {
                    ews::IsHiddenFolder(folder);
                } catch (const ews::exception&) {
                }
            }
        },
        data, size);
    return 0;
}
