/*
 * Turns the ticked folders, query tokens and sort order into a list whose items are made only when
 * the view asks for them. refreshAssetList copies its inputs, takes a new generation number and a
 * stop token, and starts Run on a worker, which posts its outcome back to Publish or PublishEmpty.
 * Both drop an outcome whose number is no longer current. List positions hold for one publication
 * only, so a selection crosses to the next as stores and row ids. Folder ticks are restored when
 * the store list changes and saved on destruction.
 */
#include "ui/finder/DatabaseFinderViewModel.h"

#include <QQmlEngine>

#include <set>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/AppPreferences.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/WorkerQueue.h"
#include "core/time/UserLocaleDates.h"
#include "search/query/QueryExpressionBuilder.h"
#include "search/query/QuerySuggestionBuilder.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "ui/finder/DatabaseAssetDataHandler.h"
#include "ui/finder/FinderFolderState.h"
#include "ui/finder/FinderSearchHistory.h"
#include "ui/finder/FinderSuggestionRows.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/PreviewHelper.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/DVTokenFieldModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/WrapperModels.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// As a key's first member this means that a position has no element; refreshAssetList builds such
// a key itself for positions outside the result, so both cases take one error path.
constexpr uint64_t kNoPosition = UINT64_MAX;

// The item filter of a store row's view mode: deleted items, uncached items, or the live ones.
int32_t StoreFilterOf(int viewMode)
{
    // The two numberings cross: view mode 1 gives filter 2 and view mode 2 gives filter 1, while
    // any other mode falls to 0.
    if (viewMode == 1)
        return 2;
    if (viewMode == 2)
        return 1;
    return 0;
}

// The vocabulary a search of that kind uses in that mode; none when the mode does not search it.
std::shared_ptr<QuerySuggestionBuilder> VocabularyFor(int32_t kind, int searchMode)
{
    // Kind 7 is searched in every mode, and mode 3 covers every kind handled here. In mode 0, for
    // instance, kinds 1 and 2 get null and Run skips them.
    if (kind == 7 || (kind == 4 && (searchMode == 0 || searchMode == 3)))
        return std::make_shared<QuerySuggestionBuilderEmail>();
    if (kind == 2 && (searchMode == 1 || searchMode == 3))
        return std::make_shared<QuerySuggestionBuilderContact>();
    if (kind == 1 && (searchMode == 2 || searchMode == 3))
        return std::make_shared<QuerySuggestionBuilderCalendar>();
    return nullptr;
}

}  // namespace

std::pair<std::shared_ptr<SearchStopToken>, std::shared_ptr<SearchStopToken>> PreviewStoreDataHelper::Begin()
{
    auto token = std::make_shared<SearchStopToken>();
    std::lock_guard<std::mutex> hold(lock_);
    // Swapping under the lock hands each caller exactly the token it replaced, so the runs form a
    // chain in which each one stops its predecessor.
    auto previous = std::exchange(current_, token);
    return {token, previous};
}

void PreviewStoreDataHelper::CancelAndWait()
{
    // The token is copied out and the lock released before Stop, which may wait for a query to
    // end; holding the lock meanwhile would block Begin on the GUI thread.
    std::shared_ptr<SearchStopToken> current;
    {
        std::lock_guard<std::mutex> hold(lock_);
        current = current_;
    }
    if (current)
        current->Stop();
}

struct DatabaseFinderViewModel::RunInput {
    uint64_t generation = 0;
    std::shared_ptr<SearchStopToken> stop;
    std::shared_ptr<SearchStopToken> previous;
    std::vector<std::pair<std::string, std::string>> tokens;
    int searchMode = 0;
    int sortBy = 3;
    bool sortAsc = false;
    ContentSelection selection;
    // Kept apart from the set below because a selection may exist though none of its positions
    // could be resolved; Publish then still replaces the old positions, with an empty list.
    bool hasSavedSelection = false;
    FinderSavedSelection savedSelection;
};

