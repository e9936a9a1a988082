// The end-user agreement window of the first start: shown from the start-up thread, which waits
// until the window is hidden.
#pragma once

#include <string>

namespace VMRAppCommon {

// The agreement as the window shows it: rich text, line breaks as "<br>".
std::string LicenseAgreementRichText();

// Shows the window and waits for it to close; true when the user accepted. Never call it on the
// GUI thread. False at once without an application object.
bool AskLicenseAgreement();

}  // namespace VMRAppCommon
