#include "ui/dashboard/ProfileKeyFile.h"

#include <openssl/crypto.h>

#include <fstream>

#include "assets/AssetStoreBase.h"
#include "core/text/Base64.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveStore.h"
#include "streams/security/RSAEncryption.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::RSAEncryption;

constexpr char kPemPrivateKeyHeader[] = "-----BEGIN PRIVATE KEY-----";
constexpr size_t kStoreKeyBytes = 32;

template <class Buffer>
void Wipe(Buffer& buffer)
{
    if (!buffer.empty())
        OPENSSL_cleanse(buffer.data(), buffer.size() * sizeof(buffer[0]));
    buffer.clear();
}

// ASCII letters only: the locale must not decide what a PEM header is.
bool EqualsIgnoringAsciiCase(const std::string& text, const char* expected)
{
    size_t at = 0;
    for (; expected[at] != '\0'; ++at) {
        if (at >= text.size())
            return false;
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(text[at]) != fold(expected[at]))
            return false;
    }
    return at == text.size();
}

struct Line {
    size_t begin;
    size_t end;
    bool terminated;
};

// Lines end at CR, LF or CR LF; the end is not part of the line.
std::vector<Line> SplitLines(const uint8_t* bytes, size_t count)
{
    std::vector<Line> lines;
    size_t start = 0;
    size_t at = 0;
    while (at < count) {
        if (bytes[at] == '\r' || bytes[at] == '\n') {
            lines.push_back({start, at, true});
            if (bytes[at] == '\r' && at + 1 < count && bytes[at + 1] == '\n')
                ++at;
            start = ++at;
        } else {
            ++at;
        }
    }
    if (start < count)
        lines.push_back({start, count, false});
    return lines;
}

void DecodeInto(const uint8_t* bytes, const Line& line, std::vector<uint8_t>& out)
{
    std::vector<char> text(bytes + line.begin, bytes + line.end);
    DraveneStringUtilities::Base64Decode(text, out);
    Wipe(text);
}

}  // namespace

ProfileKeyFileContent::~ProfileKeyFileContent()
{
    Wipe(pem);
    Wipe(storeKey);
    Wipe(publicKeyText);
}

void ReadProfileKeyFileContent(const uint8_t* bytes, size_t count, ProfileKeyFileContent& content)
{
    content.form = ProfileKeyFileContent::Unusable;
    if (!bytes || count == 0 || count > kMaxProfileKeyFileBytes)
        return;
    const std::vector<Line> lines = SplitLines(bytes, count);
    if (lines.empty() || !lines.front().terminated)
        return;
    std::string first(reinterpret_cast<const char*>(bytes) + lines[0].begin, lines[0].end - lines[0].begin);
    if (EqualsIgnoringAsciiCase(first, kPemPrivateKeyHeader)) {
        content.form = ProfileKeyFileContent::PemPrivateKey;
        content.pem = first;
        for (size_t at = 1; at < lines.size(); ++at) {
            content.pem += '\n';
            content.pem.append(reinterpret_cast<const char*>(bytes) + lines[at].begin, lines[at].end - lines[at].begin);
        }
        if (lines.back().terminated)
            content.pem += '\n';
        Wipe(first);
        return;
    }
    Wipe(first);
    if (lines.size() < 2 || lines[1].begin == lines[1].end)
        return;
    content.form = ProfileKeyFileContent::TwoLine;
    DecodeInto(bytes, lines[0], content.storeKey);
    std::vector<uint8_t> text;
    DecodeInto(bytes, lines[1], text);
    content.publicKeyText.assign(text.begin(), text.end());
    Wipe(text);
}

bool ReadProfileKeyFile(const std::u16string& path, ProfileKeyFileContent& content)
{
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(DVPlatform::ToHostPath(path), std::ios::binary);
        if (!in)
            return false;
        // One byte past the cap tells an oversized file without reading it all.
        bytes.resize(kMaxProfileKeyFileBytes + 1);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    ReadProfileKeyFileContent(bytes.data(), bytes.size(), content);
    Wipe(bytes);
    return true;
}

bool ResolveProfileKey(const ProfileKeyFileContent& content,
                       const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store,
                       std::shared_ptr<std::vector<uint8_t>>& storeKey, std::string& keyText)
{
    storeKey.reset();
    keyText.clear();
    if (content.form == ProfileKeyFileContent::PemPrivateKey) {
        auto privateKey = RSAEncryption::ReadPEMPrivateKey(content.pem);
        if (!privateKey || !privateKey.get())
            return false;
        if (auto archive = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveStore>(store))
            storeKey = archive->RecoverStoreKey(std::make_shared<RSAEncryption>(privateKey));
        keyText = RSAEncryption::WritePEMPublicKey(privateKey);
    } else if (content.form == ProfileKeyFileContent::TwoLine) {
        if (content.storeKey.size() == kStoreKeyBytes)
            storeKey = std::make_shared<std::vector<uint8_t>>(content.storeKey);
        keyText = content.publicKeyText;
    }
    if (!storeKey || storeKey->size() != kStoreKeyBytes) {
        if (storeKey)
            Wipe(*storeKey);
        storeKey.reset();
        return false;
    }
    return true;
}

bool ApplyProfileKeyFile(const std::shared_ptr<IVMRProfile>& profile,
                         const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store,
                         const std::u16string& path)
{
    if (!profile || !store)
        return false;
    ProfileKeyFileContent content;
    if (!ReadProfileKeyFile(path, content))
        return false;
    std::shared_ptr<std::vector<uint8_t>> storeKey;
    std::string keyText;
    if (!ResolveProfileKey(content, store, storeKey, keyText))
        return false;
    // The profile keeps the key it accepts: only the file's copies are wiped here.
    if (profile->SetStoreSecurity(profile->GetStoreUID(store), storeKey, keyText) != 0)
        return false;
    if (auto base = std::dynamic_pointer_cast<VMRProfileBase>(profile))
        DraveneCommon::RunDetached([base] { base->ReIndex(false); });
    return true;
}

}  // namespace VMRAppCommon
