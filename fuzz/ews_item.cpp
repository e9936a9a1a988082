// The six Exchange item assets over an arbitrary item element: the first byte picks the kind
// (2 e-mail to 7 journal), the rest is the element. Construction and every reader may refuse
// bad input with an exception; crashes, hangs and leaks are faults.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "ews/Exceptions.h"
#include "ews/Items.h"
#include "ews/xml/NsDocument.h"
#include "sources/ews/EWSItemAssets.h"
#include "streams/ContainerData.h"
#include "streams/MimeLibrary.h"

namespace {

template <typename Call>
void Try(Call call)
{
    try {
        call();
    } catch (const ews::exception&) {
    } catch (const rapidxml::parse_error&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneMIMEEngineCommon::InitMimeLibrary();
    if (size < 1)
        return 0;
    const int kind = 2 + data[0] % 6;
    std::vector<char> buffer(data + 1, data + size);
    buffer.push_back('\0');
    rapidxml::ns_document document;
    try {
        document.parse(buffer.data(), rapidxml::parse_mode::fragment);
    } catch (const rapidxml::parse_error&) {
        return 0;
    }
    const rapidxml::ns_node* element = document.first_node();
    while (element != nullptr && element->kind() != rapidxml::node_kind::element)
        element = element->next_sibling();
    if (element == nullptr)
        return 0;
    std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset;
    Try([&] { asset = DraveneMIMEEngineCommon::MakeEWSItemAsset(kind, ews::item(*element), nullptr); });
    if (!asset)
        return 0;
    Try([&] { asset->GetDisplayName(); });
    Try([&] { asset->GetSourcePath(); });
    Try([&] { asset->GetSize(); });
    if (auto email = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::EWSEmailAsset>(asset)) {
        Try([&] { email->GetAddresses({0, 1, 2, 3, 4, 5}); });
        Try([&] { email->GetSentDate(); });
        Try([&] { email->GetReceivedDate(); });
        Try([&] { email->GetAttachmentNames(); });
        Try([&] { email->ConvertToEML(std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>(), nullptr, nullptr); });
        Try([&] {
            std::ostringstream mbox;
            email->ConvertToMBOX(mbox, nullptr, nullptr);
        });
    }
    return 0;
}
