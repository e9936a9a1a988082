/*
 * Converts one mail, contact or calendar file to PDF on a worker while a page names the output.
 * The default converter does the writing, and its result becomes both a log line and the
 * workflow's end status. The workflow is returned without waiting for the conversion.
 */
#include "app/TestControlPdf.h"

#ifdef VELMOOR_TEST_CONTROL

#include <QDir>
#include <QFileInfo>

#include "assets/cards/ICSCalendarEventAsset.h"
#include "assets/cards/VCFContactAsset.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/files/PDFFormatConversionCenter.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/HostPath.h"
#include "tasks/export/PDFAssetStore.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace VMRAppCommon {

std::shared_ptr<DVWorkflowViewModel> MakeTestPdfWorkflow(const QString& arguments)
{
    // An argument without a tab leaves the output empty; the worker then skips the conversion and
    // the workflow ends as Failed.
    const QString mail = arguments.section('\t', 0, 0);
    const QString output = arguments.section('\t', 1, 1);
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    workflow->SetTitle("PDF Test");
    workflow->PushView("qrc:/SingleMessageView.qml",
                       MakeViewModel<SingleMessageViewModel>("Converting: " + output.toStdString(), ""));
    // Held weakly, so the worker does not keep the workflow alive. If it is gone by the end, the
    // conversion has still run and been logged, and only EndWorkflow is skipped.
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow;
    DraveneCommon::RunDetached([weakWorkflow, mail, output] {
        // Stays false when there is no converter or a path is empty, so these cases are reported
        // just like a conversion that failed.
        bool written = false;
        auto converter = DraveneMIMEEngineCommon::PDFFormatConversionCenter::Instance()->GetDefaultConverter();
        if (converter && !mail.isEmpty() && !output.isEmpty()) {
            // Paths in the system's own form, as the export hands them over.
            const std::u16string source = DVPlatform::FromHostPath(mail.toStdString());
            // The extension alone decides, in either case: "A.VCF" becomes a contact and "b.ics" a
            // calendar event, while any other name, even one without an extension, is read as
            // mail.
            std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset;
            if (mail.endsWith(QStringLiteral(".vcf"), Qt::CaseInsensitive))
                asset = std::make_shared<DraveneMIMEEngineCommon::VCFContactAsset>(source);
            else if (mail.endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive))
                asset = std::make_shared<DraveneMIMEEngineCommon::ICSCalendarEventAsset>(source);
            else
                asset = std::make_shared<DraveneMIMEEngineCommon::EMLEmailAsset>(source);
            // The export's own folder kind heads the page, as in a real export.
            auto folder = std::make_shared<DraveneMIMEEngineCommon::PDFAssetFolder>(
                DVPlatform::FromHostPath(QFileInfo(output).absolutePath().toStdString()),
                std::weak_ptr<DraveneMIMEEngineCommon::IAssetStore>(), std::weak_ptr<DraveneMIMEEngineCommon::AssetFolderBase>(),
                false);
            // The converter gets the output path as UTF-8 text in the system's form, hence the
            // detour through UTF-16. The log line below prints the host path as it was requested.
            const std::string systemOutput =
                DraveneStringUtilities::WideToUTF8(DVPlatform::FromHostPath(output.toStdString()));
            written = converter->ConvertAssetToPDF(asset, systemOutput, folder, nullptr, nullptr);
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
