// The data finder: browses and searches the backed-up items of one or more view-cache stores
// shown in the folder pane. Every search runs on a worker over every chosen store and publishes
// one merged list in the chosen sort order, without materialising it. Only the newest run
// publishes; the folder selection is kept from one start of the program to the next.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "search/FinderRowQuery.h"
#include "ui/finder/FinderPrintJob.h"
#include "ui/finder/FinderResults.h"
#include "ui/finder/FinderSelectionStarters.h"
#include "ui/finder/StoreContentViewModel.h"

class DeferredItemobjectList;
class DVPopupWrapperModel;
namespace DraveneCommon {
class WorkerQueue;
}
class DVTokenFieldModel;
class PreviewAsset;
class SelectionViewModel;
namespace VMRAppCommon {
struct PreviewHelper;
}

// The finder's query gate: stops the query of the run that went before. Each run has a stop token
// of its own, so a stop meant for one run never reaches the next.
class PreviewStoreDataHelper {
public:
    // The token of a new run, installed as the current one; returns the previous run's token.
    std::pair<std::shared_ptr<DraveneMIMEEngineCommon::SearchStopToken>,
              std::shared_ptr<DraveneMIMEEngineCommon::SearchStopToken>>
    Begin();
    // Stops the current run's query and returns once it has ended.
    void CancelAndWait();

private:
    std::mutex lock_;
    std::shared_ptr<DraveneMIMEEngineCommon::SearchStopToken> current_;
};

class DatabaseFinderViewModel : public StoreContentViewModel {
    Q_OBJECT
    Q_PROPERTY(bool collapseRootFolders READ GetCollapseRootFolders CONSTANT)
    Q_PROPERTY(bool searching READ IsSearching WRITE setSearching NOTIFY searchingChanged)
    // Why the last search found nothing it could look for (a date it cannot read); empty otherwise.
    Q_PROPERTY(QString searchNotice READ GetSearchNotice NOTIFY searchNoticeChanged)
    Q_PROPERTY(int searchMode READ GetSearchMode WRITE setSearchMode NOTIFY searchModeChanged)
    Q_PROPERTY(QObject* assetList READ GetAssetListObject CONSTANT)
    Q_PROPERTY(int sortBy READ GetSortBy WRITE setSortBy NOTIFY sortChanged)
    Q_PROPERTY(bool sortAsc READ GetSortAsc WRITE setSortAsc NOTIFY sortChanged)
    Q_PROPERTY(QObject* queryTokens READ GetQueryTokensObject CONSTANT)
    Q_PROPERTY(QList<int> savedSelection READ GetSavedSelection WRITE setSavedSelection NOTIFY savedSelectionChanged)
    // What is laid over the finder: the progress of a print job.
    Q_PROPERTY(QObject* popupModel READ GetPopupModelObject CONSTANT)
public:
    explicit DatabaseFinderViewModel(bool collapseRootFolders);
    ~DatabaseFinderViewModel() override;

    void SetBackHandler(std::function<void()> handler);

    bool GetCollapseRootFolders() const { return collapseRootFolders_; }
    bool IsSearching() const { return searching_.load(); }
    QString GetSearchNotice() const { return searchNotice_; }
    int GetSearchMode() const { return searchMode_.load(); }
    int GetSortBy() const { return sortBy_.load(); }
    bool GetSortAsc() const { return sortAsc_.load(); }
    QList<int> GetSavedSelection() const { return savedSelection_; }
    QObject* GetAssetListObject() const;
    DeferredItemobjectList* GetAssetList() const { return assetList_; }
    QObject* GetQueryTokensObject() const;
    DVTokenFieldModel* GetQueryTokens() const { return queryTokens_; }
    // The result last published; GUI thread.
    std::shared_ptr<DBRowDataInternal> GetCurrentResults() const { return results_; }

    void setSearching(bool searching);
    void setSearchMode(int mode);
    void setSortBy(int column);
    void setSortAsc(bool ascending);
    void setSavedSelection(const QList<int>& selection);

    // The search field's tokenizer: one piece of typed text as (keyword text, value) in the
    // vocabulary of the current search mode.
    std::pair<std::string, std::string> QueryTokenizer(std::string query);
    // Called with the text at the start of every suggestion pass; for tests.
    void SetSuggestionPassHook(std::function<void(const QString&)> hook);

    Q_INVOKABLE QObject* getRelatedKeywords(const QString& token);

    // The selection actions of the result list's context menu. The flag changes run on a worker,
    // one after another in the order of the clicks, and refresh the list when done.
    Q_INVOKABLE void handleDeleteSelection();
    Q_INVOKABLE void handleUndeleteSelection();
    Q_INVOKABLE void handleIgnoreUncached();
    Q_INVOKABLE void handleDeleteFromSource();
    Q_INVOKABLE void handleRetrieveSelection();
    Q_INVOKABLE void handleResolveUncached();
    // Which menu entries the selection enables.
    Q_INVOKABLE bool selectionContainsDeleted();
    Q_INVOKABLE bool selectionContainsLive();
    Q_INVOKABLE bool selectionContainsUncached();
    Q_INVOKABLE bool selectionContainsSourceDeletable();
    // Prints the selected items, one after another, in one job on the printer chosen in the print
    // dialog; the job goes on after the call returns.
    Q_INVOKABLE void handlePrintSelection();

