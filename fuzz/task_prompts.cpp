// Feeds arbitrary bytes to the readers of a task's stored prompts and of the copy-error record a
// prompt carries: the blob lives in the task's work database, which outlives versions and may be
// damaged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/log/GlobalLog.h"
#include "tasks/AppTaskBase.h"
#include "tasks/CopyAssetErrorData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;  // corrupt records are logged
    auto blob = std::make_shared<std::vector<uint8_t>>(data, data + size);
    uint64_t total = 0;
    DVPropertyDataArray array(blob);
    for (auto& item : array.GetItems()) {
        VMRAppCommon::AppTaskBase::UserPrompt prompt(item ? item : std::make_shared<std::vector<uint8_t>>());
        total += prompt.GetPromptId().size() + prompt.GetMessage().size();
        for (const auto& option : prompt.GetOptions())
            total += option.size();
        AssetTaskLocal::CopyAssetErrorData error(prompt.GetData());
        total += error.GetTrackId().size() + error.GetErrorText().size();
    }
    // The record read straight from the input, as a prompt's data may be anything.
    AssetTaskLocal::CopyAssetErrorData direct(blob);
    total += direct.GetTrackId().size() + direct.GetErrorText().size();
    return total == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
