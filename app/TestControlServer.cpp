/*
 * Builds the server account step as a workflow whose completion function prints the configuration
 * it receives instead of storing it. The secret is compared with a file's content and just the
 * verdict is printed. The caller gets the view model alone, so a callback on that model keeps the
 * workflow object alive until the workflow ends.
 */
#include "app/TestControlServer.h"

#ifdef VELMOOR_TEST_CONTROL

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "assets/ServerConfiguration.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"

namespace VMRAppCommon {

std::shared_ptr<DVWorkflowViewModel> MakeTestServerWorkflow(const QString& arguments)
{
    const std::string expectedFile = arguments.section('\t', 0, 0).toStdString();
    auto completion = [expectedFile](std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> configuration,
                                     const std::string& account, const std::string& secret,
                                     std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>, std::u16string&) {
        // Read as raw bytes, nothing trimmed: a trailing newline in the file gives "different",
        // and so does a missing or empty file.
        std::ifstream in(expectedFile, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("SERVER host=%s port=%d ssl=%d auth=%d type=%d account=%s secret=%s\n",
                    configuration->ServerHostName.c_str(), configuration->Port, configuration->SSLTSLType,
                    configuration->AuthenticationType, configuration->ServerType, account.c_str(),
                    !expected.empty() && expected == secret ? "same" : "different");
        // A piped stdout is buffered, so without this a waiting reader would get the line late.
        std::fflush(stdout);
        return static_cast<DraveneCommon::OperationResultCode>(0);
    };
    auto workflow = ServerSourceSelectionWorkflow::Create(completion, {}, {});
    auto model = workflow->GetWorkflowViewModel();
    // The main window holds the page stack only: the workflow lives until its pages end.
    auto holder = std::make_shared<std::shared_ptr<ServerSourceSelectionWorkflow>>(workflow);
    // Released after the end's signal has been delivered, never while its own view model emits it.
    model->OnWorkflowEnded([holder](DVWorkflowViewModel::WorkflowResultStatus) {
        // Resetting the shared slot frees the workflow even while the model's callback still holds
        // its copy of holder.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [holder] { holder->reset(); }, Qt::QueuedConnection);
    });
    return model;
}

}  // namespace VMRAppCommon

#endif
