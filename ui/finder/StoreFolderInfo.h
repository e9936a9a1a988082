// One line of a store's folder tree in the chooser and the finder: a folder, or a group of
// same-named folders shown as one entry. Entries live on the GUI thread; code on other threads
// reads a chooser's choice through its selection snapshot, never through the entries.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
class IAssetStore;
}  // namespace DraveneMIMEEngineCommon
namespace VMRAppCommon {
class IVMRProfile;
}  // namespace VMRAppCommon

class ItemObjectList;
class StoreInfo;
class QTimer;

class StoreFolderInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* subFolders READ GetSubFolders CONSTANT)
    Q_PROPERTY(QString name READ GetName NOTIFY attribChanged)
    Q_PROPERTY(QString uid READ GetUID CONSTANT)
    Q_PROPERTY(QString icon READ GetIcon CONSTANT)
    Q_PROPERTY(QString assetCount READ GetAssetCountText NOTIFY attribChanged)
    Q_PROPERTY(bool selected READ IsSelected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString tag READ GetTag WRITE setTag NOTIFY tagChanged)
    // The entry or any entry shown below it is checked: the line is drawn at full strength.
    Q_PROPERTY(bool branchSelected READ IsBranchSelected NOTIFY branchSelectedChanged)
    // The line's check box: 0 unticked, 1 partly chosen, 2 ticked (see GetCheckMark).
    Q_PROPERTY(int checkMark READ GetCheckMark NOTIFY branchSelectedChanged)
public:
    using FolderPtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>;
    // What the user and the workflows set on an entry, kept by folder id across rebuilds.
    struct Marks {
        bool selected = false;
        QString tag;
    };
    using MarksById = std::map<QString, Marks>;

    StoreFolderInfo(QObject* parent, StoreInfo* owner, FolderPtr folder);
    StoreFolderInfo(QObject* parent, StoreInfo* owner, std::vector<StoreFolderInfo*> members);
    ~StoreFolderInfo() override;

    QObject* GetSubFolders() const;
    ItemObjectList* GetSubFolderList() const { return subFolders_; }
    QString GetName() const;
    QString GetUID() const;
    QString GetIcon() const;
    QString GetAssetCountText() const;
    bool IsSelected() const { return selected_; }
    QString GetTag() const { return tag_; }
    bool IsBranchSelected() const;
    // What the line's box shows of the entry and everything shown below it: 2 when every entry
    // that counts is checked, 1 when some are, 0 when none is. An entry counts when it is checked
    // or holds items of its own; an unchecked account root or container of folders only follows
    // the folders below it.
    int GetCheckMark() const;
    bool IsGroup() const { return !members_.empty(); }
    const std::vector<StoreFolderInfo*>& GetMembers() const { return members_; }

    // Empty for a group.
    FolderPtr GetFolder() const { return folder_; }
    StoreInfo* GetOwner() const { return owner_; }
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> GetStore() const;
    std::shared_ptr<VMRAppCommon::IVMRProfile> GetProfile() const;
    // The counted sum for the entry's view mode over its folders.
    uint64_t GetCount() const;

    // Both store and signal on the entry's thread, queued from another, even when nothing changed.
    void SetSelected(bool selected);
    void SetTag(QString tag);

    // The entry (for a group its members, and the group selected when any member is), then
    // every shown entry below it, depth first. GUI thread only.
    void ForEachFolder(const std::function<void(StoreFolderInfo*)>& visit);
    // Every entry below and including this one, members of groups too, changing nothing.
    void VisitEntries(const std::function<void(StoreFolderInfo*)>& visit);
    // Rebuilds the shown entries below; true when the subtree holds items for the view mode.
    bool BuildSubFolders(int viewMode, bool mergeFolderPaths, bool hideEmptyFolder);

    // The marks of this subtree by uid, and their return onto a rebuilt one.
    void CollectMarks(MarksById& marks);
    void ApplyMarks(const MarksById& marks);

    // One attribChanged within 100 ms, however many changes are announced in that time.
    void ScheduleAttributeRefresh();

public Q_SLOTS:
    void setSelected(bool selected);
    void setTag(const QString& tag);
    // A click on the line: the entry and everything shown below it are unticked when the box shows
    // ticked, else ticked; with onlyThis, the entry alone flips.
    void toggleSelection(bool onlyThis);

Q_SIGNALS:
    void selectedChanged();
    void attribChanged();
    void tagChanged();
    void branchSelectedChanged();

private:
    std::vector<FolderPtr> Folders() const;
    void SetBranchSelectedRecursive(bool selected);
    // Adds the entry and the entries shown below it to the counts of GetCheckMark.
    void TallyMarks(bool& counted, bool& any, bool& all) const;
    void VisitBuilt(const std::function<void(StoreFolderInfo*)>& visit);
    void AnnounceBranchChange();
    void DropPreviousBuild();

    StoreInfo* owner_;
    FolderPtr folder_;
    std::vector<StoreFolderInfo*> members_;
    ItemObjectList* subFolders_;
    QString tag_;
    bool selected_ = false;
    bool mergedNames_ = false;
    int viewMode_ = 0;
    bool refreshPending_ = false;
    // Entries made by the last build (shown or not); the next build replaces them.
    std::vector<StoreFolderInfo*> built_;
};
