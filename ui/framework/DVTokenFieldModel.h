// The tokens of one token field: typed criteria turned into label/value bubbles by the owner's
// parser, read back by the owner as pairs.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ItemObjectList;
class LabelValueItem;

class DVTokenFieldModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString placeholderText READ GetPlaceholderText WRITE setPlaceholderText NOTIFY placeholderTextChanged)
    Q_PROPERTY(QObject* tokenList READ GetTokenListObject CONSTANT)
public:
    using TokenParser = std::function<std::pair<std::string, std::string>(const std::string&)>;
    // Cuts one trimmed piece into the criteria it holds (several typed on one line).
    using PieceSplitter = std::function<std::vector<std::string>(const std::string&)>;

    explicit DVTokenFieldModel(QObject* parent = nullptr);

    void SetTokenParser(TokenParser parser);
    // Without one, every piece between tabs and line feeds is one token.
    void SetPieceSplitter(PieceSplitter splitter);
    // One (label, value) pair per token in list order; any thread.
    std::vector<std::pair<std::string, std::string>> GetTokens();
    // Splits at tabs and line feeds and then with the piece splitter, trims each part and parses
    // the non-empty ones.
    std::vector<LabelValueItem*> ParseTokens(const QString& text);

    ItemObjectList* GetTokenList() const { return tokenList_; }
    QObject* GetTokenListObject() const;
    QString GetPlaceholderText() const { return placeholderText_; }
    void setPlaceholderText(const QString& text);

Q_SIGNALS:
    void placeholderTextChanged();

public Q_SLOTS:
    void addToken(const QString& text);
    void addTokenAtIndex(int index, const QString& text);
    void removeToken(int index);
    void updateToken(int index, const QString& text);
    void clearTokens();

private:
    std::vector<QObject*> CurrentTokens() const;
    void ReplaceAll(const std::vector<QObject*>& order);
    void Discard(QObject* token);

    std::recursive_mutex lock_;
    ItemObjectList* tokenList_;
    QString placeholderText_;
    TokenParser parser_;
    PieceSplitter splitter_;
};
