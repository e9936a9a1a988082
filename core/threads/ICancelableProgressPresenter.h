// A presenter through which the user can also stop the work (dashboard, progress view).
#pragma once

#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"

namespace DraveneCommon {

class ICancelableProgressPresenter : public IProgressPresenter, public ICancelable {
};

}  // namespace DraveneCommon
