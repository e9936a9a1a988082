// The MIME library is set up once per process, before the first message is parsed.
#pragma once

namespace DraveneMIMEEngineCommon {

// Initialises GMime and relaxes its default parser options (loose address, encoded-word and
// parameter rules; addresses without a domain accepted), because real mail breaks the strict
// forms all the time. Every parse in the program, and the message CRC that recognises items
// already backed up, depends on these settings. Safe to call again and from any thread.
void InitMimeLibrary();

}  // namespace DraveneMIMEEngineCommon
