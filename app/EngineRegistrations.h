// Makes every built store, drive and credential-refresher kind known to the engine's factories;
// called once before the agent manager starts, because opening a profile creates its stores.
#pragma once

namespace VMRAppCommon {

void RegisterEngineCreators();

}  // namespace VMRAppCommon
