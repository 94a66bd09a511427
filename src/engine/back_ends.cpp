#include "engine/back_ends.hpp"

#include "engine/system_download_codes.hpp"

#include <exception>

namespace kestrawl {
namespace {

// Runs the transfer to its end and puts its file in place; false with the reason otherwise.
bool Transfer(TransferService &service, const std::string &address, const std::string &fileName,
              TransferBackEnd backEnd, std::string &errorText, int32_t &systemCode) {
  TransferRequest request;
  request.address = address;
  request.fileName = fileName;
  request.backEnd = backEnd;
  // The caller gets no digest: the body is not hashed.
  request.hashBody = false;
  const TransferId id = service.Start(request);
  while (service.Outcome(id) == nullptr) service.Wait(TransferService::kNoDeadline);
  const TransferOutcome outcome = *service.Outcome(id);
  systemCode = outcome.systemCode;
  if (service.Commit(id, errorText)) return true;
  if (systemCode == S_OK) systemCode = E_FAIL;
  return false;
}

} // namespace

bool DownloadViaHTTP(TransferService &service, const std::string &address,
                     const std::string &fileName, std::string &errorText) noexcept {
  try {
    errorText = kUnknownErrorText;
    int32_t ignored = 0;
    return Transfer(service, address, fileName, TransferBackEnd::Client, errorText, ignored);
  } catch (const std::exception &error) {
    try {
      errorText = error.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return false;
}

int32_t URLDownloadToFile(TransferService &service, const std::string &address,
                          const std::string &fileName) noexcept {
  try {
    std::string ignored;
    int32_t code = S_OK;
    Transfer(service, address, fileName, TransferBackEnd::SystemDownload, ignored, code);
    return code;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

bool DownloadViaIE(TransferService &service, const std::string &address,
                   const std::string &fileName, std::string &errorText) noexcept {
  bool result = false;
  try {
    errorText = kUnknownErrorText;
    std::string ignored;
    int32_t code = S_OK;
    Transfer(service, address, fileName, TransferBackEnd::SystemDownload, ignored, code);
    result = code == S_OK;
  } catch (const std::exception &error) {
    // The code is never put into words; only an error that carries a message has one.
    try {
      errorText = error.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return result;
}

} // namespace kestrawl
