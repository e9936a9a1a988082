// A file or folder on the local disk, an FTP server or a cloud drive: shared traits that say which
// storage, and the path text in that storage's normal form. Local texts use backslashes and get
// no root added; FTP and cloud texts begin with "/" and use only "/".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "streams/fs/PathTraits.h"

namespace DVFileSystem {

class DVPath {
public:
    // The empty path: no path is set.
    DVPath() = default;
    // Normalises the text for the traits' scheme; null traits drop the text.
    DVPath(std::shared_ptr<DVPathTraits> traits, std::u16string text);

    // Callers test for null traits first.
    DVPathScheme GetScheme() const { return traits->scheme; }

    // Adds one component in place (see Combine).
    void Append(std::u16string_view component);
    DVPath Combine(std::u16string_view component) const;
    // Narrow components are text in the system code page.
    DVPath Combine(const std::string& component) const;
    DVPath Combine(const char* component) const;

    DVPath ParentPath() const;

    // Same storage and element-wise equal texts.
    bool operator!=(const DVPath& other) const;
    bool operator==(const DVPath& other) const { return !(*this != other); }
    // Element-wise within one storage; a fixed order between storages.
    bool operator<(const DVPath& other) const;

    std::shared_ptr<DVPathTraits> traits;
    std::u16string path;
};

}  // namespace DVFileSystem
