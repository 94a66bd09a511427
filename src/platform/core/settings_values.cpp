/*
 * Typed reads and writes over TRegistry's string values. Each read goes through ReadString, so a
 * value stored as a non-text type still raises there, and text that fails to parse takes the
 * caller's default. Writes turn booleans and integers into text before WriteString.
 */
#include "platform/core/settings_values.hpp"

#include "platform/core/registry.hpp"
#include "support/integer_text.hpp"
#include "support/paths.hpp"
#include "support/settings_text.hpp"
#include "support/text_routines.hpp"

namespace kestrawl {

std::string SettingsKeyFor(const std::string &exeName) {
  // The uppercase "SOFTWARE" and the trailing backslash still open, since OpenKey compares that
  // part in any letter case and skips empty parts.
  return "SOFTWARE\\Drovak\\" + ExtractFileBaseName(exeName) + "\\";
}

bool ReadRegBool(const TRegistry &registry, const std::string &name, bool defaultValue) {
  return TextToBool(registry.ReadString(name), defaultValue);
}

int32_t ReadRegInt(const TRegistry &registry, const std::string &name, int32_t defaultValue) {
  return StrToIntDef(registry.ReadString(name), defaultValue);
}

std::string ReadRegString(const TRegistry &registry, const std::string &name,
                          const std::string &defaultValue) {
  return DefaultIfEmpty(registry.ReadString(name), defaultValue);
}

std::string ReadRegText(const TRegistry &registry, const std::string &name,
                        const std::string &defaultValue) {
  // The existence check comes first because ReadString returns the same empty text for a missing
  // value as for an empty one.
  if (!registry.ValueExists(name)) return defaultValue;
  return registry.ReadString(name);
}

void WriteRegBool(TRegistry &registry, const std::string &name, bool value) {
  registry.WriteString(name, BoolToText(value));
}

void WriteRegInt(TRegistry &registry, const std::string &name, int32_t value) {
  registry.WriteString(name, std::to_string(value));
}

} // namespace kestrawl
