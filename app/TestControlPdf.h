// Test build: "show pdf\t<.eml, .vcf or .ics file>\t<output .pdf>" converts the item with the
// registered default PDF converter on a worker, as the PDF export calls it, and shows the outcome on a page
// ("PDF Test": "Written: <output>" or "Failed: <output>").
#pragma once

#include <QString>

#include <memory>

class DVWorkflowViewModel;

namespace VMRAppCommon {

std::shared_ptr<DVWorkflowViewModel> MakeTestPdfWorkflow(const QString& arguments);

}  // namespace VMRAppCommon
