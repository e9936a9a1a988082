// A PST or OST file (see PstFuzzInput.h) opened writable through the PST store: a property of the
// message store and of the top folder changed through the engine, the store closed (which
// commits) and the file opened again. A writable open must fail wherever a read-only open of the
// same file fails, and a close that answers 0 must leave a file that opens and reads back the
// changed name; nothing may escape the store.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "core/log/Logger.h"
#include "fuzz/PstFuzzInput.h"
#include "pst/ltp/Folder.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/store/PSTAssetStore.h"

namespace {

class DiscardingLogger : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string&, bool, bool) override {}
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> GetDataStream() override { return {}; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
};

constexpr const char16_t* kChangedName = u"Changed through the engine";

std::shared_ptr<DraveneMIMEEngineCommon::PSTAssetStore> OpenAt(const std::string& path, bool writable, int& result)
{
    auto store = std::make_shared<DraveneMIMEEngineCommon::PSTAssetStore>(DVPlatform::FromHostPath(path), u"",
                                                                          nullptr, 0, u"");
    result = store->OpenStore({}, nullptr, nullptr, std::make_shared<DiscardingLogger>(), writable, false, nullptr,
                              nullptr);
    return store;
}

std::u16string StoreName(const std::shared_ptr<pstsdk::pst>& pst)
{
    pstsdk::property_bag bag{pstsdk::node(pst->get_db()->open_node(pstsdk::nid_message_store))};
    const auto bytes = bag.read_variable_value(pstsdk::tag_display_name);
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PstFuzz::PreparedFile file(data, size);
    if (!file.ok())
        return 0;
    int readOnly = 0;
    OpenAt(file.path(), false, readOnly)->CloseStore(nullptr, nullptr);
    int writable = 0;
    auto store = OpenAt(file.path(), true, writable);
    if (writable == 0 && readOnly != 0)
        std::abort();  // opened for writing what reading refused
    if (writable != 0)
        return 0;
    bool changed = false;
    try {
        auto pst = store->GetPSTFile();
        if (pst->get_db()->format_version() < 20)
            throw std::runtime_error("8-bit names are not compared");
        pstsdk::property_bag bag{pstsdk::node(pst->get_db()->open_node(pstsdk::nid_message_store))};
        bag.write_string_prop(pstsdk::tag_display_name, kChangedName);
        bag.save();
        changed = true;
        auto top = *pst->open_root_folder()->child_folders().begin();
        pstsdk::property_bag folder{pstsdk::node(pst->get_db()->open_node(top->get_id()))};
        folder.write_fixed_prop(0x36030003, 7);
        folder.save();
    } catch (...) {
        // A damaged file may refuse a change; the close still commits what was saved.
    }
    if (store->CloseStore(nullptr, nullptr) != 0 || !changed)
        return 0;
    int reopened = 0;
    auto again = OpenAt(file.path(), false, reopened);
    if (reopened != 0)
        std::abort();  // a committed change left a file that no longer opens
    try {
        if (StoreName(again->GetPSTFile()) != kChangedName)
            std::abort();
    } catch (const std::exception&) {
        std::abort();
    }
    again->CloseStore(nullptr, nullptr);
    return 0;
}
