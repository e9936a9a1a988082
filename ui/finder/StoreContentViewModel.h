// The store and folder chooser: the stores of one or more profiles with their folder trees of
// check boxes, an optional extra option, an optional date filter, a snapshot choice and two
// buttons. Workflows set it up from any thread, the user chooses on the GUI thread, and the
// workflow reads the choice back as one snapshot taken on the GUI thread (TakeSelection).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
class IAssetStore;
}  // namespace DraveneMIMEEngineCommon
namespace VMRAppCommon {
class IVMRProfile;
}  // namespace VMRAppCommon

class ItemObjectList;
class StoreInfo;
class StoreFolderInfo;

// What the user chose, copied off the rows: safe to keep and read on any thread.
struct ChosenFolder {
    std::string folderId;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder;
    std::string name;
    std::string tag;
};
struct StoreChoice {
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store;
    std::shared_ptr<VMRAppCommon::IVMRProfile> profile;
    std::string title;
    int viewMode = 0;
    // The snapshot the row's tree shows (−1 the live tree).
    int64_t snapshotTime = -1;
    // The checked folders in tree order; the folders a merged entry stands for each count.
    std::vector<ChosenFolder> folders;
};
using DateFilterTerms = std::vector<std::pair<std::string, std::string>>;
struct ContentSelection {
    int64_t snapshotTime = -1;
    bool selectionOption = false;
    DateFilterTerms dateFilterTerms;
    std::vector<StoreChoice> stores;
};

class StoreContentViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* storeList READ GetStoreList CONSTANT)
    Q_PROPERTY(QString title READ GetTitle WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString actionTitle READ GetActionTitle WRITE setActionTitle NOTIFY actionTitleChanged)
    Q_PROPERTY(QString auxButtonTitle READ GetAuxButtonTitle WRITE setAuxButtonTitle NOTIFY auxTitleChanged)
    Q_PROPERTY(QString selOptionLabel READ GetSelOptionLabel WRITE setSelOptionLabel NOTIFY selectionOptionChanged)
    Q_PROPERTY(bool selOptionState READ GetSelectionOptionState WRITE setSelOptionState NOTIFY selectionOptionChanged)
    Q_PROPERTY(int dateFilterMode READ GetDateFilterMode WRITE setDateFilterMode NOTIFY dateFilterChanged)
    Q_PROPERTY(QDate dateFilterValueFirst READ GetDateFilterValueFirst WRITE setDateFilterValueFirst NOTIFY dateFilterChanged)
    Q_PROPERTY(QDate dateFilterValueSecond READ GetDateFilterValueSecond WRITE setDateFilterValueSecond NOTIFY dateFilterChanged)
    Q_PROPERTY(bool showSnapshot READ GetShowSnapshot WRITE setShowSnapshot NOTIFY showSnapshotChanged)
    // Not empty while the trees are being rebuilt for another snapshot.
    Q_PROPERTY(QString busyText READ GetBusyText NOTIFY busyChanged)
    // What opening the source left out of its folders (a file that is no mailbox), one line each.
    Q_PROPERTY(QString leftOutText READ GetLeftOutText NOTIFY leftOutChanged)
public:
    using StorePtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>;
    using ProfilePtr = std::shared_ptr<VMRAppCommon::IVMRProfile>;

    // Moves itself to the GUI thread; workflows use this one.
    StoreContentViewModel(const std::string& title, bool showSnapshot);
    // Stays on the creating thread; the data finder builds on it.
    StoreContentViewModel();
    ~StoreContentViewModel() override;

    // Each builds the row on the calling thread and returns once it is in the list.
    void AddProfileStores(const ProfilePtr& profile, bool sourceRole);
    void AddStore(const StorePtr& store, const std::string& title);

    void SetAction(const std::string& title, std::function<void()> handler);
    void SetAuxAction(const std::string& title, std::function<void()> handler);
    void SetSelectionOption(const std::string& label, bool state);
    bool GetSelectionOptionState() const;
    void SetDateFilterEnabled(bool enabled);
    DateFilterTerms GetDateFilterTerms() const;
    // The text shown while a snapshot change rebuilds the trees.
    void SetReloadText(const std::string& text);
    // The lines naming what the source left out, shown below the folders.
    void SetLeftOut(const std::vector<std::string>& lines);

    // The whole choice, taken on the model's thread (a caller elsewhere waits for it). Never
    // call it from a notification handler.
    ContentSelection TakeSelection();

    // GUI thread only: the rows are the GUI thread's. Elsewhere, use TakeSelection.
    void ForEachStore(const std::function<void(::StoreInfo*)>& visit);
    void IterateFoldersRecursive(const std::function<void(StoreFolderInfo*)>& visit);

    // Rebuilds every row for the current snapshot time on a worker and swaps the new rows in on
    // the GUI thread, keeping check marks, tags and view modes.
    void ReloadContent();
    int64_t GetSnapshotTime() const { return snapshotTime_.load(); }

    QObject* GetStoreList() const;
    QString GetTitle() const { return title_; }
    QString GetActionTitle() const;
    QString GetAuxButtonTitle() const;
    QString GetSelOptionLabel() const;
    int GetDateFilterMode() const { return dateFilterMode_.load(); }
    QDate GetDateFilterValueFirst() const;
    QDate GetDateFilterValueSecond() const;
    bool GetShowSnapshot() const { return showSnapshot_; }
    QString GetBusyText() const;
    QString GetLeftOutText() const;

    void setTitle(const QString& title);
    void setActionTitle(const QString& title);
    void setAuxButtonTitle(const QString& title);
    void setSelOptionLabel(const QString& label);
    void setSelOptionState(bool state);
    void setDateFilterMode(int mode);
    void setDateFilterValueFirst(const QDate& date);
    void setDateFilterValueSecond(const QDate& date);
    void setShowSnapshot(bool show);

public Q_SLOTS:
    void handleActionClicked();
    void handleAuxClicked();
    virtual void handleSnapshotChanged(int snapshotMode, const QDateTime& selectedTime);

Q_SIGNALS:
    void actionTitleChanged();
    void auxTitleChanged();
    void titleChanged();
    void selectionOptionChanged();
    void dateFilterChanged();
    void showSnapshotChanged();
    void busyChanged();
    void leftOutChanged();

protected:
    // Runs on the model's thread, blocking a caller on another thread until it has run.
    void RunOnModelThread(const std::function<void()>& step);

private:
    struct RowPlan;
    void InsertRow(::StoreInfo* row);
    void SwapRows(std::vector<RowPlan> plans, std::vector<::StoreInfo*> built, unsigned generation);
    template <class Signal>
    void EmitOnModelThread(Signal signal);

    ItemObjectList* storeList_ = nullptr;
    QString title_;
    bool showSnapshot_ = false;
    std::atomic<int> dateFilterMode_{-2};
    std::atomic<int64_t> snapshotTime_{-1};
    unsigned reloadGeneration_ = 0;

    // Workflows write these from their own threads while the GUI thread reads them.
    mutable std::mutex lock_;
    std::function<void()> actionHandler_;
    std::function<void()> auxHandler_;
    QString actionTitle_;
    QString auxButtonTitle_;
    QString selOptionLabel_;
    bool selOptionState_ = false;
    QDate dateFilterValueFirst_;
    QDate dateFilterValueSecond_;
    QString reloadText_;
    QString busyText_;
    QString leftOutText_;
};
