#include "streams/fs/PathTraits.h"

#include <optional>

#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"

namespace DVFileSystem {

namespace {

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

template <class T>
int CompareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareFTP(const FTPDrive* a, const FTPDrive* b)
{
    if (a == nullptr || b == nullptr)
        return CompareValues(a != nullptr, b != nullptr);
    if (int c = Sign(a->GetHost().compare(b->GetHost())))
        return c;
    return CompareValues(a->GetPort(), b->GetPort());
}

// A copy: a sign-in may give the record a new key while the paths are compared.
std::optional<std::string> AccountOf(const CloudDrive& drive)
{
    if (!drive.GetCredentials())
        return std::nullopt;
    return drive.GetCredentials()->GetAccountKey();
}

int CompareCloud(const CloudDrive* a, const CloudDrive* b)
{
    if (a == b)
        return 0;
    if (a == nullptr || b == nullptr)
        return CompareValues(a != nullptr, b != nullptr);
    if (int c = CompareValues(a->GetProviderType(), b->GetProviderType()))
        return c;
    const std::optional<std::string> accountA = AccountOf(*a);
    const std::optional<std::string> accountB = AccountOf(*b);
    if (!accountA || !accountB) {
        // Without an account only the very same drive is the same storage.
        if (accountA || accountB)
            return CompareValues(accountA.has_value(), accountB.has_value());
        return CompareValues(a, b);
    }
    return Sign(accountA->compare(*accountB));
}

}  // namespace

int CompareStorage(const DVPathTraits& a, const DVPathTraits& b)
{
    if (&a == &b)
        return 0;
    if (a.scheme != b.scheme)
        return CompareValues(a.scheme, b.scheme);
    switch (a.scheme) {
    case FTP: {
        auto* ftpA = dynamic_cast<const DVPathTraitsFTP*>(&a);
        auto* ftpB = dynamic_cast<const DVPathTraitsFTP*>(&b);
        if (ftpA == nullptr || ftpB == nullptr)
            return CompareValues(&a, &b);
        return CompareFTP(ftpA->drive.get(), ftpB->drive.get());
    }
    case Cloud: {
        auto* cloudA = dynamic_cast<const DVPathTraitsCloud*>(&a);
        auto* cloudB = dynamic_cast<const DVPathTraitsCloud*>(&b);
        if (cloudA == nullptr || cloudB == nullptr)
            return CompareValues(&a, &b);
        return CompareCloud(cloudA->drive.get(), cloudB->drive.get());
    }
    default:
        return 0;
    }
}

bool DVPathTraitsFile::IsEqual(const DVPathTraits& other) const
{
    return other.scheme == File;
}

bool DVPathTraitsFTP::IsEqual(const DVPathTraits& other) const
{
    return other.scheme == FTP && CompareStorage(*this, other) == 0;
}

bool DVPathTraitsCloud::IsEqual(const DVPathTraits& other) const
{
    return other.scheme == Cloud && CompareStorage(*this, other) == 0;
}

std::string StorageFailureText(const DVPathTraits* traits)
{
    if (traits == nullptr || traits->scheme != FTP)
        return {};
    const auto& drive = static_cast<const DVPathTraitsFTP*>(traits)->drive;
    return drive ? drive->GetFailureText() : std::string();
}

std::string StorageRequestFailureText(const DVPathTraits* traits)
{
    if (traits == nullptr || traits->scheme != FTP)
        return {};
    const auto& drive = static_cast<const DVPathTraitsFTP*>(traits)->drive;
    return drive ? drive->GetRequestFailureText() : std::string();
}

}  // namespace DVFileSystem
