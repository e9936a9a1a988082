// The provider of exports into PST files: the size-limited file provider over PST stores, whose
// folders copy the items in (split parts, one file per source store when asked).
#pragma once

#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetStore.h"
#include "tasks/export/OutputStoreProviderTemplateFileDBBased.h"

namespace DraveneMIMEEngineCommon {

using OutputPSTStoreProvider = OutputStoreProviderTemplateFileDBBased<PSTAssetStore, PSTAssetFolder>;

}  // namespace DraveneMIMEEngineCommon
