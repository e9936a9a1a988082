// The children of a folder, indexed uniquely by folder id (byte order) and by name (ignoring case).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Orders names by their upper-cased characters.
struct FolderNameLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};

// True when the names differ only in case (or not at all).
bool FolderNamesEqual(const std::u16string& a, const std::u16string& b);

template <class Folder>
class FolderChildIndex {
public:
    using Ptr = std::shared_ptr<Folder>;

    bool Contains(const Ptr& child) const
    {
        auto it = byId_.find(child->GetFolderId());
        return it != byId_.end() && it->second == child;
    }
    Ptr FindById(const std::string& id) const
    {
        auto it = byId_.find(id);
        return it == byId_.end() ? nullptr : it->second;
    }
    Ptr FindByName(const std::u16string& name) const
    {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : it->second;
    }
    // Inserts only when neither the id nor the name is taken.
    bool Insert(const Ptr& child)
    {
        const std::string id = child->GetFolderId();
        const std::u16string name = child->GetName();
        if (byId_.count(id) != 0 || byName_.count(name) != 0)
            return false;
        byId_.emplace(id, child);
        byName_.emplace(name, child);
        return true;
    }
    bool RemoveById(const std::string& id)
    {
        auto it = byId_.find(id);
        if (it == byId_.end())
            return false;
        Ptr child = it->second;
        byId_.erase(it);
        for (auto n = byName_.begin(); n != byName_.end(); ++n) {
            if (n->second == child) {
                byName_.erase(n);
                break;
            }
        }
        return true;
    }
    // Moves the child's id entry; refused (false, nothing changed) when another child has the id.
    bool RekeyId(const Ptr& child, const std::string& oldId, const std::string& newId)
    {
        auto taken = byId_.find(newId);
        if (taken != byId_.end() && taken->second != child)
            return false;
        byId_.erase(oldId);
        byId_[newId] = child;
        return true;
    }
    // Moves the child's name entry; refused when another child has the name in any case.
    bool RekeyName(const Ptr& child, const std::u16string& oldName, const std::u16string& newName)
    {
        auto taken = byName_.find(newName);
        if (taken != byName_.end() && taken->second != child)
            return false;
        auto old = byName_.find(oldName);
        if (old != byName_.end() && old->second == child)
            byName_.erase(old);
        byName_[newName] = child;
        return true;
    }
    // In folder-id order.
    std::vector<Ptr> All() const
    {
        std::vector<Ptr> all;
        all.reserve(byId_.size());
        for (const auto& entry : byId_)
            all.push_back(entry.second);
        return all;
    }
    size_t Size() const { return byId_.size(); }
    void Clear()
    {
        byId_.clear();
        byName_.clear();
    }

private:
    std::map<std::string, Ptr> byId_;
    std::map<std::u16string, Ptr, FolderNameLess> byName_;
};

}  // namespace DraveneMIMEEngineCommon
