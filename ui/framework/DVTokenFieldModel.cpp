#include "ui/framework/DVTokenFieldModel.h"

#include <QSignalBlocker>
#include <QThread>

#include <algorithm>

#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/ListItems.h"

DVTokenFieldModel::DVTokenFieldModel(QObject* parent)
    : QObject(parent), tokenList_(new ItemObjectList(this, nullptr))
{
}

QObject* DVTokenFieldModel::GetTokenListObject() const
{
    return tokenList_;
}

void DVTokenFieldModel::setPlaceholderText(const QString& text)
{
    if (placeholderText_ == text)
        return;
    placeholderText_ = text;
    Q_EMIT placeholderTextChanged();
}

void DVTokenFieldModel::SetTokenParser(TokenParser parser)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    parser_ = std::move(parser);
}

void DVTokenFieldModel::SetPieceSplitter(PieceSplitter splitter)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    splitter_ = std::move(splitter);
}

std::vector<std::pair<std::string, std::string>> DVTokenFieldModel::GetTokens()
{
    std::vector<std::pair<std::string, std::string>> tokens;
    auto read = [this, &tokens] {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (QObject* item : CurrentTokens()) {
            if (auto* token = qobject_cast<LabelValueItem*>(item))
                tokens.emplace_back(Utf8Text(token->GetLabel()), Utf8Text(token->GetValue()));
        }
    };
    // Another thread reads on the list's thread and takes the lock there: holding the lock while
    // it waits for that thread would stall a token operation that thread has begun.
    if (thread() == QThread::currentThread())
        read();
    else
        QMetaObject::invokeMethod(this, read, Qt::BlockingQueuedConnection);
    return tokens;
}

std::vector<LabelValueItem*> DVTokenFieldModel::ParseTokens(const QString& text)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    QString joined = text;
    joined.replace(QLatin1Char('\n'), QLatin1Char('\t'));
    std::vector<LabelValueItem*> tokens;
    for (const QString& part : joined.split(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
        const QString piece = part.trimmed();
        if (piece.isEmpty() || !parser_)
            continue;
        const std::vector<std::string> criteria =
            splitter_ ? splitter_(Utf8Text(piece)) : std::vector<std::string> {Utf8Text(piece)};
        for (const std::string& text : criteria) {
            const QString criterion = QString::fromStdString(text).trimmed();
            if (criterion.isEmpty())
                continue;
            auto [label, value] = parser_(Utf8Text(criterion));
            tokens.push_back(new LabelValueItem(this, label, value));
        }
    }
    return tokens;
}

std::vector<QObject*> DVTokenFieldModel::CurrentTokens() const
{
    std::vector<QObject*> tokens;
    for (qint64 row = 0; row < tokenList_->GetCount(); ++row)
        tokens.push_back(tokenList_->getObjectAtIndex(row));
    return tokens;
}

void DVTokenFieldModel::ReplaceAll(const std::vector<QObject*>& order)
{
    tokenList_->Clear();
    tokenList_->AddObjects(order);
}

void DVTokenFieldModel::Discard(QObject* token)
{
    // A token that left the list would otherwise stay a child of the model until it dies.
    if (token != nullptr)
        token->deleteLater();
}

void DVTokenFieldModel::addToken(const QString& text)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (LabelValueItem* token : ParseTokens(text))
        tokenList_->AddObject(static_cast<QObject*>(token));
}

void DVTokenFieldModel::addTokenAtIndex(int index, const QString& text)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto added = ParseTokens(text);
    auto current = CurrentTokens();
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), current.size());
    std::vector<QObject*> order(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(at));
    order.insert(order.end(), added.begin(), added.end());
    order.insert(order.end(), current.begin() + static_cast<std::ptrdiff_t>(at), current.end());
    ReplaceAll(order);
}

void DVTokenFieldModel::removeToken(int index)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (index < 0 || index >= tokenList_->GetCount())
        return;
    QObject* token = tokenList_->getObjectAtIndex(index);
    tokenList_->RemoveObjects([token](const std::shared_ptr<QObject>& item) { return item.get() == token; });
    Discard(token);
}

void DVTokenFieldModel::updateToken(int index, const QString& text)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (index < 0 || index >= tokenList_->GetCount())
        return;
    auto added = ParseTokens(text);
    auto* token = qobject_cast<LabelValueItem*>(tokenList_->getObjectAtIndex(index));
    if (added.size() == 1 && token != nullptr) {
        const QString label = added.front()->GetLabel();
        const QString value = added.front()->GetValue();
        Discard(added.front());
        QMetaObject::invokeMethod(
            token,
            [token, label, value] {
                // Both texts first, then one signal, whatever changed.
                const QSignalBlocker quiet(token);
                token->setLabel(label);
                token->setValue(value);
            },
            Qt::AutoConnection);
        QMetaObject::invokeMethod(token, [token] { Q_EMIT token->tokenChanged(); }, Qt::AutoConnection);
        return;
    }
    auto current = CurrentTokens();
    std::vector<QObject*> order(current.begin(), current.begin() + index);
    order.insert(order.end(), added.begin(), added.end());
    order.insert(order.end(), current.begin() + index + 1, current.end());
    ReplaceAll(order);
    Discard(current[static_cast<size_t>(index)]);
}

void DVTokenFieldModel::clearTokens()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto current = CurrentTokens();
    tokenList_->Clear();
    for (QObject* token : current)
        Discard(token);
}
