// A builder store of one folder, opened by the engine, for the converter tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "pst/messaging/Message.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

namespace VelmoorTest {

inline PstBuilder::Bytes Utf16Le(const std::u16string& text)
{
    PstBuilder::Bytes b;
    for (char16_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

inline PstBuilder::Bytes Raw(const std::string& text)
{
    return PstBuilder::Bytes(text.begin(), text.end());
}

struct ConverterTestStore {
    TempDir dir;
    PstBuilder::StoreManifest manifest;
    std::shared_ptr<pstsdk::pst> file;
    std::vector<std::shared_ptr<pstsdk::message>> messages;

    explicit ConverterTestStore(const std::vector<PstBuilder::MessageSpec>& specs, PstBuilder::StoreOptions options = {})
    {
        PstBuilder::FolderSpec folder;
        folder.name = "Converted";
        folder.messages = specs;
        const auto path = PstBuilder::WriteBytes(dir / "store.pst", PstBuilder::BuildStore(options, {folder}, &manifest));
        file = std::make_shared<pstsdk::pst>(SystemPath(path));
        auto root = file->open_root_folder();
        std::vector<std::shared_ptr<pstsdk::folder>> stack = {root};
        while (!stack.empty()) {
            auto f = stack.back();
            stack.pop_back();
            if (DraveneStringUtilities::WideToUTF8(f->get_name()) == "Converted")
                for (auto it = f->message_begin(); it != f->message_end(); ++it)
                    messages.push_back(*it);
            for (auto it = f->subfolder_begin(); it != f->subfolder_end(); ++it)
                if ((*it)->get_id() != f->get_id())
                    stack.push_back(*it);
        }
        if (messages.size() != specs.size())
            throw std::runtime_error("builder messages not found");
    }
};

}  // namespace VelmoorTest
