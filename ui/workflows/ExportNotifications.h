// What the retrieve workflow announces about an export: its start, with the progress page that
// follows it, and its end. An export is named by its export number: the progress page's serial
// number in decimal, unique for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/notify/IDVNotification.h"

class ProgressViewModel;

namespace VMRAppCommon {

std::string ExportNumberOf(const ProgressViewModel* progress);
// The percentage an export's activity line shows for an amount done; without a total yet, 0 (an
// indeterminate bar).
double ExportProgressPercent(double done, double total);

class ExportStartedNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    ExportStartedNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> sender,
                              std::shared_ptr<ProgressViewModel> progress, std::u16string title)
        : IDVNotification(std::move(sender)), progress_(std::move(progress)), title_(std::move(title))
    {
    }
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    std::shared_ptr<ProgressViewModel> GetProgressViewModel() const { return progress_; }
    const std::u16string& GetTitle() const { return title_; }

private:
    std::shared_ptr<ProgressViewModel> progress_;
    std::u16string title_;
};

class ExportEndedNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    // result: 0 succeeded, 1 canceled, any other failed.
    ExportEndedNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> sender, int result,
                            std::u16string outputPath, std::string exportNumber)
        : IDVNotification(std::move(sender)), result_(result), outputPath_(std::move(outputPath)),
          exportNumber_(std::move(exportNumber))
    {
    }
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }

    int GetResult() const { return result_; }
    // The ended run's icon tells its verdict at a glance, as its text does.
    const char* GetVerdictIcon() const
    {
        if (result_ == 0)
            return "qrc:/Common/Resources/success_64.png";
        return result_ == 1 ? "qrc:/Common/Resources/warning_64.png" : "qrc:/Common/Resources/error_64.png";
    }
    const std::u16string& GetOutputPath() const { return outputPath_; }
    const std::string& GetExportNumber() const { return exportNumber_; }

private:
    int result_;
    std::u16string outputPath_;
    std::string exportNumber_;
};

}  // namespace VMRAppCommon
