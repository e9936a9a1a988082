// Process-wide settings of every transfer.
#pragma once

#include <string>

namespace DVTransfer {

// A PEM file of further certificate authorities to trust besides the system's own (which stay
// trusted through the system certificate folder). Empty: only the system's.
void SetExtraCABundle(std::string path);
std::string GetExtraCABundle();

}  // namespace DVTransfer