DatabaseFinderViewModel::DatabaseFinderViewModel(bool collapseRootFolders)
    : collapseRootFolders_(collapseRootFolders),
      gate_(std::make_shared<PreviewStoreDataHelper>()),
      starters_(DefaultFinderSelectionStarters()),
      flagQueue_(std::make_shared<DraveneCommon::WorkerQueue>("finder flags", 1))
{
    popup_ = MakeViewModel<DVPopupWrapperModel>(std::string(), nullptr);
    assetList_ = new DeferredItemobjectList(this, [] { return qint64 {0}; }, [](qint64) -> QObject* { return nullptr; });
    queryTokens_ = new DVTokenFieldModel(this);
    queryTokens_->SetTokenParser([this](const std::string& query) { return QueryTokenizer(query); });
    // The mode is read at each call, not captured here, so text typed after a mode change is split
    // with the new vocabulary.
    queryTokens_->SetPieceSplitter([this](const std::string& line) {
        auto vocabulary = FinderSuggestions::VocabularyOfMode(searchMode_.load());
        return FinderSuggestions::SplitQueryTerms(*vocabulary, line);
    });
    previewHelper_ = VMRAppCommon::MakePreviewHelper(this);
    MoveToGuiThread();
    // Each sort setter that changes its value starts a run of its own; when column and direction
    // change together, the second run overtakes the first.
    connect(this, &DatabaseFinderViewModel::sortChanged, this, &DatabaseFinderViewModel::refreshAssetList);
    if (auto* stores = qobject_cast<ItemObjectList*>(GetStoreList()))
        connect(stores, &ItemObjectList::listChanged, this, [this] { RestoreFolderState(); });
}

DatabaseFinderViewModel::~DatabaseFinderViewModel()
{
    // SaveFolderState walks the folder rows through the base class, whose destructor runs only
    // after this body.
    gate_->CancelAndWait();
    SaveFolderState();
}

void DatabaseFinderViewModel::SetBackHandler(std::function<void()> handler)
{
    backHandler_ = std::move(handler);
}

QObject* DatabaseFinderViewModel::GetAssetListObject() const
{
    return assetList_;
}

QObject* DatabaseFinderViewModel::GetQueryTokensObject() const
{
    return queryTokens_;
}

void DatabaseFinderViewModel::setSearching(bool searching)
{
    if (searching_.exchange(searching) != searching)
        Q_EMIT searchingChanged();
}

void DatabaseFinderViewModel::setSearchMode(int mode)
{
    // Unlike the sort signal, this one is not connected to refreshAssetList in the constructor;
    // Run sees the mode that the next refresh copies.
    if (searchMode_.exchange(mode) != mode)
        Q_EMIT searchModeChanged();
}

void DatabaseFinderViewModel::setSortBy(int column)
{
    if (sortBy_.exchange(column) != column)
        Q_EMIT sortChanged();
}

void DatabaseFinderViewModel::setSortAsc(bool ascending)
{
    if (sortAsc_.exchange(ascending) != ascending)
        Q_EMIT sortChanged();
}

void DatabaseFinderViewModel::setSavedSelection(const QList<int>& selection)
{
    if (selection == savedSelection_)
        return;
    savedSelection_ = selection;
    Q_EMIT savedSelectionChanged();
}

void DatabaseFinderViewModel::handleBackClicked()
{
    if (backHandler_)
        backHandler_();
}

void DatabaseFinderViewModel::refreshAssetList()
{
    searching_ = true;
    Q_EMIT searchingChanged();
    SetSearchNotice(QString());

    RunInput input;
    // From here on, whatever an older run has posted or will post no longer matches the number and
    // is dropped.
    input.generation = ++generation_;
    input.tokens = queryTokens_->GetTokens();
    input.searchMode = searchMode_.load();
    input.sortBy = sortBy_.load();
    input.sortAsc = sortAsc_.load();
    // The scope is copied off the rows here, on the GUI thread: a snapshot change may replace the
    // rows while the run is still reading.
    input.selection = TakeSelection();
    // The positions refer to the result now shown and mean nothing in the next one, so they are
    // translated to store and row id. A row at position 5 may come back at position 40 under
    // another sort order.
    if (!savedSelection_.isEmpty()) {
        input.hasSavedSelection = true;
        for (int position : savedSelection_) {
            // A negative position becomes a huge unsigned number in the cast and fails the size
            // test just like one past the end.
            const SortedArrayKey key = results_ && static_cast<uint64_t>(position) < results_->Size()
                                           ? results_->sorted->ElementPosition(static_cast<uint64_t>(position))
                                           : SortedArrayKey {kNoPosition, kNoPosition};
            DatabaseFinderRow* row = key.first == kNoPosition ? nullptr : results_->RowAt(key);
            if (!row) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: DatabaseFinderViewModel::refreshAssetList - Unable to "
                                                "determine element position for a selected element\n");
                continue;
            }
            // The first half of the key is the index of the run of rows that the element belongs
            // to, and the store is recorded once per run, not in the row.
            input.savedSelection.insert({results_->runs[key.first].store, row->rowId});
        }
    }
    std::tie(input.stop, input.previous) = gate_->Begin();
    // The shared pointer keeps the model alive while the worker runs; it requires that the model
    // itself is owned by a shared_ptr.
    auto self = std::static_pointer_cast<DatabaseFinderViewModel>(shared_from_this());
    DraveneCommon::RunDetached([self, input = std::move(input)]() mutable { Run(self, std::move(input)); });
}

