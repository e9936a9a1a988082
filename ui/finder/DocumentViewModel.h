// A simple document window's model: one text, shown as rich text or as plain lines (a line list),
// with up to two buttons under it. The line table keeps only offsets into one shared copy of the
// text, so a large document is never copied line by line.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"

struct DocumentLine {
    uint64_t offset = 0;
    uint64_t length = 0;
};

class TextLineViewModel;

class DocumentViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString actionTitle READ GetActionTitle WRITE setActionTitle NOTIFY actionChanged)
    Q_PROPERTY(QString auxButtonTitle READ GetAuxButtonTitle WRITE setAuxButtonTitle NOTIFY actionChanged)
    Q_PROPERTY(QString docText READ GetDocText CONSTANT)
    Q_PROPERTY(bool rich READ IsRich CONSTANT)
    Q_PROPERTY(QObject* docLines READ GetDocLines CONSTANT)
public:
    DocumentViewModel(std::string text, bool rich);

    void SetAction(const std::string& title, std::function<void()> handler);
    void SetAuxAction(const std::string& title, std::function<void()> handler);

    QString GetActionTitle() const;
    QString GetAuxButtonTitle() const;
    void setActionTitle(const QString& title);
    void setAuxButtonTitle(const QString& title);
    QString GetDocText() const { return docText_; }
    bool IsRich() const { return rich_; }
    // The plain lines as a line list (also made for a rich text; its view does not show it).
    QObject* GetDocLines() const;

    // The plain-line view's two questions: how many lines, and the text of lines [first, end)
    // with the line breaks between them as the document has them.
    size_t GetLineCount() const { return lines_->size(); }
    QString GetLinesText(size_t first, size_t end) const;

Q_SIGNALS:
    void actionChanged();

public Q_SLOTS:
    void handleActionClicked();
    void handleAuxClicked();

private:
    // SetAction may come from any thread while the view reads the titles.
    mutable std::mutex actionLock_;
    QString docText_;
    bool rich_ = false;
    QString actionTitle_;
    QString auxButtonTitle_;
    std::function<void()> auxHandler_;
    std::function<void()> actionHandler_;
    std::shared_ptr<const std::vector<DocumentLine>> lines_;
    std::shared_ptr<const std::string> text_;
    TextLineViewModel* docLines_ = nullptr;
};

// Splits a text into lines: CR LF, a lone CR and a lone LF each end one line; the last segment is
// always a line, also when empty.
std::vector<DocumentLine> SplitDocumentLines(const std::string& text);
