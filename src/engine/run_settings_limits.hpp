// The design values and the bounds of the settings a run reads: the window's controls start
// from them and keep to them, and the command line's options take the same.
#pragma once

#include <cstdint>

namespace kestrawl {

// The start and finish boxes of both sequences, which have no bounds of their own.
inline constexpr int32_t kDesignStart = 0;
inline constexpr int32_t kDesignFinish = 1000;

// The minimum number of digits of both sequences.
inline constexpr int32_t kDesignDigitCount = 1;
inline constexpr int32_t kMinDigitCount = 1;
inline constexpr int32_t kMaxDigitCount = 30;

// "Abort after" n "consecutive errors".
inline constexpr int32_t kDesignAbortCount = 5;
inline constexpr int32_t kMinAbortCount = 5;
inline constexpr int32_t kMaxAbortCount = 500000;

// Transfers at the same time, and the least time between the starts of two requests.
inline constexpr int32_t kMostConnections = 16;
// The most retries a run may ask for (--retry).
inline constexpr int32_t kMostRetryCount = 100;
inline constexpr int32_t kMostDelayMs = 60000;

inline constexpr const char *kDesignFilePrefix = "File_";

} // namespace kestrawl
