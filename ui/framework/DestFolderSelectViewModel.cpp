#include "ui/framework/DestFolderSelectViewModel.h"

#include <QThread>
#include <QVariant>

#include "ui/framework/FolderSelectModels.h"

QObject* FindSubFolderByPath(DVFolderSelectModel* node, int index, const QString& path)
{
    const QStringList components = path.split(QLatin1Char('\\'));
    // Each step goes one level deeper, so the walk ends with the path's components.
    while (node != nullptr && index >= 0 && index < components.size()) {
        auto* found = qobject_cast<DVFolderSelectModel*>(node->getSubFolder(components[index]));
        if (found == nullptr)
            return nullptr;
        if (found->property("pathDesc").toString() == path)
            return found;
        node = found;
        ++index;
    }
    return nullptr;
}

DestFolderSelectViewModel::DestFolderSelectViewModel(const std::string& targetIcon, const std::string& targetName,
                                                     QObject* rootFolder, const std::string& initialPath)
    : targetIcon_(QmlText(targetIcon)), targetName_(QmlText(targetName)), rootFolder_(rootFolder)
{
    // An adopted root is a child, so it moves to the GUI thread with the model.
    if (rootFolder_ != nullptr && rootFolder_->parent() == nullptr && rootFolder_->thread() == thread())
        rootFolder_->setParent(this);
    const QString initial = QmlText(initialPath);
    auto* root = qobject_cast<DVFolderSelectModel*>(rootFolder_);
    if (initial.isEmpty() || initial == QStringLiteral("\\")) {
        destFolder_ = rootFolder_;
    } else if (root != nullptr && initial.startsWith(root->GetPathDesc(), Qt::CaseSensitive)) {
        // The walk starts at the first component below the root: a root described by a lone
        // backslash or a drive ends in its separator, a folder such as "\Inbox" does not.
        const QString& rootDesc = root->GetPathDesc();
        int first = static_cast<int>(rootDesc.count(QLatin1Char('\\')));
        if (!rootDesc.isEmpty() && !rootDesc.endsWith(QLatin1Char('\\')))
            ++first;
        destFolder_ = FindSubFolderByPath(root, first, initial);
    }
    MoveToGuiThread();
}

void DestFolderSelectViewModel::SetTitle(const std::string& title)
{
    title_ = QmlText(title);
}

void DestFolderSelectViewModel::SetDestInfo(const std::string& destInfo)
{
    OnModelThread([this, text = QmlText(destInfo)] { setDestInfo(text); });
}

void DestFolderSelectViewModel::SetDoneCallback(std::function<void(DVFolderSelectModel*)> callback)
{
    done_ = std::move(callback);
}

void DestFolderSelectViewModel::setDestFolder(QObject* folder)
{
    if (destFolder_ == folder)
        return;
    destFolder_ = folder;
    Q_EMIT destChanged();
}

void DestFolderSelectViewModel::setDestInfo(const QString& info)
{
    if (destInfo_ == info)
        return;
    destInfo_ = info;
    Q_EMIT destChanged();
}

void DestFolderSelectViewModel::doneClicked()
{
    if (destFolder_ != nullptr && done_)
        done_(qobject_cast<DVFolderSelectModel*>(destFolder_));
}
