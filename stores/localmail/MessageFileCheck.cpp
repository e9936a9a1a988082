#include "stores/localmail/MessageFileCheck.h"

#include <gmime/gmime.h>

#include "assets/AssetQueryResults.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

bool HoldsMessage(const std::shared_ptr<GMimeMessage>& message)
{
    if (!message)
        return false;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.get()));
    if (headers != nullptr && g_mime_header_list_get_count(headers) > 0)
        return true;
    // A message of content header fields alone (a "Content-Type:" and its body, as test suites
    // and some tools write them): the parser gives those fields to the body part.
    GMimeObject* body = g_mime_message_get_mime_part(message.get());
    GMimeHeaderList* bodyHeaders = body != nullptr ? g_mime_object_get_header_list(body) : nullptr;
    return bodyHeaders != nullptr && g_mime_header_list_get_count(bodyHeaders) > 0;
}

std::shared_ptr<IAssetQueryResult> SkipFileWithoutMessage(const LoggerPtr& logger, const std::u16string& path)
{
    if (logger)
        logger->Log(u"[Skipped] The file holds no message that can be read: " +
                        DraveneStringUtilities::UTF8ToWide(DVPlatform::ToHostPath(path)),
                    true, true);
    return std::make_shared<SkippedAssetQueryResult>(1, std::string(), 0);
}

}  // namespace DraveneMIMEEngineCommon
