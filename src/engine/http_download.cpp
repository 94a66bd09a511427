#include "engine/http_download.hpp"

#include "support/file_writer.hpp"

#include <exception>
#include <new>

namespace kestrawl {
namespace {

// Copying a long message can itself run out of memory; the caller still gets an answer.
void SetErrorText(std::string &errorText, const char *text) noexcept {
  try {
    errorText = text;
  } catch (...) {
    errorText.clear();
  }
}

} // namespace

bool DownloadViaHTTP(HttpClient &IdHTTP1, const std::string &address, const std::string &fileName,
                     std::string &errorText) noexcept {
  SetErrorText(errorText, "Unknown Error");
  try {
    std::string body;
    IdHTTP1.Get(address, body);
    std::string writeError;
    if (!WriteFileAtomically(fileName, body, writeError)) {
      SetErrorText(errorText, writeError.c_str());
      return false;
    }
    return true;
  } catch (const std::bad_alloc &) {
    SetErrorText(errorText, "Out of memory");
  } catch (const std::exception &error) {
    SetErrorText(errorText, error.what());
  } catch (...) {
  }
  return false;
}

} // namespace kestrawl
