#include "support/address_parts.hpp"

namespace kestrawl {
namespace {

// Where the user information of the address lies: from `begin` up to the "@" at `at`; at is
// npos when there is none. The authority starts after "scheme://" (or at the start of an
// address written without a scheme) and ends at the first "/", "?" or "#"; its user
// information runs to its last "@", as the transfer library reads it.
struct UserInfo {
  size_t begin = 0;
  size_t at = std::string_view::npos;
};

UserInfo FindUserInfo(std::string_view address) {
  UserInfo info;
  const size_t pathStart = address.find_first_of("/?#");
  const size_t schemeEnd = address.find("://");
  if (schemeEnd != std::string_view::npos && schemeEnd < pathStart) info.begin = schemeEnd + 3;
  const size_t end = address.find_first_of("/?#", info.begin);
  const std::string_view authority =
      address.substr(info.begin, end == std::string_view::npos ? end : end - info.begin);
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) info.at = info.begin + at;
  return info;
}

} // namespace

std::string WithMaskedPassword(std::string_view address) {
  const UserInfo info = FindUserInfo(address);
  if (info.at == std::string_view::npos) return std::string(address);
  const size_t colon = address.substr(info.begin, info.at - info.begin).find(':');
  if (colon == std::string_view::npos || info.begin + colon + 1 == info.at) {
    return std::string(address);
  }
  std::string masked(address.substr(0, info.begin + colon + 1));
  masked += "***";
  masked += address.substr(info.at);
  return masked;
}

std::string WithoutUserInfo(std::string_view address) {
  const UserInfo info = FindUserInfo(address);
  if (info.at == std::string_view::npos) return std::string(address);
  std::string bare(address.substr(0, info.begin));
  bare += address.substr(info.at + 1);
  return bare;
}

std::string AddressBreakFault(std::string_view address) {
  if (address.find_first_of("\r\n") != std::string_view::npos) {
    return "The address holds a line break";
  }
  if (address.find('\0') != std::string_view::npos) return "The address holds a NUL character";
  return {};
}

} // namespace kestrawl
