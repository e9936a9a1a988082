// An environment with a recording error hook, a heap that counts its blocks, and stores made
// and opened as the factory would make them.
#pragma once

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkStore.h"

namespace MorkTest {

class RecordingHook final : public nsIMdbErrorHook {
public:
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

    mdb_err QueryInterface(const mdbIID&, void** outInterface) override
    {
        *outInterface = nullptr;
        return morkResult_kNoInterface;
    }
    mork_u4 AddRef() override { return 1; }
    mork_u4 Release() override { return 1; }
    mdb_err OnErrorString(nsIMdbEnv*, const char* inAscii) override
    {
        errors.emplace_back(inAscii);
        return 0;
    }
    mdb_err OnErrorYarn(nsIMdbEnv*, const mdbYarn*) override { return 0; }
    mdb_err OnWarningString(nsIMdbEnv*, const char* inAscii) override
    {
        warnings.emplace_back(inAscii);
        return 0;
    }
    mdb_err OnWarningYarn(nsIMdbEnv*, const mdbYarn*) override { return 0; }
    mdb_err OnAbortHintString(nsIMdbEnv*, const char*) override { return 0; }
    mdb_err OnAbortHintYarn(nsIMdbEnv*, const mdbYarn*) override { return 0; }
    void Clear()
    {
        errors.clear();
        warnings.clear();
    }
};

// Counts live blocks, and can look at a node's access byte at the moment it is freed.
class CountingHeap final : public nsIMdbHeap {
public:
    std::set<void*> live;
    int allocs = 0;
    int frees = 0;
    std::set<void*> watchedNodes;
    std::vector<mork_access> accessAtFree;

    mdb_err Alloc(nsIMdbEnv*, mdb_size inSize, void** outBlock) override
    {
        *outBlock = std::malloc(inSize ? inSize : 1);
        live.insert(*outBlock);
        ++allocs;
        return 0;
    }
    mdb_err Free(nsIMdbEnv*, void* inBlock) override
    {
        if (!inBlock)
            return 0;
        if (watchedNodes.count(inBlock))
            accessAtFree.push_back(static_cast<morkNode*>(inBlock)->mNode_Access);
        live.erase(inBlock);
        ++frees;
        std::free(inBlock);
        return 0;
    }
    mork_u8 GetUsedSize() override { return 0; }
};

struct EnvFixture {
    CountingHeap heap;
    RecordingHook hook;
    morkEnv env{morkUsage_kMember, nullptr, nullptr, &heap};
    // Stands in for the factory that makes stores; the store holds it by a weak reference.
    morkObject factory{morkUsage_kMember, nullptr, 0};

    EnvFixture() { env.SetErrorHook(&hook); }
    morkEnv* ev() { return &env; }
    bool LastErrorIs(const std::string& inText) const { return !hook.errors.empty() && hook.errors.back() == inText; }
    bool HasWarning(const std::string& inText) const
    {
        for (const auto& w : hook.warnings)
            if (w == inText)
                return true;
        return false;
    }

    // A store as handed out with one interface reference; opened stores record changes and
    // give atoms automatic ids.
    morkStore* NewStore(bool inOpened = true)
    {
        morkStore* store = MorkNewNode<morkStore>(&env, &heap, &factory, &heap);
        store->AddRef();
        if (inOpened)
            OpenStore(store);
        return store;
    }
    void OpenStore(morkStore* ioStore)
    {
        ioStore->mStore_CanAutoAssignAtomIdentity = 1;
        ioStore->mStore_CanDirty = 1;
        ioStore->SetCanDirtyEverywhere(&env, 1);
    }
};

inline mdbYarn YarnOf(const std::string& inText, mork_cscode inForm = 0)
{
    mdbYarn yarn;
    yarn.mYarn_Buf = const_cast<char*>(inText.data());
    yarn.mYarn_Fill = static_cast<mdb_fill>(inText.size());
    yarn.mYarn_Size = static_cast<mdb_size>(inText.size());
    yarn.mYarn_Form = inForm;
    return yarn;
}

inline std::string TextOf(const mdbYarn& inYarn)
{
    return std::string(static_cast<const char*>(inYarn.mYarn_Buf), inYarn.mYarn_Fill);
}

}  // namespace MorkTest
