// What the fuzz targets that write into PST files share: a copy of the program's empty file per
// input, and a read of a written message whole (every property, recipient, attachment and
// embedded message), so that a message the writer leaves unreadable fails the input.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/HostPath.h"
#include "pst/messaging/Message.h"
#include "pst/store/PSTTemplateFile.h"

namespace fuzzpst {

// The empty file, made once per process; `name` keeps the targets' temporary files apart.
inline const std::string& TemplateBytes(const std::string& name)
{
    static const std::string bytes = [&name] {
        const std::string path = "/tmp/velmoor-fuzz-" + name + "-template-" + std::to_string(::getpid()) + ".pst";
        if (DraveneMIMEEngineCommon::CreatePSTFromTemplate(DVPlatform::FromHostPath(path)) != 0)
            std::abort();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        std::filesystem::remove(path);
        return out.str();
    }();
    return bytes;
}

// A fresh copy of the empty file for one input; its path.
inline std::string FreshFile(const std::string& name)
{
    const std::string path = "/tmp/velmoor-fuzz-" + name + "-" + std::to_string(::getpid()) + ".pst";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << TemplateBytes(name);
    return path;
}

inline void ReadAll(const std::shared_ptr<pstsdk::message>& message)
{
    auto& bag = message->get_property_bag();
    for (const uint32_t tag : bag.list_prop_tags()) {
        switch (tag & 0xFFFF) {
        case 0x0002:
        case 0x0003:
        case 0x000B:
            bag.read_4byte_value(tag);
            break;
        case 0x0014:
        case 0x0040:
            bag.read_8byte_value(tag);
            break;
        case 0x000D:
            break;
        default:
            bag.read_variable_value(tag);
        }
    }
    if (message->recipient_count() > 0)
        for (auto it = message->recipient_begin(); it != message->recipient_end(); ++it)
            (*it)->read_string_prop(0x3001001F);
    if (message->attachment_count() == 0)
        return;
    for (auto it = message->attachment_begin(); it != message->attachment_end(); ++it) {
        const auto attachment = *it;
        auto& a = attachment->get_property_bag();
        if (a.read_4byte_value(pstsdk::tag_attach_method) == pstsdk::attach_method_embedded)
            ReadAll(attachment->open_as_message());
        else if (a.prop_exists(0x37010102))
            a.read_variable_value(0x37010102);
    }
}

}  // namespace fuzzpst
