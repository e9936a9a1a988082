// Asked from time to time by long operations whether they should stop.
#pragma once

namespace DraveneCommon {

class ICancelable {
public:
    virtual ~ICancelable() = default;
    virtual bool IsCancelled() = 0;
    virtual void Cancel() = 0;
};

}  // namespace DraveneCommon
