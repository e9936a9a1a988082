// Shared types of the easy and multi transfer wrappers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Bytes expected to download, downloaded, expected to upload, uploaded; returning 1 aborts.
using CurlProgressFunction = std::function<int(int64_t, int64_t, int64_t, int64_t)>;

// Request header pairs; each becomes the line name + ": " + value.
using CurlHeaderPairs = std::vector<std::pair<std::string, std::string>>;

// How a request carries its body, fixed when the request is prepared: a plain request (GET or a
// custom method), a POST, or an upload (PUT, and FTP/SFTP uploads).
enum class CurlRequestKind {
    Plain,
    Post,
    Upload,
};
