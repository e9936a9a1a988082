// What the profile list's commands leave on the main window's workflow stack, read the way the
// views read it: the windows pushed, each one's top page and the texts of a page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SettledModel.h"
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

// The windows a test has seen, so that its end can wait for those it saw close: the worker that
// ended one, or a call that worker queued after the window had left the stack, may still hold it
// after the test has moved on, and with it pages that the GUI thread's anchor also holds and frees
// when the test ends. Such a window let go in the next test freed its pages a second time.
class SeenWindows {
public:
    std::vector<std::shared_ptr<DVWorkflowViewModel>> Record(std::vector<std::shared_ptr<DVWorkflowViewModel>> windows)
    {
        for (const auto& window : windows) {
            QObject* object = window.get();
            const auto same = [object](const QPointer<QObject>& s) { return s.data() == object; };
            if (std::none_of(seen_.begin(), seen_.end(), same))
                seen_.emplace_back(object);
        }
        return windows;
    }
    // True once every window seen that is no longer on the stack has been destroyed.
    bool ClosedOnesGone(const std::shared_ptr<DVWorkflowViewModel>& main) const
    {
        const auto open = WindowsOn(main);
        return std::all_of(seen_.begin(), seen_.end(), [&](const QPointer<QObject>& s) {
            return s.isNull() || std::any_of(open.begin(), open.end(), [&](const auto& w) {
                       return static_cast<QObject*>(w.get()) == s.data();
                   });
        });
    }

private:
    std::vector<QPointer<QObject>> seen_;
};

inline std::string TopViewOf(const std::shared_ptr<DVWorkflowViewModel>& window)
{
    auto stack = window->GetStack();
    return stack.empty() ? std::string() : stack.back().view;
}

template <class Model>
std::shared_ptr<Model> TopOf(const std::shared_ptr<DVWorkflowViewModel>& window)
{
    auto model = std::dynamic_pointer_cast<Model>(window->GetActiveView());
    VelmoorTest::Settled(model.get());
    return model;
}

inline std::string TextOf(QObject* model, const char* name)
{
    return model ? model->property(name).toString().toStdString() : std::string();
}

}  // namespace DashboardTest
