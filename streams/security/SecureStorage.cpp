/*
 * Holds the process-wide pointer to the key chain and the check, prompt and store cycle offered to
 * implementations of ISecureStorage. ResolveCredentials sends the secret it is given to the
 * verifier, prompts after a rejection and checks again with what was typed. It stores through the
 * object's own RemoveValue and SetValue, so a caller must not hold a non-recursive lock that those
 * two take.
 */
#include "streams/security/SecureStorage.h"

#include <atomic>

#include "core/threads/ICancelable.h"
#include "streams/security/AuthenticationUIProvider.h"
#include "streams/security/SecureStorageKeys.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Not owned: nothing here deletes the storage, and the pointer is null until
// SetSecureKeychainStorage runs.
std::atomic<ISecureStorage*> g_keychain {nullptr};

}  // namespace

ISecureStorage* GetSecureKeychainStorage()
{
    // Pairs with the release store below, so a thread that sees the pointer also sees the finished
    // object behind it.
    return g_keychain.load(std::memory_order_acquire);
}

void SetSecureKeychainStorage(ISecureStorage* storage)
{
    g_keychain.store(storage, std::memory_order_release);
}

int ISecureStorage::ResolveCredentials(std::string& key, std::string& secret,
                                       const std::shared_ptr<CredentialVerifier>& verifier, bool allowPrompt,
                                       bool accountEditable, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                       const std::shared_ptr<void>& context)
{
    if (!verifier)
        return SecureStorageSuccess;
    std::string service, account;
    DecodeBase64AndSplit(key, service, account);
    std::string enteredAccount = account, enteredSecret = secret;
    bool changed = false;
    std::shared_ptr<IAuthenticationUIPresenter> presenter;
    int prompts = 0;

    for (;;) {
        const int verdict = verifier->Check(enteredAccount, enteredSecret, cancel, context);
        if (verdict == 0) {
            // Compared with the caller's secret, so retyping the same password for the same
            // account leads to no write.
            changed = enteredSecret != secret;
            secret = enteredSecret;
        }
        // Tested before any prompt, so a cancelled run opens no sign-in window; it returns success
        // with nothing stored, even when a new secret has just been accepted.
        if (cancel && cancel->IsCancelled())
            return SecureStorageSuccess;
        if (verdict == 2 || verdict == 5) {
            if (!allowPrompt)
                return SecureStorageRejected;
            if (!presenter)
                presenter = AuthenticationUIProvider::Instance().GetPresenter(service);
            if (!presenter)
                return SecureStorageRejected;
            presenter->BeginAuthenticationUI();
            // The first prompt shows no error; from the second on, the user's own entry was
            // rejected.
            if (prompts++ > 0)
                presenter->ShowAuthenticationError();
            const bool supplied = presenter->GetAuthenticationDetails(enteredAccount, enteredSecret, accountEditable);
            presenter->EndAuthenticationUI();
            if (!supplied)
                return SecureStorageRejected;
            changed = true;
            continue;
        }
        if (verdict == 4)
            return SecureStorageCheckImpossible;

        if (!accountEditable || enteredAccount == account) {
            if (!changed)
                return SecureStorageSuccess;
            const int removed = RemoveValue(key);
            return removed == SecureStorageSuccess ? SetValue(key, enteredSecret) : removed;
        }
        // When "ann" becomes "bob", the value under service|ann is removed while `key` still names
        // it; then `key` becomes the text for service|bob, and whatever was stored there is
        // replaced.
        RemoveValue(key);
        key = JoinAndEncodeBase64(service, enteredAccount);
        RemoveValue(key);
        return SetValue(key, enteredSecret);
    }
}

}  // namespace DraveneMIMEEngineCommon
