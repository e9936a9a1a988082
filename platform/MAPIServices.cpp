/*
 * Answers MAPI requests as a host without Outlook would, while an atomic counter records them
 * across threads.
 */
#include "platform/MAPIServices.h"

#include <atomic>

namespace DVPlatform {

namespace {

std::atomic<uint64_t> mapiCalls {0};

bool OutlookInstalled()
{
    return false;
}

}  // namespace

bool MAPISilentAutoInit()
{
    ++mapiCalls;
    return OutlookInstalled();
}

void MAPIUninitializeIfOutlookInstalled()
{
    ++mapiCalls;
}

MAPIInitGuard::MAPIInitGuard(bool initialize)
{
    if (!initialize)
        return;
    ++mapiCalls;
    initialized_ = OutlookInstalled();
}

MAPIInitGuard::~MAPIInitGuard()
{
    // The release is counted only after a successful initialisation, so here a guard adds at most
    // one call.
    if (initialized_)
        ++mapiCalls;
}

uint64_t MAPICallCount()
{
    return mapiCalls.load();
}

}  // namespace DVPlatform
