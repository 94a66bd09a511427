// The file of certificate authorities a user trusts for a run ("Trust certificates from this
// file" of the More Options dialog, kestrawl-cli --cacert): it is looked at before the run
// starts, so that a file that is missing, unreadable or holds no certificate stops the run
// with a message that says so, instead of failing every item with the library's words.
#pragma once

#include <string>

namespace kestrawl {

// Empty when the file can be used (and when no file is named); otherwise, for the file FILE:
//   "The certificate file FILE cannot be read: <the system's reason>"
//   "The certificate file FILE is not a plain file"  (a pipe, a device)
//   "The certificate file FILE holds no certificate in PEM form (-----BEGIN CERTIFICATE-----)"
//     (also when none shows in its first 64 MiB)
std::string CertificateFileFault(const std::string &fileName);

} // namespace kestrawl
