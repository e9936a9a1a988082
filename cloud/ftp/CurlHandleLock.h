// One operation's hold on a shared curl wrapper: the owner's recursive mutex stays locked and the
// wrapper referenced until the lock goes.
#pragma once

#include <memory>
#include <mutex>

#include "streams/transfer/CurlW.h"

class CurlHandleLock {
public:
    CurlHandleLock(std::recursive_mutex& mutex, std::shared_ptr<CurlW> handle) : hold_(mutex), handle_(std::move(handle)) {}

    CurlW& operator*() const { return *handle_; }
    CurlW* operator->() const { return handle_.get(); }
    CURL* Easy() const { return handle_->Handle().get(); }

private:
    std::unique_lock<std::recursive_mutex> hold_;
    std::shared_ptr<CurlW> handle_;
};
