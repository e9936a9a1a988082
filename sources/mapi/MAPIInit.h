// Whether a usable Outlook is installed, and MAPI's start-up and shut-down around it. MAPI is
// initialised only where a 64-bit Outlook (the program's own bitness) is found; every other host
// is told why in the texts of CheckOutlookInstalled.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// Where Outlook registers its program, under the machine-wide registry root.
inline constexpr char16_t kOutlookAppPathsKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\OUTLOOK.exe";

// 0: a 64-bit Outlook is installed (message emptied); 1: no Outlook is found; 2: the installed
// Outlook is not a 64-bit program. `message` gets the text a caller shows or logs.
int CheckOutlookInstalled(std::u16string& message);

// Initialises MAPI when CheckOutlookInstalled answers 0; true when MAPIInitialize succeeded.
bool MAPISilentAutoInit();

// Uninitialises MAPI when CheckOutlookInstalled answers 0.
void MAPIUninitializeIfOutlookInstalled();

// Initialises MAPI for the life of the guard when asked to, logging when it cannot, and
// uninitialises what it initialised.
class MAPIInitGuard {
public:
    explicit MAPIInitGuard(bool initialize = true);
    ~MAPIInitGuard();
    MAPIInitGuard(const MAPIInitGuard&) = delete;
    MAPIInitGuard& operator=(const MAPIInitGuard&) = delete;

    bool IsInitialized() const { return initialized_; }

private:
    bool initialized_ = false;
};

}  // namespace DraveneMIMEEngineCommon
