#include "ui/framework/MessageModels.h"

namespace {

template <class Handler>
Handler CopyOf(std::mutex& lock, const Handler& handler)
{
    std::lock_guard<std::mutex> hold(lock);
    return handler;
}

}  // namespace

SingleMessageViewModel::SingleMessageViewModel(const std::string& desc, const std::string& icon)
    : icon_(QmlText(icon)), desc_(QmlText(desc))
{
    MoveToGuiThread();
}

void SingleMessageViewModel::SetAction(const std::string& title, std::function<void()> callback)
{
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        action_ = std::move(callback);
    }
    OnModelThread([this, text = QmlText(title)] {
        actionTitle_ = text;
        Q_EMIT actionChanged();
    });
}

void SingleMessageViewModel::SetAuxAction(const std::string& title, std::function<void()> callback)
{
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        auxAction_ = std::move(callback);
    }
    OnModelThread([this, text = QmlText(title)] {
        auxButtonTitle_ = text;
        Q_EMIT actionChanged();
    });
}

void SingleMessageViewModel::SetActionDelay(int seconds)
{
    OnModelThread([this, seconds] {
        actionDelay_ = seconds;
        Q_EMIT actionChanged();
    });
}

// The actions run from copies: an action that pops its own message may destroy this model, and
// with it the function that is running.
void SingleMessageViewModel::handleActionClicked()
{
    if (auto action = CopyOf(actionLock_, action_))
        action();
}

void SingleMessageViewModel::handleAuxClicked()
{
    if (auto action = CopyOf(actionLock_, auxAction_))
        action();
}

SingleEntryViewModel::SingleEntryViewModel(const std::string& label, const std::string& desc,
                                           const std::string& validator)
    : label_(QmlText(label)), desc_(QmlText(desc)), validator_(QmlText(validator))
{
    MoveToGuiThread();
}

void SingleEntryViewModel::SetAction(const std::string& title, EntryCallback callback)
{
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        action_ = std::move(callback);
    }
    OnModelThread([this, text = QmlText(title)] {
        actionTitle_ = text;
        Q_EMIT actionChanged();
    });
}

void SingleEntryViewModel::SetAuxAction(const std::string& title, EntryCallback callback)
{
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        auxAction_ = std::move(callback);
    }
    OnModelThread([this, text = QmlText(title)] {
        auxButtonTitle_ = text;
        Q_EMIT actionChanged();
    });
}

void SingleEntryViewModel::SetInput(const std::string& text)
{
    OnModelThread([this, value = QmlText(text)] {
        input_ = value;
        Q_EMIT inputChanged();
    });
}

void SingleEntryViewModel::SetErrorMessage(const std::string& text)
{
    OnModelThread([this, value = QmlText(text)] {
        errorMessage_ = value;
        Q_EMIT errorChanged();
    });
}

void SingleEntryViewModel::handleActionClicked()
{
    if (auto action = CopyOf(actionLock_, action_))
        action(Utf8Text(input_));
}

void SingleEntryViewModel::handleAuxClicked()
{
    if (auto action = CopyOf(actionLock_, auxAction_))
        action(Utf8Text(input_));
}