// Builds a scope of stores and folders per item kind, queries one kind after another into a single
// row vector, and orders the whole at the end. It touches the model's list and items only through
// OnModelThread. A run that was stopped or overtaken returns without clearing the searching flag,
// since that falls to whoever raised the generation number.
void DatabaseFinderViewModel::Run(std::shared_ptr<DatabaseFinderViewModel> self, RunInput input)
{
    // The older run's query stops, and this run waits until it has.
    if (input.previous)
        input.previous->Stop();
    input.previous.reset();
    if (DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences())
        FinderSearchHistory::RecordQuery(*preferences, input.tokens);

    // Browsing is bound to the ticked folders, and mode 3 stays bound to them even with tokens.
    // Any other token search takes just the stores from the selection.
    const bool browse = input.tokens.empty() || input.searchMode == 3;
    std::map<int32_t, StoreFolderMap> scope;
    StoreModeMap storeModes;
    for (const StoreChoice& choice : input.selection.stores) {
        auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(choice.store);
        if (browse) {
            bool used = false;
            for (const ChosenFolder& chosen : choice.folders) {
                auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(chosen.folder);
                if (!store || !folder) {
                    DV_LOG(DraveneCommon::LogError,
                           "%s ERROR: A non view cache store encountered in DatabaseFinderViewModel\n");
                    continue;
                }
                int32_t kind = folder->GetFolderType();
                // Only the folder types 1, 2 and 4 keep their own kind; 0, 3, 5 and negative
                // values, for example, are all queried as kind 7.
                if (kind <= 0 || kind == 3 || kind > 4)
                    kind = 7;
                scope[kind][store].insert(static_cast<uint64_t>(folder->GetRowId()));
                used = true;
            }
            // A store gets a filter only if at least one of its folders entered the scope.
            if (used)
                storeModes[store] = StoreFilterOf(choice.viewMode);
        } else if (store) {
            // Indexing alone creates the store's entry with an empty folder set. All three kinds
            // are entered whatever the mode; those the mode does not search drop out later for
            // want of a vocabulary.
            for (int32_t kind : {4, 1, 2})
                scope[kind][store];
            storeModes[store] = StoreFilterOf(choice.viewMode);
        }
    }

    std::vector<DatabaseFinderRow> rows;
    FinderRunEnds runEnds;
    // The collector writes through these two pointers, so rows must not be moved or reordered
    // until the last query is done. With one store giving three rows of kind 1, none of kind 2 and
    // five of kind 4, the run ends are at 3 and 8.
    auto collector = std::make_shared<DatabaseAssetDataHandler>(&rows, &runEnds);
    const FinderSortKeys sortKeys {{static_cast<DatabaseColumns>(input.sortBy), input.sortAsc}};
    // The map is ordered by kind, so the queries run in the order 1, 2, 4, 7 however the scope was
    // filled.
    for (auto& [kind, stores] : scope) {
        if (stores.empty())
            continue;
        QueryExpressionPtr expression;
        // Without tokens the expression stays null and only folders, store filter and snapshot
        // time narrow the query.
        if (!input.tokens.empty()) {
            auto vocabulary = VocabularyFor(kind, input.searchMode);
            if (!vocabulary)
                continue;
            // The terms are parsed anew for each kind because each has its own vocabulary. Label
            // "from" with value "anna" is parsed as "from:anna".
            QueryItemList terms;
            for (const auto& [label, value] : input.tokens) {
                terms.push_back(vocabulary->ParseToken(DraveneStringUtilities::UTF8ToWide(label + ":" + value)));
                // A date it cannot read would be taken for today: nothing is searched, and why is said.
                auto date = std::dynamic_pointer_cast<QuerySuggestionItemDate>(terms.back());
                if (date && !date->IsReadable()) {
                    DatabaseFinderViewModel* model = self.get();
                    const QString notice = UnreadableDateNotice(date->GetUnreadableText());
                    self->OnModelThread([model, generation = input.generation, notice] {
                        // PublishEmpty makes this test too, but the notice is set before it and
                        // would otherwise overwrite that of a newer run.
                        if (generation != model->generation_.load())
                            return;
                        model->SetSearchNotice(notice);
                        model->PublishEmpty(generation);
                    });
                    // Rows already collected for earlier kinds are dropped with the run.
                    return;
                }
            }
            expression = BuildQueryExpression(std::move(terms), vocabulary, true);
        }
        // Must come before the query: it closes the rows of the previous kind, and rows added
        // after it count as this kind.
        collector->SetKind(kind);
        const bool finished = QueryViewCacheRows(*input.stop, stores, storeModes, expression, collector, kind, true,
                                                 sortKeys, input.selection.snapshotTime, {0, 0});
        // A stopped or overtaken run ends here: the newer one publishes.
        if (!finished || self->generation_.load() != input.generation)
            return;
    }

    DatabaseFinderViewModel* model = self.get();
    if (rows.empty()) {
        self->OnModelThread([model, generation = input.generation] { model->PublishEmpty(generation); });
        return;
    }
    // The rows arrive grouped by kind and store, so the comparator has to order them across
    // groups, by the same column and direction as the queries. The run ends count rows in
    // collection order, which is why the vector is handed over as collected.
    auto result = BuildFinderResult(std::move(rows), runEnds,
                                    GenerateComparator(static_cast<DatabaseColumns>(input.sortBy), input.sortAsc));
    std::vector<int> positions;
    if (input.hasSavedSelection)
        positions = result->PositionsOf(input.savedSelection);
    self->OnModelThread([model, generation = input.generation, result, hasSelection = input.hasSavedSelection,
                         positions = std::move(positions)]() mutable {
        model->Publish(generation, std::move(result), hasSelection, std::move(positions));
    });
}

