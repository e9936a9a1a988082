// Doubles of the key chain and its neighbours for store tests: a key chain in memory that follows
// the key chain's contract (fill the secret, ask the verifier, answer 0/1/4/5), a logger that
// keeps its lines, a cancel flag and a token refresher that hands out a fixed token.
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/OAuthTokenRefresher.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "streams/security/SecureStorage.h"

namespace VelmoorTest {

class MemoryKeychain : public DraveneMIMEEngineCommon::ISecureStorage {
public:
    int SetValue(const std::string& key, const std::string& secret) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        values[key] = secret;
        return 0;
    }
    int GetValue(std::string& key, std::string& secret,
                 const std::shared_ptr<DraveneMIMEEngineCommon::CredentialVerifier>& verifier, bool allowPrompt,
                 bool accountEditable, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                 const std::shared_ptr<void>& context) override
    {
        ++reads;
        if (locked)
            return 1;
        {
            std::lock_guard<std::mutex> hold(mutex);
            const auto found = values.find(key);
            if (found != values.end())
                secret = found->second;
        }
        return ResolveCredentials(key, secret, verifier, allowPrompt, accountEditable, cancel, context);
    }
    int RemoveValue(const std::string& key) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        values.erase(key);
        return 0;
    }
    std::string Value(const std::string& key)
    {
        std::lock_guard<std::mutex> hold(mutex);
        return values[key];
    }

    std::mutex mutex;
    std::map<std::string, std::string> values;
    std::atomic<bool> locked{false};
    std::atomic<int> reads{0};
};

// Installs a key chain for one test and puts the earlier one back.
class KeychainScope {
public:
    explicit KeychainScope(DraveneMIMEEngineCommon::ISecureStorage* keychain)
        : saved_(DraveneMIMEEngineCommon::GetSecureKeychainStorage())
    {
        DraveneMIMEEngineCommon::SetSecureKeychainStorage(keychain);
    }
    ~KeychainScope() { DraveneMIMEEngineCommon::SetSecureKeychainStorage(saved_); }

private:
    DraveneMIMEEngineCommon::ISecureStorage* saved_;
};

class LineLogger : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool, bool) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        lines.push_back(DraveneStringUtilities::WideToUTF8(message));
    }
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> GetDataStream() override { return {}; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
    bool Has(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::string All()
    {
        std::lock_guard<std::mutex> hold(mutex);
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";
        return text;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

class CancelSwitch : public DraveneCommon::ICancelable {
public:
    bool IsCancelled() override { return cancelled; }
    void Cancel() override { cancelled = true; }
    std::atomic<bool> cancelled{false};
};

class FixedTokenRefresher : public DraveneMIMEEngineCommon::IOAuthTokenRefresher {
public:
    explicit FixedTokenRefresher(std::string token) : token(std::move(token)) {}
    int RefreshToken(std::string&, std::string& accessToken, std::shared_ptr<DraveneCommon::ILogger>) override
    {
        ++calls;
        accessToken = token;
        return 0;
    }
    std::string token;
    std::atomic<int> calls{0};
};

}  // namespace VelmoorTest
