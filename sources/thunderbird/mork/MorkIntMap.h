// Maps keyed by a 32-bit integer: the general integer map, the node maps of spaces by scope and
// the column indexes of a row space (atom id to row).
#pragma once

#include "sources/thunderbird/mork/MorkMap.h"

class morkRowSpace;
class morkAtomSpace;
struct morkRow;

constexpr mork_derived morkDerived_kIntMap = MorkKind('i', 'M');
constexpr mork_derived morkDerived_kNodeMap = MorkKind('n', 'M');
constexpr mork_derived morkDerived_kRowSpaceMap = MorkKind('r', 'Z');
constexpr mork_derived morkDerived_kAtomSpaceMap = MorkKind('a', 'Z');
constexpr mork_derived morkDerived_kAtomRowMap = MorkKind('a', 'R');
constexpr mork_size morkIntMap_kStartSlotCount = 256;

class morkIntMap : public morkMap {
public:
    morkIntMap(morkEnv* ev, mork_usage inUsage, mork_size inValSize, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap,
               bool inHoldChanges);
    bool KeyEqual(morkEnv* ev, const void* inMemberKey, const void* inProbeKey) override;
    mork_u4 KeyHash(morkEnv* ev, const void* inKey) override;

    bool PutInt(morkEnv* ev, mork_u4 inKey, void* inValue);
    bool DropInt(morkEnv* ev, mork_u4 inKey);
    void* GetInt(morkEnv* ev, mork_u4 inKey);
};

// Holds a use of every node it maps.
class morkNodeMap : public morkIntMap {
public:
    morkNodeMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    ~morkNodeMap() override;
    bool PutNode(morkEnv* ev, mork_u4 inKey, morkNode* ioNode);
    morkNode* LookupNode(morkEnv* ev, mork_u4 inKey);
    // Cuts every node's use and empties the map.
    void CutAllNodes(morkEnv* ev);

protected:
    void CloseBody(morkEnv* ev) override;

private:
    // The last node found, valid while the map's seed is the one it was found under: a load
    // looks up the same space for every cell and row.
    mork_u4 mNodeMap_LastKey = 0;
    morkNode* mNodeMap_LastNode = nullptr;
    mork_seed mNodeMap_LastSeed = 0;
};

class morkRowSpaceMap : public morkNodeMap {
public:
    morkRowSpaceMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    morkRowSpace* GetRowSpace(morkEnv* ev, mork_scope inScope);
};

class morkAtomSpaceMap : public morkNodeMap {
public:
    morkAtomSpaceMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap);
    morkAtomSpace* GetAtomSpace(morkEnv* ev, mork_scope inScope);
};

// A column index: the atom id of a row's value in one column, mapped to the row.
class morkAtomRowMap : public morkIntMap {
public:
    mork_column mAtomRowMap_IndexColumn = 0;

    morkAtomRowMap(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioNodeHeap, nsIMdbHeap* ioSlotHeap,
                   mork_column inIndexColumn);
    void AddRow(morkEnv* ev, morkRow* ioRow);
    void CutRow(morkEnv* ev, morkRow* ioRow);
    morkRow* GetAid(morkEnv* ev, mork_aid inAid) { return static_cast<morkRow*>(GetInt(ev, inAid)); }
};
