// Named points inside long runs where the real program's tests make a run fail from within: the
// test build's control socket arms a point, and the next run that passes it throws there once.
// Nothing in the product arms a point, so there every check passes.
#pragma once

#include <functional>
#include <string>

namespace DraveneCommon {

void ArmTestFault(const std::string& point);
// Whether the point is armed still: false once a run has passed it (or it was never armed).
bool IsTestFaultArmed(const std::string& point);
// Throws std::runtime_error "test fault at <point>" when the point is armed, and disarms it.
void ThrowIfTestFaultArmed(const char* point);
// When the point is armed: disarms it and holds the caller until `released` answers true, so that
// a test meets a run that is still going (to cancel it, say) for as long as it needs. True when
// the caller was held.
bool HoldIfTestFaultArmed(const char* point, const std::function<bool()>& released);

}  // namespace DraveneCommon
