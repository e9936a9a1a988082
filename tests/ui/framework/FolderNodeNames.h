// The names of a folder node's loaded children, in list order.
#pragma once

#include <QString>

#include <vector>

#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"

namespace VelmoorUiTest {

inline std::vector<QString> ChildNames(const DVFolderSelectModel& node)
{
    std::vector<QString> names;
    if (ItemObjectList* children = node.GetSubFolders()) {
        for (qint64 i = 0; i < children->GetCount(); ++i)
            names.push_back(children->getObjectAtIndex(i)->property("name").toString());
    }
    return names;
}

}  // namespace VelmoorUiTest
