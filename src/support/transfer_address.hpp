// The form in which both transfer back-ends hand an address to the transfer library.
#pragma once

#include <string>

namespace kestrawl {

// The address with every blank (bytes 0 to 32) and DEL percent-encoded, as a browser sends
// it: the transfer library refuses an address with blanks in it. Everything else is left as
// it is (the library encodes bytes above 127 itself, and "%" signs stay).
std::string EncodeBlanksInAddress(const std::string &address);

} // namespace kestrawl