void DatabaseFinderViewModel::Publish(uint64_t generation, std::shared_ptr<DBRowDataInternal> result,
                                      bool hasSelection, std::vector<int> selection)
{
    // Tested again on the model thread, since a newer run or a stop may have come between the
    // posting and this call.
    if (generation != generation_.load())
        return;
    results_ = std::move(result);
    // deleteLater leaves the old items valid until control is back in the event loop, as the view
    // may still be using them in the current event.
    for (auto& [position, item] : items_)
        item->deleteLater();
    items_.clear();
    if (hasSelection) {
        savedSelection_ = QList<int>(selection.begin(), selection.end());
        Q_EMIT savedSelectionChanged();
    }
    const qint64 size = static_cast<qint64>(results_->Size());
    // A weak pointer, so that the getter does not keep a replaced result alive; once that result
    // is gone, lock gives null and the comparison fails as well.
    std::weak_ptr<DBRowDataInternal> shown = results_;
    assetList_->UpdateCallbacks([size] { return size; },
                                [this, shown](qint64 position) -> QObject* {
                                    // A getter of an earlier publication answers nothing.
                                    if (shown.lock() != results_)
                                        return nullptr;
                                    return ItemAt(position);
                                });
    EndRun(generation);
}

void DatabaseFinderViewModel::SetSearchNotice(const QString& notice)
{
    if (searchNotice_ == notice)
        return;
    searchNotice_ = notice;
    Q_EMIT searchNoticeChanged();
}

QString DatabaseFinderViewModel::UnreadableDateNotice(const std::u16string& text)
{
    // An example in the user's own style: the first of June 2019, at noon so that no zone moves it.
    const std::string example = Utilities::FormatUserLocaleDateFixed(1559390400);
    // The two-argument arg replaces both places in one pass, so a "%2" inside the user's own text
    // is left as typed.
    return QStringLiteral("The date \"%1\" cannot be read. Please enter it as 2019-06-01 or as %2.")
        .arg(QString::fromStdU16String(text), QString::fromStdString(example));
}

void DatabaseFinderViewModel::PublishEmpty(uint64_t generation)
{
    if (generation != generation_.load())
        return;
    for (auto& [position, item] : items_)
        item->deleteLater();
    items_.clear();
    assetList_->UpdateCallbacks([] { return qint64 {0}; }, [](qint64) -> QObject* { return nullptr; });
    EndRun(generation);
}

void DatabaseFinderViewModel::EndRun(uint64_t generation)
{
    // The publishing callers have made this test already; it matters for stopSearch, whose posted
    // call may arrive after a new run has begun and must leave that run's flag on.
    if (generation == generation_.load())
        setSearching(false);
}

