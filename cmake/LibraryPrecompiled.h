// Standard headers that most of the system's sources include, compiled once per library.
// Heavy third-party headers (Qt, Boost, GMime) stay out: only the files that use them pay for them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
