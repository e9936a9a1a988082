// The base of every engine object that callers see: a bead with the nsIMdbObject interface and
// an interface reference count that owns the object once it is handed out.
#pragma once

#include "sources/thunderbird/mork/MorkBead.h"

constexpr mork_derived morkDerived_kObject = MorkKind('o', 'B');

class morkObject : public morkBead, public nsIMdbObject {
public:
    morkEnv* mObject_Env = nullptr;
    mork_u8 mObject_InterfaceRefs = 0;

    morkObject(morkEnv* ev, mork_usage inUsage, nsIMdbHeap* ioHeap, mork_color inColor);
    // For objects made before any environment exists.
    morkObject(mork_usage inUsage, nsIMdbHeap* ioHeap, mork_color inColor);
    ~morkObject() override;

    using morkNode::AddUse;
    using morkNode::CutUse;
    using morkNode::AddNodeRef;
    using morkNode::CutNodeRef;

    // nsISupports
    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override;
    mork_u4 AddRef() override;
    mork_u4 Release() override;

    // nsIMdbObject
    mdb_err IsFrozen(nsIMdbEnv* ev, mdb_bool* outFrozen) override;
    mdb_err GetMdbFactory(nsIMdbEnv* ev, void** outFactory) override;
    mdb_err GetWeakCount(nsIMdbEnv* ev, mdb_count* outCount) override;
    mdb_err GetUseCount(nsIMdbEnv* ev, mdb_count* outCount) override;
    mdb_err AddNodeRef(nsIMdbEnv* ev) override;
    mdb_err AddUse(nsIMdbEnv* ev) override;
    mdb_err CutNodeRef(nsIMdbEnv* ev) override;
    mdb_err CutUse(nsIMdbEnv* ev) override;
    mdb_err CloseObject(nsIMdbEnv* ev) override;
    mdb_err IsOpen(nsIMdbEnv* ev, mdb_bool* outOpen) override;

protected:
    void CloseBody(morkEnv* ev) override;
    morkEnv* DestructorEnv() const override { return mObject_Env; }
    // The interface a class answers for an identifier before the object's own; null when none.
    virtual void* ClassInterface(const mdbIID& inIID);
    // Deletes the object once its interface count reached zero.
    void DeleteFromRelease();
};
