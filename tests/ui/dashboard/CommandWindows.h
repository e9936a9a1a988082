// What the profile list's commands leave on the main window's workflow stack, read the way the
// views read it: the windows pushed, each one's top page and the texts of a page.
#pragma once

#include <QObject>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include "ui/workflows/DVWorkflowViewModel.h"

namespace DashboardTest {

// The windows on the stack, bottom first.
inline std::vector<std::shared_ptr<DVWorkflowViewModel>> WindowsOn(const std::shared_ptr<DVWorkflowViewModel>& main)
{
    std::vector<std::shared_ptr<DVWorkflowViewModel>> out;
    for (const auto& entry : main->GetStack())
        if (auto window = std::dynamic_pointer_cast<DVWorkflowViewModel>(entry.model))
            out.push_back(window);
    return out;
}

inline std::string TopViewOf(const std::shared_ptr<DVWorkflowViewModel>& window)
{
    auto stack = window->GetStack();
    return stack.empty() ? std::string() : stack.back().view;
}

template <class Model>
std::shared_ptr<Model> TopOf(const std::shared_ptr<DVWorkflowViewModel>& window)
{
    return std::dynamic_pointer_cast<Model>(window->GetActiveView());
}

inline std::string TextOf(QObject* model, const char* name)
{
    return model ? model->property(name).toString().toStdString() : std::string();
}

}  // namespace DashboardTest
