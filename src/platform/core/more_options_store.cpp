#include "platform/core/more_options_store.hpp"

#include "platform/core/registry.hpp"
#include "support/byte_size.hpp"

namespace kestrawl {
namespace {

int64_t ReadRegSize(const TRegistry &registry, const std::string &name, int64_t defaultValue) {
  return ParseByteSize(registry.ReadString(name)).value_or(defaultValue);
}

void WriteRegSize(TRegistry &registry, const std::string &name, int64_t value) {
  registry.WriteString(name, FormatByteSize(value));
}

} // namespace

MoreOptions ReadMoreOptions(const TRegistry &registry) {
  MoreOptions options;
  options.maxFileSize = ReadRegSize(registry, "MaxFileSize", options.maxFileSize);
  return options;
}

void WriteMoreOptions(TRegistry &registry, const MoreOptions &options) {
  WriteRegSize(registry, "MaxFileSize", options.maxFileSize);
}

} // namespace kestrawl
