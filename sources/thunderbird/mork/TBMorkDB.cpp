#include "sources/thunderbird/mork/TBMorkDB.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "core/text/StringConversions.h"
#include "sources/thunderbird/mork/MorkCursorInterfaces.h"
#include "sources/thunderbird/mork/MorkFactory.h"
#include "sources/thunderbird/mork/MorkStdioFile.h"
#include "sources/thunderbird/mork/MorkThumb.h"

namespace TBMork {

namespace {

constexpr char kOpenFailed[] = "Failed to initialize MorkDB";

// The engine factory of the process, made once and released at exit.
class FactoryHolder {
public:
    ~FactoryHolder()
    {
        if (mFactory)
            mFactory->Release();
    }
    nsIMdbFactory* Get()
    {
        std::call_once(mOnce, [this] {
            mFactory = CreateFactory();
            if (mFactory)
                mFactory->AddRef();
        });
        return mFactory;
    }

private:
    std::once_flag mOnce;
    nsIMdbFactory* mFactory = nullptr;
};

nsIMdbFactory* ProcessFactory()
{
    static FactoryHolder holder;
    return holder.Get();
}

// Builds the engine's file object over a C stream opened for reading only, so a running mail
// client may keep writing the file meanwhile; null when the stream cannot be used.
nsIMdbFile* OpenReadOnlyFile(morkEnv* ev, morkFactory* factory, const std::string& inPath)
{
    FILE* stream = std::fopen(inPath.c_str(), "rb");
    auto* file = MorkNewNode<morkStdioFile>(ev, &factory->mFactory_Heap, &factory->mFactory_Heap, stream,
                                            inPath.c_str(), true);
    if (!file) {
        if (stream)
            std::fclose(stream);
        return nullptr;
    }
    if (file->mStdioFile_File)
        file->SetFileIoOpen(true);
    else if (stream)
        std::fclose(stream);
    file->AddRef();
    if (ev->Bad()) {
        file->Release();
        return nullptr;
    }
    return static_cast<nsIMdbFile*>(file);
}

}  // namespace

MorkDBContext::MorkDBContext(const std::u16string& inPath)
{
    nsIMdbFactory* factoryInterface = ProcessFactory();
    auto* factory = factoryInterface ? dynamic_cast<morkFactory*>(factoryInterface) : nullptr;
    if (!factory)
        throw std::runtime_error(kOpenFailed);
    if (factory->CreateEnvironment(nullptr, &environment) || !environment)
        throw std::runtime_error(kOpenFailed);
    environment->SetAutoClear(1);
    auto* ev = static_cast<morkEnv*>(environment);

    nsIMdbFile* file = OpenReadOnlyFile(ev, factory, DraveneStringUtilities::WideToUTF8(inPath));
    mdb_bool canOpen = 0;
    nsIMdbThumb* thumb = nullptr;
    if (file) {
        factory->CanOpenAsPort(environment, file, &canOpen, nullptr);
        if (canOpen) {
            const mdbOpenPolicy policy;
            factory->OpenStoreFromFile(environment, nullptr, file, &policy, &thumb);
        }
        file->Release();
    }
    if (thumb) {
        mdb_err err = 0;
        mdb_bool done = 0;
        mdb_bool broken = 0;
        do {
            err = thumb->DoStep(environment, nullptr, nullptr, &done, &broken);
        } while (!err && !broken && !done);
        if (!err && done && !broken)
            err = factory->StoreFromThumb(environment, thumb, &store);
        thumb->Release();
        if (err && store) {
            store->Release();
            store = nullptr;
        }
    }
    if (!store) {
        environment->Release();
        environment = nullptr;
        throw std::runtime_error(kOpenFailed);
    }
}

MorkDBContext::~MorkDBContext()
{
    if (store)
        store->Release();
    if (environment)
        environment->Release();
}

MorkTableContext::MorkTableContext(std::shared_ptr<MorkDBContext> inDatabase, nsIMdbTable* inTable)
    : database(std::move(inDatabase)), table(inTable)
{
}

MorkTableContext::~MorkTableContext()
{
    if (table)
        table->Release();
}

MorkRowContext::MorkRowContext(std::shared_ptr<MorkDBContext> inDatabase, nsIMdbRow* inRow)
    : database(std::move(inDatabase)), row(inRow)
{
}

MorkRowContext::~MorkRowContext()
{
    if (row)
        row->Release();
}

MorkDB::MorkDB(const std::u16string& inPath) : mContext(std::make_shared<MorkDBContext>(inPath)) {}

uint32_t MorkDB::TokenForName(const std::string& inName) const
{
    mdb_token token = 0;
    if (mContext->store->NameToToken(mContext->environment, inName.c_str(), &token))
        return 0;
    return token;
}

std::shared_ptr<MorkTableContext> MorkDB::FindTable(uint32_t inScope, uint32_t inTableId) const
{
    const mdbOid oid{inScope, inTableId};
    nsIMdbTable* table = nullptr;
    if (mContext->store->GetTable(mContext->environment, &oid, &table) || !table) {
        if (table)
            table->Release();
        return {};
    }
    return std::make_shared<MorkTableContext>(mContext, table);
}

}  // namespace TBMork
