#include "ui/finder/DocumentViewModel.h"

#include <algorithm>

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
    MoveToGuiThread();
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
    actionTitle_ = QmlText(title);
    actionHandler_ = std::move(handler);
    OnModelThread([this] { Q_EMIT actionChanged(); });
}

void DocumentViewModel::SetAuxAction(const std::string& title, std::function<void()> handler)
{
    auxButtonTitle_ = QmlText(title);
    auxHandler_ = std::move(handler);
    OnModelThread([this] { Q_EMIT actionChanged(); });
}

void DocumentViewModel::setActionTitle(const QString& title)
{
    if (title == actionTitle_)
        return;
    actionTitle_ = title;
    Q_EMIT actionChanged();
}

void DocumentViewModel::setAuxButtonTitle(const QString& title)
{
    if (title == auxButtonTitle_)
        return;
    auxButtonTitle_ = title;
    Q_EMIT actionChanged();
}

void DocumentViewModel::handleActionClicked()
{
    if (actionHandler_)
        actionHandler_();
}

void DocumentViewModel::handleAuxClicked()
{
    if (auxHandler_)
        auxHandler_();
}
