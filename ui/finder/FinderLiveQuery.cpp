// The finder's search field: the tokenizer, the live suggestions computed on a worker while the
// user types, the related keywords of a token and the history pop-up with its saved searches.

#include <set>

#include "core/sqlite/AppPreferences.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "search/QuerySuggestionProvider.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/FinderSearchHistory.h"
#include "ui/finder/FinderSuggestionRows.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/ListItems.h"
#include "ui/framework/SelectionViewModel.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::shared_ptr<SelectionViewModel> NewPopupList(std::vector<SelectionItemInfo> rows)
{
    std::shared_ptr<SelectionViewModel> list(new SelectionViewModel(0, "", ""),
                                             [](SelectionViewModel* model) { DeleteQObjectSafely(model); });
    list->SetItems(std::move(rows));
    return list;
}

}  // namespace

std::pair<std::string, std::string> DatabaseFinderViewModel::QueryTokenizer(std::string query)
{
    auto vocabulary = FinderSuggestions::VocabularyOfMode(searchMode_.load());
    return FinderSuggestions::TokenizeQuery(*vocabulary, query);
}

void DatabaseFinderViewModel::SetSuggestionPassHook(std::function<void(const QString&)> hook)
{
    std::lock_guard<std::mutex> hold(liveInputLock_);
    suggestionPassHook_ = std::move(hook);
}

void DatabaseFinderViewModel::handleLiveInput(const QString& text)
{
    // An empty pending text means no worker runs: storing one while a worker runs would let the
    // next keystroke start a second one.
    if (text.isEmpty())
        return;
    std::lock_guard<std::mutex> hold(liveInputLock_);
    const bool idle = pendingLiveText_.isEmpty();
    pendingLiveText_ = text;
    // A running worker picks the newest text up after its pass.
    if (!idle)
        return;
    auto self = std::static_pointer_cast<DatabaseFinderViewModel>(shared_from_this());
    DraveneCommon::RunDetached([self] { RunSuggestionPasses(self); });
}

void DatabaseFinderViewModel::RunSuggestionPasses(std::shared_ptr<DatabaseFinderViewModel> self)
{
    QString text;
    {
        std::lock_guard<std::mutex> hold(self->liveInputLock_);
        text = self->pendingLiveText_;
    }
    while (!text.isEmpty()) {
        self->SuggestionPass(text);
        std::lock_guard<std::mutex> hold(self->liveInputLock_);
        if (self->pendingLiveText_ == text) {
            self->pendingLiveText_.clear();
            return;
        }
        text = self->pendingLiveText_;
    }
}

void DatabaseFinderViewModel::SuggestionPass(const QString& text)
{
    std::function<void(const QString&)> hook;
    {
        std::lock_guard<std::mutex> hold(liveInputLock_);
        hook = suggestionPassHook_;
    }
    if (hook)
        hook(text);

    const int mode = searchMode_.load();
    auto vocabulary = FinderSuggestions::VocabularyOfMode(mode);
    const std::u16string wide = text.toStdU16String();
    const QuerySuggestionItemPtr item = vocabulary->ParseToken(wide);
    if (item && item->GetKind() == QuerySuggestionItemKind::Date) {
        if (auto date = std::dynamic_pointer_cast<QuerySuggestionItemDate>(item)) {
            Q_EMIT showDatePicker(QString::fromStdU16String(vocabulary->GetKeywordText(date->GetKeyword())),
                                  QDateTime::fromSecsSinceEpoch(date->GetDate()));
            return;
        }
    }

    // The stores come from one copy taken on the GUI thread, which may rebuild the rows meanwhile.
    QuerySuggestionProvider::StoreSet stores;
    for (const StoreChoice& choice : TakeSelection().stores) {
        if (auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(choice.store))
            stores.insert(store);
    }
    auto provider = std::make_shared<QuerySuggestionProvider>(FinderSuggestions::ProviderKindOfMode(mode),
                                                              std::move(stores));
    std::vector<QuerySuggestionItemPtr> items;
    for (auto& group : vocabulary->BuildSuggestions(wide, provider))
        items.push_back(group);
    auto list = NewPopupList(FinderSuggestions::BuildSuggestionRows(*vocabulary, items));
    DatabaseFinderViewModel* model = this;
    OnModelThread([model, list] { model->ShowPopupList(list, false); });
}

void DatabaseFinderViewModel::ShowPopupList(std::shared_ptr<SelectionViewModel> list, bool isHistory)
{
    list->setParent(this);
    popupList_ = list;
    Q_EMIT searchSuggestionsChanged(list.get(), isHistory);
}

QObject* DatabaseFinderViewModel::getRelatedKeywords(const QString& token)
{
    auto vocabulary = FinderSuggestions::VocabularyOfMode(searchMode_.load());
    const QueryKeyword keyword = vocabulary->GetTokenKeyword((token + QLatin1Char(':')).toStdU16String());
    auto* list = new ItemObjectList(this, nullptr);
    std::vector<QObject*> entries;
    for (QueryKeyword related : vocabulary->GetRelatedKeywords(keyword))
        entries.push_back(
            new IconInfoItem(list, "", DraveneStringUtilities::WideToUTF8(vocabulary->GetKeywordText(related))));
    list->AddObjects(entries);
    return list;
}

void DatabaseFinderViewModel::showSearchHistory()
{
    std::vector<SelectionItemInfo> rows;
    if (DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences())
        rows = FinderSearchHistory::BuildHistoryRows(*preferences);
    ShowPopupList(NewPopupList(std::move(rows)), true);
}

void DatabaseFinderViewModel::updateSearchSavestate(const QString& item, bool newState)
{
    if (DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences())
        FinderSearchHistory::UpdateSavedState(*preferences, Utf8Text(item), newState);
}
