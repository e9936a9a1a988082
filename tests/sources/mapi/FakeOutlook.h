// A fake Outlook for the tests of the program's MAPI layer: the in-memory MAPI installed, an
// Outlook over it that records opens and releases made off the MAPI task queue, and a check at
// the end that nothing MAPI handed out is still alive.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sources/mapi/MAPIQueue.h"
#include "tests/mapisim/SimOutlook.h"
#include "tests/mapisim/SimProvider.h"

namespace VelmoorTest {

class FakeOutlookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        provider_ = std::make_unique<mapisim::Provider>();
        outlook_ = std::make_unique<mapisim::Outlook>();
        outlook_->SetStrictThreads(true);
    }
    void TearDown() override
    {
        EXPECT_EQ(outlook_->OffQueueCalls(), std::vector<std::string> {});
        EXPECT_EQ(outlook_->LiveConnections(), 0u);
        outlook_.reset();
        EXPECT_EQ(provider_->LeakReport(), "");
        provider_.reset();
    }

    mapisim::Outlook& Outlook() { return *outlook_; }
    mapisim::Provider& Provider() { return *provider_; }

private:
    std::unique_ptr<mapisim::Provider> provider_;
    std::unique_ptr<mapisim::Outlook> outlook_;
};

}  // namespace VelmoorTest