    QObject* GetPopupModelObject() const;
    const std::shared_ptr<DVPopupWrapperModel>& GetPopupModel() const { return popup_; }
    // For tests: the conversion a print job uses, how long it waits for one, and its end.
    void SetPrintConversion(FinderPdfConversion convert, std::chrono::milliseconds timeout);
    void SetPrintFinishedHook(std::function<void(const FinderPrintOutcome&)> hook);

    // Replaces the workflows and the purge the actions start; for tests.
    void SetSelectionStarters(FinderSelectionStarters starters);
    // The input the clean-up and retrieve workflows get for the current selection. GUI thread.
    ProfileStoreFolders BuildProfileStoreFolders();
    // The input the uncached-items page gets for the current selection. GUI thread.
    AssetResolveItems BuildResolveItems();

public Q_SLOTS:
    void handleBackClicked();
    void refreshAssetList();
    void stopSearch();
    QString getRowIdForIndex(int index);
    void handleSnapshotChanged(int snapshotMode, const QDateTime& selectedTime) override;
    void handleLiveInput(const QString& text);
    void showSearchHistory();
    void updateSearchSavestate(const QString& item, bool newState);

Q_SIGNALS:
    void sortChanged();
    void searchingChanged();
    void searchNoticeChanged();
    void searchModeChanged();
    void savedSelectionChanged();
    // A live suggestion list (isHistory false) or the history list (true): a SelectionViewModel.
    void searchSuggestionsChanged(QObject* sugestions, bool isHistory);
    void showDatePicker(const QString& keyword, const QDateTime& value);

private:
    // What one run needs, copied on the GUI thread before it starts: the run never reads rows or
    // properties the GUI thread may change meanwhile.
    struct RunInput;

    static void Run(std::shared_ptr<DatabaseFinderViewModel> self, RunInput input);
    void Publish(uint64_t generation, std::shared_ptr<DBRowDataInternal> result, bool hasSelection,
                 std::vector<int> selection);
    void SetSearchNotice(const QString& notice);
    static QString UnreadableDateNotice(const std::u16string& text);
    void PublishEmpty(uint64_t generation);
    void EndRun(uint64_t generation);
    QObject* ItemAt(qint64 position);
    void RestoreFolderState();
    void SaveFolderState();
    // The live-input worker: one pass per newest text until the text stops changing.
    static void RunSuggestionPasses(std::shared_ptr<DatabaseFinderViewModel> self);
    void SuggestionPass(const QString& text);
    void ShowPopupList(std::shared_ptr<SelectionViewModel> list, bool isHistory);
    enum class FlagChange { Delete, Undelete, IgnoreUncached };
    void StartFlagChange(FlagChange change);
    static void RunFlagChange(std::shared_ptr<DatabaseFinderViewModel> self, FlagChange change,
                              FinderFolderGroups groups,
                              std::function<void(const std::shared_ptr<VMRAppCommon::IVMRProfile>&)> schedulePurge);
    // The positions of the selection that the list has made an item for, with their flags.
    bool AnySelectedItemFlags(const std::function<bool(int)>& test);

    bool collapseRootFolders_;
    std::function<void()> backHandler_;
    std::shared_ptr<DBRowDataInternal> results_;
    DeferredItemobjectList* assetList_ = nullptr;
    DVTokenFieldModel* queryTokens_ = nullptr;
    std::atomic<int> sortBy_ {3};
    std::atomic<bool> sortAsc_ {false};
    std::atomic<bool> searching_ {false};
    QString searchNotice_;
    std::atomic<int> searchMode_ {0};
    QList<int> savedSelection_;
    std::shared_ptr<PreviewStoreDataHelper> gate_;
    // Raised on the GUI thread by every new run and by a stop: only the run of the current number
    // publishes and ends the search.
    std::atomic<uint64_t> generation_ {0};
    // The rows made for the list since the last publication, one per position: a list scrolled to
    // and fro reuses them instead of growing.
    std::map<qint64, PreviewAsset*> items_;
    // The live text waiting for the suggestion worker; empty while no worker runs.
    std::mutex liveInputLock_;
    QString pendingLiveText_;
    std::function<void(const QString&)> suggestionPassHook_;
    // The pop-up list last shown (live or history); GUI thread.
    std::shared_ptr<SelectionViewModel> popupList_;
    // The web profile, "cid" handler and remote-content interceptor the previews share.
    std::shared_ptr<VMRAppCommon::PreviewHelper> previewHelper_;
    FinderSelectionStarters starters_;
    std::shared_ptr<DVPopupWrapperModel> popup_;
    FinderPdfConversion printConversion_;
    std::chrono::milliseconds printConversionTimeout_ {std::chrono::seconds(120)};
    std::function<void(const FinderPrintOutcome&)> printFinished_;
    // The flag changes of this finder, one at a time: a delete and an undelete clicked back to
    // back end in click order.
    std::shared_ptr<DraveneCommon::WorkerQueue> flagQueue_;
};
