// The answers of the system download (`URLDownloadToFile`), in the system's own numbering.
#pragma once

#include <cstdint>

namespace kestrawl {

inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u); // the file cannot be written
inline constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
inline constexpr int32_t INET_E_INVALID_URL = static_cast<int32_t>(0x800C0002u);
inline constexpr int32_t INET_E_RESOURCE_NOT_FOUND = static_cast<int32_t>(0x800C0005u);
inline constexpr int32_t INET_E_DOWNLOAD_FAILURE = static_cast<int32_t>(0x800C0008u);
inline constexpr int32_t INET_E_CONNECTION_TIMEOUT = static_cast<int32_t>(0x800C000Bu);
inline constexpr int32_t INET_E_REDIRECT_FAILED = static_cast<int32_t>(0x800C0014u);

// How many redirections the system download follows before it gives up.
inline constexpr long MaxRedirections = 20;

} // namespace kestrawl
