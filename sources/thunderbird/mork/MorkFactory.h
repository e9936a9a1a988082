// The entry point of the Mork engine: makes environments and heaps, opens and creates files,
// checks whether a file is a Mork database, and makes stores through thumbs.
#pragma once

#include "sources/thunderbird/mork/MorkEnv.h"
#include "sources/thunderbird/mork/MorkStoreInterface.h"

class nsIMdbThumb;
class morkStore;

// What a caller asks of an open or a create; the engine requires one and reads none of it.
struct mdbOpenPolicy {
    mork_u4 mOpenPolicy_Reserved = 0;
};

class nsIMdbFactory : public nsISupports {
public:
    virtual mdb_err OpenExistingFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, const char* inFilePath, mdb_bool inFrozen,
                                     nsIMdbFile** outFile) = 0;
    virtual mdb_err CreateNewFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, const char* inFilePath,
                                  nsIMdbFile** outFile) = 0;
    virtual mdb_err CreateEnvironment(nsIMdbHeap* ioHeap, nsIMdbEnv** outEnv) = 0;
    virtual mdb_err CreateHeap(nsIMdbEnv* ev, nsIMdbHeap** outHeap) = 0;
    virtual mdb_err CanOpenAsPort(nsIMdbEnv* ev, nsIMdbFile* ioFile, mdb_bool* outCanOpen, mdbYarn* outFormat) = 0;
    virtual mdb_err OpenPortFromFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile* ioFile,
                                     const mdbOpenPolicy* inPolicy, nsIMdbThumb** outThumb) = 0;
    virtual mdb_err PortFromThumb(nsIMdbEnv* ev, nsIMdbThumb* ioThumb, nsIMdbStore** outStore) = 0;
    virtual mdb_err CanOpenAsStore(nsIMdbEnv* ev, nsIMdbFile* ioFile, mdb_bool* outCanOpenAsStore,
                                   mdb_bool* outCanOpenAsPort, mdbYarn* outFormat) = 0;
    virtual mdb_err OpenStoreFromFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile* ioFile,
                                      const mdbOpenPolicy* inPolicy, nsIMdbThumb** outThumb) = 0;
    virtual mdb_err StoreFromThumb(nsIMdbEnv* ev, nsIMdbThumb* ioThumb, nsIMdbStore** outStore) = 0;
    virtual mdb_err CreateStoreInFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile* ioFile,
                                      const mdbOpenPolicy* inPolicy, nsIMdbStore** outStore) = 0;

protected:
    ~nsIMdbFactory() = default;
};

constexpr mdb_err morkResult_kObjectNotConnected = 0x800401F8;
constexpr char morkFactory_kMorkHeader[] = "// <!-- <mdb:mork:z v=\"1.4\"/> -->";
constexpr mork_size morkFactory_kMorkHeaderSize = 33;
constexpr mork_size morkFactory_kHeaderProbeSize = 256;
constexpr mork_derived morkDerived_kFactory = MorkKind('F', 'c');

class morkFactory : public morkObject, public nsIMdbFactory {
public:
    morkEnv mFactory_Env;
    orkinHeap mFactory_Heap;

    explicit morkFactory(nsIMdbHeap* ioNodeHeap);
    ~morkFactory() override;

    bool IsFactory() const { return HasKind(morkDerived_kFactory); }
    nsIMdbFactory* FactoryInterface() { return static_cast<nsIMdbFactory*>(this); }
    // True when the file starts with the Mork header line.
    static bool HeaderIsMork(morkEnv* ev, nsIMdbFile* ioFile);

    mdb_err QueryInterface(const mdbIID& inIID, void** outInterface) override
    {
        return morkObject::QueryInterface(inIID, outInterface);
    }
    mork_u4 AddRef() override { return morkObject::AddRef(); }
    mork_u4 Release() override { return morkObject::Release(); }

    mdb_err OpenExistingFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, const char* inFilePath, mdb_bool inFrozen,
                             nsIMdbFile** outFile) override;
    mdb_err CreateNewFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, const char* inFilePath, nsIMdbFile** outFile) override;
    mdb_err CreateEnvironment(nsIMdbHeap* ioHeap, nsIMdbEnv** outEnv) override;
    mdb_err CreateHeap(nsIMdbEnv* ev, nsIMdbHeap** outHeap) override;
    mdb_err CanOpenAsPort(nsIMdbEnv* ev, nsIMdbFile* ioFile, mdb_bool* outCanOpen, mdbYarn* outFormat) override;
    mdb_err OpenPortFromFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile* ioFile, const mdbOpenPolicy* inPolicy,
                             nsIMdbThumb** outThumb) override;
    mdb_err PortFromThumb(nsIMdbEnv* ev, nsIMdbThumb* ioThumb, nsIMdbStore** outStore) override;
    mdb_err CanOpenAsStore(nsIMdbEnv* ev, nsIMdbFile* ioFile, mdb_bool* outCanOpenAsStore,
                           mdb_bool* outCanOpenAsPort, mdbYarn* outFormat) override;
    mdb_err OpenStoreFromFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile* ioFile, const mdbOpenPolicy* inPolicy,
                              nsIMdbThumb** outThumb) override;
    mdb_err StoreFromThumb(nsIMdbEnv* ev, nsIMdbThumb* ioThumb, nsIMdbStore** outStore) override;
    mdb_err CreateStoreInFile(nsIMdbEnv* ev, nsIMdbHeap* ioHeap, nsIMdbFile* ioFile, const mdbOpenPolicy* inPolicy,
                              nsIMdbStore** outStore) override;

protected:
    void CloseBody(morkEnv* ev) override;
    void* ClassInterface(const mdbIID& inIID) override;

private:
    morkStore* NewStore(morkEnv* ev, nsIMdbHeap* ioHeap);
};

// The one way to obtain a factory: returned with no interface reference; the caller adds one.
nsIMdbFactory* CreateFactory();
