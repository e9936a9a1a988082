// Attachments as an item lists them, their ids, and the GetAttachment answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ews/Folders.h"
#include "ews/HttpRequest.h"
#include "ews/ResponseParsing.h"
#include "ews/xml/NsDocument.h"
#include "ews/xml/XmlFragment.h"

namespace ews {

class attachment_id {
public:
    attachment_id() = default;
    explicit attachment_id(std::string id, item_id root_item_id = {})
        : id_(std::move(id)), root_item_id_(std::move(root_item_id))
    {
    }
    const std::string& id() const noexcept { return id_; }
    const item_id& root_item_id() const noexcept { return root_item_id_; }

    // "<t:AttachmentId Id=.../>", the root item's attributes only when it has an id.
    std::string to_xml() const;
    static attachment_id from_xml_element(const rapidxml::ns_node& element);

private:
    std::string id_;
    item_id root_item_id_;
};

class attachment {
public:
    enum class type : int32_t { item = 0, file = 1 };

    attachment(internal::xml_fragment fragment, type kind) : xml_(std::move(fragment)), type_(kind) {}

    type get_type() const noexcept { return type_; }
    const internal::xml_fragment& xml() const noexcept { return xml_; }

    // These read the root's direct children only, by local name in any namespace.
    attachment_id id() const;
    std::string content() const;
    std::string content_type() const;
    std::string name() const;

private:
    internal::xml_fragment xml_;
    type type_;
};

namespace internal {

// A FileAttachment or ItemAttachment element as an attachment; any other throws
// "Expected <FileAttachment> or <ItemAttachment>".
attachment attachment_from_element(const rapidxml::ns_node* element);

// The GetAttachment request body for one id.
std::string get_attachment_request(const attachment_id& id);

}  // namespace internal

class get_attachment_response_message : public internal::response_message_base {
public:
    std::vector<attachment> attachments;
    static get_attachment_response_message parse(internal::http_response&& response);
};

}  // namespace ews
