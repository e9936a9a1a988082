#include "ui/finder/DocumentViewModel.h"

#include "ui/dashboard/TextLineViewModel.h"

#include <algorithm>
#include <utility>

std::vector<DocumentLine> SplitDocumentLines(const std::string& text)
{
    std::vector<DocumentLine> lines;
    size_t offset = 0;
    for (;;) {
        const size_t stop = text.find_first_of("\r\n", offset);
        if (stop == std::string::npos) {
            lines.push_back({offset, text.size() - offset});
            return lines;
        }
        lines.push_back({offset, stop - offset});
        size_t next = stop;
        if (text[next] == '\r')
            ++next;
        if (next < text.size() && text[next] == '\n')
            ++next;
        offset = next;
    }
}

DocumentViewModel::DocumentViewModel(std::string text, bool rich)
    : docText_(QmlText(text)), rich_(rich)
{
    lines_ = std::make_shared<const std::vector<DocumentLine>>(SplitDocumentLines(text));
    text_ = std::make_shared<const std::string>(std::move(text));
    docLines_ = new TextLineViewModel(
        this, [lines = lines_] { return static_cast<int64_t>(lines->size()); },
        [this](int64_t first, int64_t end) {
            return first < 0 || end < 0 ? QString() : GetLinesText(static_cast<size_t>(first), static_cast<size_t>(end));
        });
    MoveToGuiThread();
}

QObject* DocumentViewModel::GetDocLines() const
{
    return docLines_;
}

QString DocumentViewModel::GetActionTitle() const
{
    std::lock_guard<std::mutex> hold(actionLock_);
    return actionTitle_;
}

QString DocumentViewModel::GetAuxButtonTitle() const
{
    std::lock_guard<std::mutex> hold(actionLock_);
    return auxButtonTitle_;
}

QString DocumentViewModel::GetLinesText(size_t first, size_t end) const
{
    const std::vector<DocumentLine>& lines = *lines_;
    if (first >= end || first >= lines.size())
        return {};
    const DocumentLine& last = lines[std::min(end, lines.size()) - 1];
    const uint64_t begin = lines[first].offset;
    return QmlText(text_->substr(begin, last.offset + last.length - begin));
}

void DocumentViewModel::SetAction(const std::string& title, std::function<void()> handler)
{
    std::function<void()> replaced;
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        actionTitle_ = QmlText(title);
        replaced = std::exchange(actionHandler_, std::move(handler));
    }
    OnModelThread([this] { Q_EMIT actionChanged(); });
}

void DocumentViewModel::SetAuxAction(const std::string& title, std::function<void()> handler)
{
    std::function<void()> replaced;
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        auxButtonTitle_ = QmlText(title);
        replaced = std::exchange(auxHandler_, std::move(handler));
    }
    OnModelThread([this] { Q_EMIT actionChanged(); });
}

void DocumentViewModel::setActionTitle(const QString& title)
{
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        if (title == actionTitle_)
            return;
        actionTitle_ = title;
    }
    Q_EMIT actionChanged();
}

void DocumentViewModel::setAuxButtonTitle(const QString& title)
{
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        if (title == auxButtonTitle_)
            return;
        auxButtonTitle_ = title;
    }
    Q_EMIT actionChanged();
}

void DocumentViewModel::handleActionClicked()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        handler = actionHandler_;
    }
    if (handler)
        handler();
}

void DocumentViewModel::handleAuxClicked()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        handler = auxHandler_;
    }
    if (handler)
        handler();
}
