// What the run counts per host: the host an address's requests go to, so that a run keeps to
// at most so many transfers at once to one host ("Per host" of the More Options dialog,
// kestrawl-cli --max-per-host), however many simultaneous downloads it has.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl {

// The most transfers at once to one host that a run may be given.
inline constexpr int32_t kMostPerHost = 16;

// The host of an address as the HTTP client reads it, in lower case, with its port
// ("example.org:443", the scheme's own port when none is written); empty when the address
// names no host. Two addresses whose requests go to the same server give the same text.
std::string HostKey(const std::string &address);

// The transfers at once to one host that a run with `connections` simultaneous downloads
// keeps to: perHost when it is set (1 and more) and lower, else the connections themselves.
int32_t TransfersPerHost(int32_t perHost, int32_t connections);

} // namespace kestrawl
