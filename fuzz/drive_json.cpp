// Google Drive file resources and error answers from the network become entries: any text gives
// an entry or the reader's refusal, and a metadata body made from the names read back always
// parses to the same names. The same text read as the response headers of an upload gives a
// session URL that the bearer token may follow only to the upload host over https.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "cloud/CloudJSON.h"
#include "cloud/googledrive/GoogleDriveMetadata.h"
#include "cloud/googledrive/GoogleUploadHeaders.h"
#include "core/log/GlobalLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string url = GoogleUploadHeaders::FindSessionURL(text);
    if (url.find_first_of("\r\n") != std::string::npos || (!url.empty() && (url.front() == ' ' || url.back() == ' ')))
        std::abort();
    const std::string host = "https://www.googleapis.com";
    if (GoogleUploadHeaders::IsTrustedSessionURL(url, host)) {
        std::string lower = url.substr(0, host.size() + 1);
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.compare(0, host.size(), host) != 0 ||
            (lower.size() > host.size() && std::string("/?#:").find(lower[host.size()]) == std::string::npos) ||
            url.find('@') != std::string::npos)
            std::abort();
    }
    uint64_t last = 0;
    GoogleUploadHeaders::ConfirmedRangeEnd(text, last);

    boost::property_tree::ptree tree;
    if (!DraveneMIMEEngineCommon::TryParseCloudJSON(text, tree))
        return 0;
    std::string error;
    GoogleDriveMetadata::ParseErrorResponse(tree, &error);
    auto parent = std::make_shared<CloudDriveFolder>("p", "", "dir", u"/dir");
    for (const auto& resource : {tree, tree.get_child("files", boost::property_tree::ptree())}) {
        auto entity = GoogleDriveMetadata::CreateEntityFromMetaInfo(resource, parent);
        if (!entity)
            std::abort();
        GoogleDriveMetadata::IsUnusableEntryName(entity->name);
        const std::string body = GoogleDriveMetadata::BuildMetadataBody(entity->name, "", entity->parentId);
        boost::property_tree::ptree back;
        if (!DraveneMIMEEngineCommon::TryParseCloudJSON(body, back))
            std::abort();
        if (back.get<std::string>("name", "") != entity->name)
            std::abort();
    }
    return 0;
}
