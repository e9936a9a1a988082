// The record every Mork engine object starts with: kind codes, access state, usage and the two
// reference counts (uses are strong references, refs count every reference).
#pragma once

#include <new>
#include <utility>

#include "sources/thunderbird/mork/MorkInterfaces.h"

class morkEnv;

constexpr mork_base morkBase_kNode = MorkKind('N', 'd');
constexpr mork_access morkAccess_kOpen = 'o';
constexpr mork_access morkAccess_kClosing = 'c';
constexpr mork_access morkAccess_kShut = 's';
constexpr mork_access morkAccess_kDead = 'd';
constexpr mork_able morkAble_kEnabled = 0x55;
constexpr mork_able morkAble_kDisabled = 0xAA;
constexpr mork_load morkLoad_kClean = 0x22;
constexpr mork_load morkLoad_kDirty = 0xDD;
constexpr mork_refs morkNode_kMaxRefCount = 0xFFFF;

class morkNode {
public:
    nsIMdbHeap* mNode_Heap = nullptr;
    mork_base mNode_Base = morkBase_kNode;
    mork_derived mNode_Derived = 0;
    mork_access mNode_Access = morkAccess_kOpen;
    mork_usage mNode_Usage = morkUsage_kNone;
    mork_able mNode_Mutable = morkAble_kEnabled;
    mork_load mNode_Load = morkLoad_kClean;
    mork_uses mNode_Uses = 1;
    mork_refs mNode_Refs = 1;

    // With an environment: a heap usage without a heap is an error.
    morkNode(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap);
    morkNode(mork_usage inUsage, nsIMdbHeap* ioHeap);
    explicit morkNode(mork_usage inUsage);
    morkNode(const morkNode&) = delete;
    morkNode& operator=(const morkNode&) = delete;
    virtual ~morkNode();

    // Takes an open node through closing to shut, running the class's close body on the way.
    void CloseNode(morkEnv* ev);
    virtual mdb_err CloseFromInterface(morkEnv* ev);
    virtual mork_uses AddUse(morkEnv* ev);
    virtual mork_refs CutUse(morkEnv* ev);
    mork_refs AddNodeRef(morkEnv* ev);
    mork_refs CutNodeRef(morkEnv* ev);

    bool IsNode() const { return mNode_Base == morkBase_kNode; }
    bool IsOpenNode() const { return mNode_Access == morkAccess_kOpen; }
    bool IsShutNode() const { return mNode_Access == morkAccess_kShut || mNode_Access == morkAccess_kDead; }
    bool IsDeadNode() const { return mNode_Access == morkAccess_kDead; }
    bool IsOpenOrClosingNode() const
    {
        return mNode_Access == morkAccess_kOpen || mNode_Access == morkAccess_kClosing;
    }
    bool IsFrozenNode() const { return mNode_Mutable == morkAble_kDisabled; }
    bool IsDirty() const { return mNode_Load == morkLoad_kDirty; }
    void SetNodeDirty() { mNode_Load = morkLoad_kDirty; }
    void SetNodeClean() { mNode_Load = morkLoad_kClean; }
    void MarkShut() { mNode_Access = morkAccess_kShut; }
    // True when both kind codes name the class.
    bool HasKind(mork_derived inDerived) const { return IsNode() && mNode_Derived == inDerived; }

    // Returns this node's memory to its heap after its destructor ran; a node without heap
    // (member, static, stack) is only marked dead.
    void ZapNode(morkEnv* ev);

protected:
    // Releases what the node holds; each class releases its own and then calls its base's.
    virtual void CloseBody(morkEnv* ev);
    // The environment a destructor closes a still-open node with.
    virtual morkEnv* DestructorEnv() const { return nullptr; }
    void BaseTeardown()
    {
        mNode_Access = morkAccess_kDead;
        mNode_Usage = morkUsage_kNone;
    }
};

// Error and warning reports that tolerate a missing environment (a destructor's close).
void MorkNodeError(morkEnv* ev, const char* inText);
void MorkNodeWarning(morkEnv* ev, const char* inText);
bool MorkEnvGood(morkEnv* ev);

// Allocates from a heap, reporting "nil pointer" or "out of memory" to the environment.
void* NewFromHeap(mork_u8 inSize, nsIMdbHeap* ioHeap, morkEnv* ev);

// Builds a node in a block of the heap; the node records the heap as its own.
template <class T, class... Args>
T* MorkNewNode(morkEnv* ev, nsIMdbHeap* ioHeap, Args&&... args)
{
    void* block = NewFromHeap(sizeof(T), ioHeap, ev);
    if (!block)
        return nullptr;
    return new (block) T(ev, morkUsage_kHeap, ioHeap, std::forward<Args>(args)...);
}

// Closes (when still open), destroys and frees a node built by MorkNewNode.
void MorkDeleteNode(morkEnv* ev, morkNode* ioNode);

// Member assignments that keep the counts of the nodes they hold.
void AssignNodeUseImpl(morkEnv* ev, morkNode* inNew, morkNode** ioSlot);
void AssignNodeRefImpl(morkEnv* ev, morkNode* inNew, morkNode** ioSlot);
void AssignInterfaceImpl(morkEnv* ev, nsISupports* inNew, nsISupports** ioSlot);

template <class T>
void AssignNodeUse(morkEnv* ev, T* inNew, T** ioSlot)
{
    morkNode* slot = *ioSlot;
    AssignNodeUseImpl(ev, inNew, &slot);
    *ioSlot = static_cast<T*>(slot);
}

template <class T>
void AssignNodeRef(morkEnv* ev, T* inNew, T** ioSlot)
{
    morkNode* slot = *ioSlot;
    AssignNodeRefImpl(ev, inNew, &slot);
    *ioSlot = static_cast<T*>(slot);
}

template <class T>
void AssignInterface(morkEnv* ev, T* inNew, T** ioSlot)
{
    nsISupports* slot = *ioSlot;
    AssignInterfaceImpl(ev, inNew, &slot);
    *ioSlot = static_cast<T*>(slot);
}

void AssignHeap(morkEnv* ev, nsIMdbHeap* inNew, nsIMdbHeap** ioSlot);

// The engine's plain allocation: never null for a non-zero size; ends the process with
// "out of memory: 0x… bytes requested" when the C runtime allocator fails.
void* MorkPlainAlloc(size_t inSize);
void MorkPlainFree(void* inBlock);

// The default heap over the C runtime allocator.
class orkinHeap final : public nsIMdbHeap {
public:
    mdb_err Alloc(nsIMdbEnv* ev, mdb_size inSize, void** outBlock) override;
    mdb_err Free(nsIMdbEnv* ev, void* inBlock) override;
    mork_u8 GetUsedSize() override { return mUsedSize; }

private:
    mork_u8 mUsedSize = 0;
};
