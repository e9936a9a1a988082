// A walk of an IMAP folder's iterator as a run makes it, told as "UID=subject/status " for every
// row ("none" for a row without a message), with the reasons the source noted for the rows it
// could not give.
#pragma once

#include <string>
#include <vector>

#include "assets/AssetIterator.h"
#include "assets/ItemReport.h"
#include "assets/Asset.h"
#include "core/text/StringConversions.h"

namespace VelmoorTest {

inline std::string WalkRows(DraveneMIMEEngineCommon::IAssetIterator& iterator,
                            std::vector<std::string>* reasons = nullptr)
{
    using namespace DraveneMIMEEngineCommon;
    std::string seen;
    for (; iterator.IsValid(); iterator.Increment()) {
        TakeItemReadFailure();
        auto result = iterator.Dereference();
        if (const std::string why = TakeItemReadFailure(); reasons && !why.empty())
            reasons->push_back(why);
        auto email = std::dynamic_pointer_cast<IEmailAsset>(result->GetAsset());
        seen += result->GetAssetId().substr(result->GetAssetId().rfind('.') + 1) + "=" +
                (email ? DraveneStringUtilities::WideToUTF8(email->GetSubject()) : "none") + "/" +
                std::to_string(result->GetStatusCode()) + " ";
    }
    return seen;
}

}  // namespace VelmoorTest
