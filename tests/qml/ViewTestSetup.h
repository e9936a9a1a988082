// What the view tests get from C++: the real view models, made by a factory object that owns
// them like a workflow would, and a stand-in for the application object's preference and
// clipboard calls.
#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>
#include <vector>

class ViewModelFactory : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QObject* messageModel(const QString& desc, const QString& actionTitle, const QString& auxTitle,
                                      int delay);
    Q_INVOKABLE QObject* entryModel(const QString& label, const QString& validator, const QString& actionTitle);
    Q_INVOKABLE QObject* passwordModel(bool showRemember, bool confirm, int delay);
    Q_INVOKABLE QObject* selectionModel(int mode, bool showDescriptions);
    Q_INVOKABLE QObject* tokenModel();
    Q_INVOKABLE QObject* popupModel(const QString& baseView);
    Q_INVOKABLE void showPopup(QObject* popupModel, const QString& view);
    Q_INVOKABLE QObject* fileDialogModel(const QString& baseView, const QString& filename);
    Q_INVOKABLE void openFileDialog(QObject* fileDialogModel);
    Q_INVOKABLE QObject* windowModel(const QString& windowId);
    Q_INVOKABLE void setActiveView(QObject* windowModel, const QString& view, const QString& message);
    // A node for a fresh folder holding the sub-folders b, A and c.
    Q_INVOKABLE QObject* folderTree();
    Q_INVOKABLE QObject* destinationModel(QObject* root, const QString& initialPath);

    // A name that was never recorded reads as 0 here and as an empty string in text(), so tests
    // can ask before anything has happened.
    Q_INVOKABLE int counter(const QString& name) const { return counters_.value(name); }
    Q_INVOKABLE QString text(const QString& name) const { return texts_.value(name); }
    Q_INVOKABLE void reset();

private:
    // Holds the models behind the plain pointers given to QML, and only grows: reset() leaves it
    // alone.
    std::vector<std::shared_ptr<QObject>> owned_;
    QHash<QString, int> counters_;
    QHash<QString, QString> texts_;
    // Made on disk with the factory and deleted with it, including the folders from folderTree().
    QTemporaryDir folders_;
};

// Keeps preferences and clipboard in memory, so a test touches neither the user's settings nor the
// system clipboard.
class AppStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString lastPref MEMBER lastPref_ NOTIFY prefChanged)
public:
    QString title() const { return QStringLiteral("Velmoor"); }
    Q_INVOKABLE QString getPref(const QString& pref, const QString& fallback) const
    {
        // The fallback counts only for a name that was never set; a stored empty string is
        // returned as it is.
        return prefs_.contains(pref) ? prefs_.value(pref).toString() : fallback;
    }
    Q_INVOKABLE void setPref(const QString& pref, const QString& value)
    {
        prefs_.insert(pref, value);
        // Leaves a trace a test can compare: setPref("a", "1") makes lastPref "a=1". The signal
        // follows after both values are updated, and is sent even when nothing changed.
        lastPref_ = pref + QLatin1Char('=') + value;
        Q_EMIT prefChanged();
    }
    Q_INVOKABLE void copyToClipboard(const QString& text)
    {
        // An empty text leaves the previous content in place.
        if (!text.isEmpty())
            clipboard_ = text;
    }
    Q_INVOKABLE QString clipboard() const { return clipboard_; }

Q_SIGNALS:
    void appIsTerminating();
    void prefChanged();

private:
    QVariantMap prefs_;
    QString clipboard_;
    QString lastPref_;
};

// Qt Quick Test finds these slots by name, so renaming one would silently stop it from being
// called. RenderViewsMain.cpp calls them directly, in the order they are declared.
class ViewTestSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
    void cleanupTestCase();

private:
    std::unique_ptr<QObject> anchor_;
    // The engine's context and the global application pointer refer to these members directly, so
    // this object must outlive their use.
    ViewModelFactory factory_;
    AppStandIn app_;
};
