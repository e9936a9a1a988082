// One full pass over a source store written as tab-separated lines, for tests and reviewers:
//   folder <TAB> full name <TAB> folder id <TAB> item count
//   item <TAB> folder full name <TAB> SHA-256 of the item's RFC 822 bytes <TAB> subject
// Sub-folders in name order, so the text is the same on every file system. A failed item (also an
// e-mail whose RFC 822 form cannot be made) is written with "failed" in place of the hash and its
// status as subject. With summaries, each item line is instead
//   item <TAB> folder full name <TAB> asset type <TAB> size <TAB> address count <TAB> summary
// with line breaks written as "\r" and "\n"; the address count is that of an e-mail's senders,
// reply-to entries and recipients, 0 for other kinds.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"

namespace VelmoorTest {

inline std::string SHA256Hex(const void* bytes, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

inline std::string SHA256Hex(const std::string& bytes)
{
    return SHA256Hex(bytes.data(), bytes.size());
}

// The RFC 822 bytes of an e-mail item (its EML form).
inline std::string RFC822Bytes(DraveneMIMEEngineCommon::IEmailAsset& email, int* status = nullptr)
{
    auto out = std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>();
    const int result = email.ConvertToEML(out, nullptr, nullptr);
    if (status)
        *status = result;
    return std::string(out->Data()->begin(), out->Data()->end());
}

// The summary on one line: carriage returns and line feeds written as "\r" and "\n".
inline std::string OneLine(const std::u16string& text)
{
    std::string line;
    for (const char c : DraveneStringUtilities::WideToUTF8(text)) {
        if (c == '\r')
            line += "\\r";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

inline void WriteFolderCatalog(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder, std::ostream& out,
                               bool summaries = false)
{
    using namespace DraveneMIMEEngineCommon;
    using DraveneStringUtilities::WideToUTF8;
    const std::string fullName = WideToUTF8(folder->GetFullName());
    out << "folder\t" << fullName << '\t' << folder->GetFolderId() << '\t' << folder->GetAssetCount() << '\n';
    // Containers of some stores have no items and answer the base's exception.
    std::shared_ptr<IAssetIterator> items;
    try {
        items = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    } catch (const std::runtime_error&) {
        items = nullptr;
    }
    if (items && items->Initialize() == 0) {
        for (; items->IsValid(); items->Increment()) {
            auto result = items->Dereference();
            if (summaries && result && result->GetStatusCode() == 0 && result->GetAsset()) {
                auto asset = result->GetAsset();
                size_t addresses = 0;
                if (auto mail = std::dynamic_pointer_cast<IEmailAsset>(asset))
                    addresses = mail->GetAddresses({AddressFrom, AddressSender, AddressTo, AddressCc, AddressBcc,
                                                    AddressReplyTo})
                                    .size();
                out << "item\t" << fullName << '\t' << asset->GetAssetType() << '\t' << asset->GetSize() << '\t'
                    << addresses << '\t' << OneLine(asset->GetDisplayName()) << '\n';
                continue;
            }
            auto email = result ? std::dynamic_pointer_cast<IEmailAsset>(result->GetAsset()) : nullptr;
            if (!email || result->GetStatusCode() != 0) {
                out << "item\t" << fullName << "\tfailed\t" << (result ? result->GetStatusCode() : -1) << '\n';
                continue;
            }
            int status = 0;
            const std::string bytes = RFC822Bytes(*email, &status);
            if (status != 0) {
                out << "item\t" << fullName << "\tfailed\t" << status << '\n';
                continue;
            }
            out << "item\t" << fullName << '\t' << SHA256Hex(bytes) << '\t' << WideToUTF8(email->GetSubject()) << '\n';
        }
    }
    auto children = folder->GetSubFolders();
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a->GetName() < b->GetName(); });
    for (const auto& child : children)
        WriteFolderCatalog(child, out, summaries);
}

inline void WriteStoreCatalog(DraveneMIMEEngineCommon::IAssetStore& store, std::ostream& out, bool summaries = false)
{
    if (auto root = store.GetRootFolder(0))
        WriteFolderCatalog(root, out, summaries);
}

}  // namespace VelmoorTest
