// The system's URL download function and `DownloadViaIE`, the second transfer back-end: a
// transfer of its own that follows redirections, honours the proxy environment variables
// and writes the file as the data arrives (under a temporary name until it is complete).
#pragma once

#include "support/transfer_timeouts.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrawl {

// Result codes of URLDownloadToFile, in the system's own numbering.
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u); // the file cannot be written
inline constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
inline constexpr int32_t INET_E_INVALID_URL = static_cast<int32_t>(0x800C0002u);
inline constexpr int32_t INET_E_RESOURCE_NOT_FOUND = static_cast<int32_t>(0x800C0005u);
inline constexpr int32_t INET_E_DOWNLOAD_FAILURE = static_cast<int32_t>(0x800C0008u);
inline constexpr int32_t INET_E_CONNECTION_TIMEOUT = static_cast<int32_t>(0x800C000Bu);
inline constexpr int32_t INET_E_REDIRECT_FAILED = static_cast<int32_t>(0x800C0014u);

// Fetches the address (http or https) into the named file. S_OK only when the resource was
// written to the file; otherwise another code, the destination left as it was and no
// partial file behind:
//   INET_E_INVALID_URL           the address cannot be used
//   INET_E_RESOURCE_NOT_FOUND    name lookup or connection failed, or 404 / 410
//   INET_E_CONNECTION_TIMEOUT    no connection, or nothing received, in time
//   INET_E_REDIRECT_FAILED       more than MaxRedirections redirections
//   INET_E_DOWNLOAD_FAILURE      any other status outside 2xx, or the transfer broke off
//   E_FAIL                       the file cannot be created or written
//   E_OUTOFMEMORY
int32_t URLDownloadToFile(const std::string &address, const std::string &fileName,
                          const TransferTimeouts &timeouts = ProgramTransferTimeouts()) noexcept;

inline constexpr long MaxRedirections = 20;

// True exactly when the system download function answers S_OK. The error text is set to
// "Unknown Error" first and keeps it, whatever the code; only an error thrown by the call
// puts its message there. Never throws.
bool DownloadViaIE(const std::string &address, const std::string &fileName, std::string &errorText,
                   const TransferTimeouts &timeouts = ProgramTransferTimeouts()) noexcept;

// While one of these lives, DownloadViaIE calls the given function in place of the system
// download function: lets tests give it any answer, S_FALSE and thrown errors included.
// Instances nest; the newest one answers.
class ScriptedSystemDownload {
public:
  using Function = std::function<int32_t(const std::string &address, const std::string &fileName)>;
  explicit ScriptedSystemDownload(Function function);
  ~ScriptedSystemDownload();
  ScriptedSystemDownload(const ScriptedSystemDownload &) = delete;
  ScriptedSystemDownload &operator=(const ScriptedSystemDownload &) = delete;

  int32_t Answer(const std::string &address, const std::string &fileName) const {
    return function_(address, fileName);
  }

private:
  Function function_;
  ScriptedSystemDownload *previous_;
};

} // namespace kestrawl
