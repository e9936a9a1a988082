#include "tasks/AppTaskBase.h"

#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/text/StringConversions.h"
#include "streams/DataStream.h"
#include "streams/LockedData.h"
#include "streams/log/DraveneLogger.h"
#include "tasks/AppTaskUpdatedNotification.h"

namespace VMRAppCommon {

namespace {

constexpr int64_t kTaskLogCap = 10485760;

std::atomic<int32_t> appTaskSenderSlot {0};
[[maybe_unused]] const int32_t appTaskSenderAssigned =
    DraveneMIMEEngineCommon::AllocateSenderTypeId(appTaskSenderSlot);

}  // namespace

std::vector<std::string> AppTaskBase::UserPrompt::GetOptions()
{
    std::vector<std::string> options;
    auto bytes = GetDataProperty(3);
    if (!bytes)
        return options;
    DVPropertyDataArray array(bytes);
    for (const auto& item : array.GetItems())
        options.emplace_back(item ? std::string(item->begin(), item->end()) : std::string());
    return options;
}

std::shared_ptr<DVPropertyData::Bytes> AppTaskBase::UserPrompt::GetData()
{
    auto bytes = GetDataProperty(4);
    return bytes ? bytes : std::make_shared<Bytes>();
}

AppTaskBase::AppTaskBase(std::string classId, std::string taskId, std::wstring title,
                         std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                         std::u16string dataFolder)
    : classId_(std::move(classId)), taskId_(std::move(taskId)), title_(std::move(title)), flags_(flags),
      dataFolder_(std::move(dataFolder)), schedule_(std::move(schedule))
{
}

AppTaskBase::~AppTaskBase() = default;

int32_t AppTaskBase::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(appTaskSenderSlot);
}

OperationResultCode AppTaskBase::Open()
{
    std::lock_guard<std::recursive_mutex> run(runLock_);
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    taskLog_ = std::make_shared<DraveneMIMEEngineCommon::DraveneLogger>(dataFolder_ + u"\\task.log", true,
                                                                        kTaskLogCap);
    SetRunState(AppTaskIdle);
    return DraveneCommon::OperationSuccess;
}

void AppTaskBase::Close()
{
    if (runState_.load() == AppTaskClosed)
        return;
    bool pause = true;
    CallControlHook(&pause);
    SetRunState(AppTaskClosed);
    std::lock_guard<std::recursive_mutex> run(runLock_);
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    taskLog_.reset();
}

void AppTaskBase::Pause(bool wait)
{
    if (!HasControlHook())
        return;
    bool pause = true;
    CallControlHook(&pause);
    if (wait)
        std::lock_guard<std::recursive_mutex> run(runLock_);
}

void AppTaskBase::Stop(bool wait)
{
    if (!HasControlHook())
        return;
    CallControlHook(nullptr);
    if (wait)
        std::lock_guard<std::recursive_mutex> run(runLock_);
}

uint64_t AppTaskBase::GetFlags() const
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    return flags_;
}

void AppTaskBase::SetFlag(uint64_t bits, bool on)
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
    PostUpdated();
}

void AppTaskBase::SetResult(OperationResultCode code)
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    const uint64_t field = (static_cast<uint64_t>(static_cast<uint32_t>(code)) + 1) & 0xF;
    flags_ = (flags_ & ~static_cast<uint64_t>(AppTaskResultMask)) | (field << 4);
    PostUpdated();
}

int AppTaskBase::GetState() const
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    const uint64_t field = (flags_ & AppTaskResultMask) >> 4;
    return field == 0 ? 4 : static_cast<int>(field - 1);
}

void AppTaskBase::NotifyTaskChanged(bool changed)
{
    if (changed)
        PostUpdated();
}

void AppTaskBase::SetRunState(int state)
{
    runState_.store(state);
    if (state != AppTaskRunning)
        CloseLogFile(GetTaskLog());
}

bool AppTaskBase::CompareAndSetRunState(int expected, int desired)
{
    if (!runState_.compare_exchange_strong(expected, desired))
        return false;
    if (desired != AppTaskRunning)
        CloseLogFile(GetTaskLog());
    return true;
}

std::shared_ptr<DraveneCommon::ILogger> AppTaskBase::GetTaskLog() const
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    return taskLog_;
}

void AppTaskBase::LogLine(const std::u16string& text)
{
    if (auto log = GetTaskLog())
        log->Log(text, false, true);
}

void AppTaskBase::LogLine(const std::string& utf8Text)
{
    LogLine(DraveneStringUtilities::UTF8ToWide(utf8Text));
}

void AppTaskBase::PostUpdated()
{
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<AppTaskUpdatedNotification>(shared_from_this()));
}

void AppTaskBase::ReportProgress(const Progress& progress, float percent)
{
    progress_.store(percent);
    if (progress)
        progress(percent);
}

void AppTaskBase::SetControlHook(ControlHook hook)
{
    std::lock_guard<std::mutex> hold(hookLock_);
    controlHook_ = std::move(hook);
}

bool AppTaskBase::HasControlHook() const
{
    std::lock_guard<std::mutex> hold(hookLock_);
    return static_cast<bool>(controlHook_);
}

void AppTaskBase::CallControlHook(void* argument)
{
    // Called under the lock: the hook refers to the run's own stack, and the run removes it (under
    // this lock) before that goes, so a call that has begun ends before the run's objects do.
    std::lock_guard<std::mutex> hold(hookLock_);
    if (controlHook_)
        controlHook_(argument);
}

void AppTaskBase::CloseLogFile(const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    if (!log)
        return;
    auto resetable = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVResetable>(log->GetDataStream());
    if (!resetable)
        return;
    DraveneMIMEEngineCommon::DVDataLock<DraveneMIMEEngineCommon::DVResetable> lock(resetable);
    resetable->Reset_UnLocked();
}

}  // namespace VMRAppCommon
