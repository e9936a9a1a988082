// Which storage a path lives on: the local disk, an FTP server or a cloud drive. A traits object
// never changes after construction; all paths of one space connection share one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class FTPDrive;
class CloudDrive;

namespace DVFileSystem {

enum DVPathScheme : int32_t {
    File = 0,
    FTP = 1,
    Cloud = 2,
};

class DVPathTraits {
public:
    explicit DVPathTraits(DVPathScheme scheme) : scheme(scheme) {}
    virtual ~DVPathTraits() = default;

    // Whether the other traits name the same storage.
    virtual bool IsEqual(const DVPathTraits& other) const = 0;

    const DVPathScheme scheme;
};

// All local paths share one name space.
class DVPathTraitsFile : public DVPathTraits {
public:
    DVPathTraitsFile() : DVPathTraits(File) {}
    bool IsEqual(const DVPathTraits& other) const override;
};

// Equal to other FTP traits whose drive has the same host (byte-wise) and port; user names do not
// take part.
class DVPathTraitsFTP : public DVPathTraits {
public:
    explicit DVPathTraitsFTP(std::shared_ptr<FTPDrive> drive) : DVPathTraits(FTP), drive(std::move(drive)) {}
    bool IsEqual(const DVPathTraits& other) const override;

    const std::shared_ptr<FTPDrive> drive;
};

// Equal to other cloud traits over the same drive object, or over a drive of the same provider
// kind and account key.
class DVPathTraitsCloud : public DVPathTraits {
public:
    explicit DVPathTraitsCloud(std::shared_ptr<CloudDrive> drive) : DVPathTraits(Cloud), drive(std::move(drive)) {}
    bool IsEqual(const DVPathTraits& other) const override;

    const std::shared_ptr<CloudDrive> drive;
};

// A strict weak order of storages that agrees with IsEqual: equal storages compare as neither
// less nor greater, and the order of different ones never changes.
int CompareStorage(const DVPathTraits& a, const DVPathTraits& b);

// What the user is told of the storage beyond that it could not be reached, as its drive's last
// request found it (an FTP server whose certificate could not be verified); empty when nothing
// more is known, and for null traits.
std::string StorageFailureText(const DVPathTraits* traits);
// Why the storage's last request failed (the server refused the login, could not be reached, or
// refused the request), as its drive keeps it; empty after a success, and for null traits.
std::string StorageRequestFailureText(const DVPathTraits* traits);

}  // namespace DVFileSystem
