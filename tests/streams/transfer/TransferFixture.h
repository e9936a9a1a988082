// The transfer thread around each test and small helpers for streams.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/log/GlobalLog.h"
#include "streams/ContainerData.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/CurlW.h"

namespace VelmoorTest {

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override { CurlMultiW::Initialize(); }
    void TearDown() override
    {
        CurlMultiW::Shutdown();
        DraveneCommon::LogLevel = savedLevel_;
    }

    static std::shared_ptr<DraveneMIMEEngineCommon::DVStringData> Sink()
    {
        return std::make_shared<DraveneMIMEEngineCommon::DVStringData>();
    }
    static std::shared_ptr<DraveneMIMEEngineCommon::DVStringData> Body(const std::string& text)
    {
        return std::make_shared<DraveneMIMEEngineCommon::DVStringData>(std::make_shared<std::string>(text));
    }
    static const std::string& Text(const std::shared_ptr<DraveneMIMEEngineCommon::DVStringData>& data)
    {
        return *data->Data();
    }

private:
    int32_t savedLevel_ = DraveneCommon::LogLevel;
};

}  // namespace VelmoorTest
