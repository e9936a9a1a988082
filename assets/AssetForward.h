// Types that the asset interfaces only pass through: they belong to the progress, logging, PST
// and MAPI layers, and an asset header must not pull those layers in.
#pragma once

namespace DraveneCommon {
class ICancelable;
class ILogger;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {
class DVDataWritable;
}  // namespace DraveneMIMEEngineCommon

// The PST messaging layer: the message being written and the file that holds it.
namespace pstsdk {
class message;
class pst;
}  // namespace pstsdk

// Extended MAPI interfaces (COM interfaces, declared as structs by their headers).
struct IMessage;
struct IMAPISession;

namespace DraveneCommon {
class IProgressPresenter;
}  // namespace DraveneCommon
