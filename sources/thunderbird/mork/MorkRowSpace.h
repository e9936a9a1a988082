// The row space of one scope: its rows by oid, its tables by id, automatic row and table ids,
// and up to eight column indexes that find a row by the value in one column.
#pragma once

#include "sources/thunderbird/mork/MorkIntMap.h"
#include "sources/thunderbird/mork/MorkPointerMaps.h"
#include "sources/thunderbird/mork/MorkSpace.h"

class morkTable;

constexpr mork_derived morkDerived_kRowSpace = MorkKind('r', 'S');
constexpr mork_count morkRowSpace_kMaxIndexCount = 8;
constexpr mork_count morkRowSpace_kPrimeCacheSize = 17;
constexpr mork_num morkRowSpace_kIdTries = 8;

// The store keeps one of these per scope in its map, and the map's use is what keeps the space
// alive once RowSpaceForScope cuts the creation use.
class morkRowSpace : public morkSpace {
public:
    nsIMdbHeap* mRowSpace_SlotHeap = nullptr;
    morkRowMap mRowSpace_Rows;
    morkTableMap mRowSpace_Tables;
    // Both counters belong to this space alone, so table 1 can exist in two scopes; an id names a
    // table or row only together with its scope.
    mork_tid mRowSpace_NextTableId = 1;
    mork_rid mRowSpace_NextRowId = 1;
    mork_count mRowSpace_IndexCount = 0;
    // Empty slots are null; if each index takes one slot, the limit of eight leaves at least nine
    // of the 17 empty.
    morkAtomRowMap* mRowSpace_IndexCache[morkRowSpace_kPrimeCacheSize] = {};

    morkRowSpace(morkEnv* ev, mork_usage inUsage, mork_scope inScope, morkStore* ioStore, nsIMdbHeap* ioHeap,
                 nsIMdbHeap* ioSlotHeap);
    ~morkRowSpace() override;

    bool IsRowSpace() const { return HasKind(morkDerived_kRowSpace); }
    morkRow* CreateRow(morkEnv* ev);
    // OidToRow looks in mRowSpace_Rows before it calls this, while NewRowWithOidInternal passes
    // the oid on without a lookup.
    morkRow* CreateRowWithOid(morkEnv* ev, const mdbOid& inOid);
    morkTable* CreateTable(morkEnv* ev, mork_kind inTableKind, bool inMustBeUnique, const mdbOid* inOptionalMetaRowOid);
    // OidToTable passes morkStore_kNoneKind here, and NewTableWithOid sets the wanted kind on the
    // table afterwards.
    morkTable* CreateTableWithId(morkEnv* ev, mork_tid inTid, mork_kind inTableKind, const mdbOid* inOptionalMetaRowOid);
    morkTable* TableOfKind(morkEnv* ev, mork_kind inTableKind);
    morkTable* FindTableByTid(morkEnv* ev, mork_tid inTid);
    morkAtomRowMap* FindIndex(morkEnv* ev, mork_column inColumn);
    morkAtomRowMap* IndexForColumn(morkEnv* ev, mork_column inColumn);
    morkRow* RowByColumnValue(morkEnv* ev, mork_column inColumn, const mdbYarn* inYarn);

protected:
    void CloseBody(morkEnv* ev) override;

private:
    mork_rid MakeNewRowId(morkEnv* ev);
    mork_tid MakeNewTableId(morkEnv* ev);
    void DirtyAfterCreate(morkEnv* ev);
    void ReleaseIndex(morkEnv* ev, morkAtomRowMap* ioIndex);
};
