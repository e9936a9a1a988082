// The archive's folders that hold items: a contact list or a calendar (one parsed list file each,
// one item per element) and a mail folder (one message per file of its entry node, nested mail
// folders from its sub-nodes).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "sources/olm/OLMArchiveStore.h"

namespace DraveneMIMEEngineCommon {

// A contact list or a calendar: named like its list file without ".xml", counted by the list's
// "elementCount" attribute.
class OLMListFolder : public OLMAssetFolder {
public:
    OLMListFolder(std::shared_ptr<pugi::xml_document> document, std::weak_ptr<IAssetStore> store,
                  std::shared_ptr<AssetFolderBase> parent, std::shared_ptr<OLMArchiveEntry> entry, int folderType,
                  const char* listElement);

    std::shared_ptr<pugi::xml_document> GetDocument() const { return document_; }
    const char* GetListElement() const { return listElement_; }

private:
    std::shared_ptr<pugi::xml_document> document_;
    const char* listElement_;
};

class OLMContactsFolder : public OLMListFolder {
public:
    OLMContactsFolder(std::shared_ptr<pugi::xml_document> document, std::weak_ptr<IAssetStore> store,
                      std::shared_ptr<AssetFolderBase> parent, std::shared_ptr<OLMArchiveEntry> entry);
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
};

class OLMCalendarFolder : public OLMListFolder {
public:
    OLMCalendarFolder(std::shared_ptr<pugi::xml_document> document, std::weak_ptr<IAssetStore> store,
                      std::shared_ptr<AssetFolderBase> parent, std::shared_ptr<OLMArchiveEntry> entry);
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
};

class OLMEmailFolder : public OLMAssetFolder {
public:
    OLMEmailFolder(std::shared_ptr<OLMArchiveEntry> entry, std::weak_ptr<IAssetStore> store,
                   std::shared_ptr<AssetFolderBase> parent, const std::u16string& name, uint64_t fileCount);

    // Builds the nested mail folders (once per child node) and refreshes them.
    int RefreshProperties() override;
    int LoadSubFolders() override;
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;

    // Nested mail folders deeper than this below the archive's mail folder are not built.
    static constexpr int kMaxNesting = 128;

private:
    int depth_ = 0;
    std::map<const OLMArchiveEntry*, std::shared_ptr<OLMEmailFolder>> built_;
};

}  // namespace DraveneMIMEEngineCommon
