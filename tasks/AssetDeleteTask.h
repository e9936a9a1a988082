// Deletes from a backup profile's source store the source copies of items that are safely in the
// backup, over the task's item list or the items of its folder list, narrowed by a filter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tasks/AssetTaskBase.h"

namespace VMRAppCommon {

class AssetDeleteTask : public AssetTaskBase {
public:
    using AssetTaskBase::AssetTaskBase;

    OperationResultCode PerformTask(Progress progress) override;
    // This task asks no questions.
    OperationResultCode AnswerUserPrompt(const std::string&, uint64_t) override { return DraveneCommon::OperationSuccess; }
};

}  // namespace VMRAppCommon
