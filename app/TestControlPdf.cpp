#include "app/TestControlPdf.h"

#ifdef VELMOOR_TEST_CONTROL

#include <QDir>
#include <QFileInfo>

#include "assets/mime/EMLEmailAsset.h"
#include "core/files/PDFFormatConversionCenter.h"
#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "tasks/export/PDFAssetStore.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/PlaceholderViews.h"

namespace VMRAppCommon {

std::shared_ptr<DVWorkflowViewModel> MakeTestPdfWorkflow(const QString& arguments)
{
    const QString mail = arguments.section('\t', 0, 0);
    const QString output = arguments.section('\t', 1, 1);
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    workflow->SetTitle("PDF Test");
    workflow->PushView(PlaceholderViewModel::kView,
                       MakeViewModel<PlaceholderViewModel>("PDF Test", "Converting: " + output.toStdString()));
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow;
    DraveneCommon::RunDetached([weakWorkflow, mail, output] {
        bool written = false;
        auto converter = DraveneMIMEEngineCommon::PDFFormatConversionCenter::Instance()->GetDefaultConverter();
        if (converter && !mail.isEmpty() && !output.isEmpty()) {
            auto asset = std::make_shared<DraveneMIMEEngineCommon::EMLEmailAsset>(mail.toStdU16String());
            // The export's own folder kind heads the page, as in a real export.
            auto folder = std::make_shared<DraveneMIMEEngineCommon::PDFAssetFolder>(
                QFileInfo(output).absolutePath().toStdU16String(), std::weak_ptr<DraveneMIMEEngineCommon::IAssetStore>(),
                std::weak_ptr<DraveneMIMEEngineCommon::AssetFolderBase>(), false);
            written = converter->ConvertAssetToPDF(asset, output.toStdString(), folder, nullptr, nullptr);
        }
        // The outcome goes to the log and the page closes, so that conversions can follow each other.
        DV_LOG(DraveneCommon::LogAlways, "%s Test PDF conversion - %s: %s\n", written ? "Written" : "Failed",
               output.toUtf8().constData());
        if (auto window = weakWorkflow.lock())
            window->EndWorkflow(written ? DVWorkflowViewModel::WorkflowResultStatus::Completed
                                        : DVWorkflowViewModel::WorkflowResultStatus::Failed);
    });
    return workflow;
}

}  // namespace VMRAppCommon

#endif