// Makes the item for a position on first request and answers from items_ afterwards, until the
// next publication empties the map. Failures are not stored, so a later request tries again.
QObject* DatabaseFinderViewModel::ItemAt(qint64 position)
{
    if (!results_ || position < 0)
        return nullptr;
    if (auto found = items_.find(position); found != items_.end())
        return found->second;
    const SortedArrayKey key = results_->sorted->ElementPosition(static_cast<uint64_t>(position));
    if (key.first == kNoPosition) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DatabaseFinderViewModel::refreshAssetList - Unable to determine "
                                        "element position for a view item\n");
        return nullptr;
    }
    auto info = results_->InfoAt(key);
    if (!info)
        return nullptr;
    auto* item = new PreviewAsset(this, previewHelper_, info);
    // items_ keeps the bare pointer, so the QML garbage collector must not own the item.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    items_[position] = item;
    return item;
}

void DatabaseFinderViewModel::stopSearch()
{
    // Raising the number first keeps a run in flight from publishing. The wait for its query
    // happens on a worker, so the GUI thread does not block.
    const uint64_t generation = ++generation_;
    auto self = std::static_pointer_cast<DatabaseFinderViewModel>(shared_from_this());
    DraveneCommon::RunDetached([self, generation] {
        self->gate_->CancelAndWait();
        DatabaseFinderViewModel* model = self.get();
        self->OnModelThread([model, generation] { model->EndRun(generation); });
    });
}

// Answers from the result last published, with an empty string when there is no row at the index.
// Text carries all 64 bits of an id, where a QML number is exact only up to 2^53.
QString DatabaseFinderViewModel::getRowIdForIndex(int index)
{
    if (!results_ || index < 0)
        return {};
    const SortedArrayKey key = results_->sorted->ElementPosition(static_cast<uint64_t>(index));
    DatabaseFinderRow* row = key.first == kNoPosition ? nullptr : results_->RowAt(key);
    return row ? QString::number(row->rowId) : QString();
}

void DatabaseFinderViewModel::handleSnapshotChanged(int snapshotMode, const QDateTime& selectedTime)
{
    // The base handles the change first, because the refresh copies the selection together with
    // its snapshot time. The posted call holds only a weak pointer and does nothing if the model
    // has gone.
    StoreContentViewModel::handleSnapshotChanged(snapshotMode, selectedTime);
    std::weak_ptr<DatabaseFinderViewModel> weak = std::static_pointer_cast<DatabaseFinderViewModel>(shared_from_this());
    OnModelThread([weak] {
        if (auto model = weak.lock())
            model->refreshAssetList();
    });
}

void DatabaseFinderViewModel::RestoreFolderState()
{
    DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences();
    if (!preferences)
        return;
    FinderSavedSelection wanted;
    ForEachStore([&](StoreInfo* row) {
        auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(row->GetStore());
        if (!store)
            return;
        if (auto ids = ReadFinderFolderState(*preferences, store->GetStorePath()))
            for (uint64_t id : *ids)
                wanted.insert({store, id});
    });
    if (wanted.empty())
        return;
    IterateFoldersRecursive([&](StoreFolderInfo* entry) {
        auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(entry->GetStore());
        auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(entry->GetFolder());
        // This only ticks folders: one that is not in the saved state keeps whatever selection it
        // has.
        if (store && folder && wanted.count({store, static_cast<uint64_t>(folder->GetRowId())}))
            entry->SetSelected(true);
    });
}

void DatabaseFinderViewModel::SaveFolderState()
{
    DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences();
    if (!preferences || !preferences->IsBound())
        return;
    std::vector<std::pair<std::shared_ptr<IAssetStore>, std::vector<uint64_t>>> stores;
    IterateFoldersRecursive([&](StoreFolderInfo* entry) {
        auto store = entry->GetStore();
        if (!store)
            return;
        auto found = std::find_if(stores.begin(), stores.end(), [&](const auto& s) { return s.first == store; });
        // The store is entered before its folder is tested, so a store with nothing ticked is
        // written with an empty list, replacing an earlier selection instead of leaving it to come
        // back.
        if (found == stores.end())
            found = stores.insert(stores.end(), {store, {}});
        auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(entry->GetFolder());
        if (folder && entry->IsSelected())
            found->second.push_back(static_cast<uint64_t>(folder->GetRowId()));
    });
    for (const auto& [store, ids] : stores)
        WriteFinderFolderState(*preferences, store->GetStorePath(), ids);
}
