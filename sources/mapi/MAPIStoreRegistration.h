// Makes the Outlook profile store known to the store factory (type 16).
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterMAPIStoreCreator();

}  // namespace DraveneMIMEEngineCommon
