// The parts of a web address that must not travel further than the request: the user
// information ("user:password@" before the host), which is never shown in full nor made into
// a file name, and the line breaks and NUL bytes that would make it another address.
#pragma once

#include <string>
#include <string_view>

namespace kestrawl {

// The address with the password of its user information replaced by "***"
// ("http://user:***@host/a"); an address without a password is returned as it is.
std::string WithMaskedPassword(std::string_view address);

// The address without its user information ("http://host/a"), for the rules that take names
// from an address.
std::string WithoutUserInfo(std::string_view address);

// Empty when the address may be requested; otherwise why not, for the log:
// 'The address holds a line break' or 'The address holds a NUL character'. The library would
// read such an address only up to its NUL, or send another address than the one shown.
std::string AddressBreakFault(std::string_view address);

} // namespace kestrawl
