// Every item of a mutated PST or OST file (a prepared builder file, see PstFuzzInput.h) copied
// into a fresh PST made from the program's empty PST, folder by folder; the copy is committed,
// opened again and read whole. The source may fail any item; the file written must always open and
// read back, and must never hold more messages than copies that answered success.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz/PstFuzzInput.h"
#include "pst/ltp/Folder.h"
#include "pst/ltp/Table.h"
#include "pst/messaging/Message.h"
#include "pst/store/PSTAssetStore.h"

namespace {

using namespace DraveneMIMEEngineCommon;

// Owns the folder for one run: an empty path means it could not be made, and the destructor
// removes the folder with all it holds on every normal return. The error_code overload keeps a
// failed removal from throwing out of the destructor.
struct TempFolder {
    TempFolder()
    {
        char name[] = "/tmp/velmoor-fuzz-pstcopy-XXXXXX";
        if (::mkdtemp(name))
            path = name;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Reads one message for its side effects alone: a value that cannot be read shows up as an
// exception, which the caller turns into an abort. Embedded messages recurse through the same
// function.
void ReadMessage(const std::shared_ptr<pstsdk::message>& m, size_t depth)
{
    const auto& bag = m->get_property_bag();
    // The low 16 bits of a tag are the property type, so 0x0037001F has type 0x001F. Only types
    // not held inline need a separate read.
    for (const uint32_t tag : bag.list_prop_tags())
        if (!pstsdk::property_bag::is_inline_type(uint16_t(tag & 0xFFFF)))
            bag.read_variable_value(tag);
    m->recipient_count();
    if (m->attachment_count() == 0)
        return;
    for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it) {
        auto attachment = *it;
        const auto& attached = attachment->get_property_bag();
        for (const uint32_t tag : attached.list_prop_tags())
            if (!pstsdk::property_bag::is_inline_type(uint16_t(tag & 0xFFFF)))
                attached.read_variable_value(tag);
        // The method property is read only once it is known to exist, and the depth test comes
        // first to bound the recursion through nested messages.
        if (depth < pstsdk::max_embedded_depth && attached.prop_exists(pstsdk::tag_attach_method) &&
            attached.read_4byte_value(pstsdk::tag_attach_method) == pstsdk::attach_method_embedded)
            ReadMessage(attachment->open_as_message(), depth + 1);
    }
}

// Every message of the written file, read whole; the number of messages.
uint64_t ReadAll(const std::shared_ptr<pstsdk::folder>& folder, size_t depth)
{
    uint64_t messages = 0;
    // Counts the rows of the folder itself; embedded messages are read but not counted, since the
    // caller compares the sum with items copied.
    if (folder->get_contents_table()->size() > 0)
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it, ++messages)
            ReadMessage(*it, 0);
    if (depth < pstsdk::max_folder_depth) {
        const auto range = folder->child_folders();
        for (auto it = range.begin(); it != range.end(); ++it)
            messages += ReadAll(*it, depth + 1);
    }
    return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PstFuzz::PreparedFile file(data, size);
    if (!file.ok())
        return 0;
    auto source = std::make_shared<PSTAssetStore>(DVPlatform::FromHostPath(file.path()), u"", nullptr, 0, u"");
    // A source that does not open is just a refused input, while a target that does not open
    // aborts below, because it does not depend on the input.
    if (source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return 0;
    TempFolder temp;
    if (temp.path.empty())
        return 0;
    const std::string targetPath = temp.path + "/copy.pst";
    auto target = std::make_shared<PSTAssetStore>(DVPlatform::FromHostPath(targetPath), u"Copy", nullptr, 0, u"");
    if (target->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
        std::abort();

    uint64_t copied = 0;
    size_t steps = 0;
    // Each source folder travels with its counterpart in the copy. Pairs are taken from the back,
    // so the walk goes depth first.
    std::vector<std::pair<std::shared_ptr<IAssetFolder>, std::shared_ptr<IAssetFolderMutable>>> pending{
        {source->GetRootFolder(0), target->GetRootFolderMutable()}};
    while (!pending.empty() && steps < PstFuzz::kMaxSteps) {
        // Moved out before pop_back, which destroys the element.
        auto [from, to] = std::move(pending.back());
        pending.pop_back();
        try {
            auto items = from->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
            if (items && items->Initialize() == 0) {
                // The step count is shared by all folders and grows only for valid items.
                for (; items->IsValid() && ++steps < PstFuzz::kMaxSteps; items->Increment()) {
                    // A failing item costs only itself; the outer try covers the iterator, whose
                    // failure ends this folder's items but not its subfolders.
                    try {
                        auto result = items->Dereference();
                        if (!result || !result->GetAsset())
                            continue;
                        const int status = to->UpdateAsset(result->GetAsset(), nullptr, nullptr, nullptr, "").status;
                        // Statuses 0 and 5 both count as copied; the conditional applies to the
                        // whole "or" expression.
                        copied += status == 0 || status == 5 ? 1 : 0;
                    } catch (const std::exception&) {
                    }
                }
            }
        } catch (const std::exception&) {
        }
        to->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
        for (auto& child : from->GetSubFolders()) {
            std::shared_ptr<IAssetFolderMutable> made;
            // If the counterpart cannot be made, the child is left out with everything below it.
            if (to->CreateAssetFolder(child->GetName(), child->GetFolderType(), "", nullptr, nullptr, made) == 0 && made)
                pending.emplace_back(std::move(child), std::move(made));
        }
    }
    // When the step limit ends the loop, leftover pairs still hold folders of both stores; they
    // are released before the stores close.
    pending.clear();
    if (target->CloseStore(nullptr, nullptr) != 0)
        std::abort();
    source->CloseStore(nullptr, nullptr);

    // What was written reads back whole, and holds no message beyond the successful copies.
    try {
        pstsdk::pst written(DVPlatform::FromHostPath(targetPath));
        // Fewer messages than copies is accepted, more is not: with 3 copies, 2 messages pass and
        // 4 abort.
        if (ReadAll(written.open_root_folder(), 0) > copied)
            std::abort();
    } catch (const std::exception&) {
        // Damage in the source is tolerated above, but an exception while reading the written file
        // is a failure.
        std::abort();
    }
    return 0;
}
