// The data-stream interfaces through which all byte data of the system moves.
//
// One lock per object (DVLockable is a virtual base of every interface) and one position per
// object (DVDataSeekable is a virtual base of both sides). Operations ending in "_UnLocked" are
// called only while the caller holds the object's lock through DVDataLock or LockedData.
#pragma once

#include <cstdint>

namespace DraveneMIMEEngineCommon {

class DVLockable {
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual ~DVLockable() = default;
};

// Seek origins.
enum DVSeekOrigin : int {
    DVSeekBegin = 0,
    DVSeekCurrent = 1,
    DVSeekEnd = 2,
};

class DVDataSeekable : public virtual DVLockable {
public:
    // Returns the new absolute position; positions never go below 0.
    virtual uint64_t Seek_UnLocked(int64_t offset, int origin) = 0;
};

class DVDataStreamIn : public virtual DVLockable {
public:
    // 0 when the size is not known.
    virtual uint64_t GetSize_UnLocked() = 0;
    // Fewer bytes than asked only at the end of the data or after an error; 0: nothing more.
    virtual uint64_t Read_UnLocked(void* buffer, uint64_t count) = 0;
};

class DVDataStreamOut : public virtual DVLockable {
public:
    // Fewer bytes accepted than offered is a failure.
    virtual uint64_t Write_UnLocked(const void* bytes, uint64_t count) = 0;
    virtual bool Flush_UnLocked() = 0;
};

class DVResetable : public virtual DVLockable {
public:
    // Back to the initial state: position 0, underlying resources released.
    virtual void Reset_UnLocked() = 0;
};

// A stream that can be asked to keep its underlying resource (an open file) between operations
// that would otherwise release it each time. Holds count; the last release lets it go.
class DVHoldable : public virtual DVLockable {
public:
    virtual void HoldOpen_UnLocked() = 0;
    virtual void ReleaseHold_UnLocked() = 0;
};

class DVDataReadable : public DVDataStreamIn, public virtual DVDataSeekable {};

class DVDataWritable : public DVDataStreamOut, public virtual DVDataSeekable {};

class DVDataReadWrite : public DVDataReadable, public DVDataWritable {};

}  // namespace DraveneMIMEEngineCommon
