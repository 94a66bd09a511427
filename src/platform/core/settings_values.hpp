// The settings store's value routines: booleans, integers and texts kept as string values of
// the program's key, and the key's path, which follows the program file's name.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl {

class TRegistry;

// "SOFTWARE\Drovak\" + the program file's base name + "\": a program file given another
// name keeps its settings under a key of its own.
std::string SettingsKeyFor(const std::string &exeName);

// TextToBool of the stored text: "True"/"Yes"/"-1" and "False"/"No"/"0" in any letter case,
// anything else (a missing value included) the default.
bool ReadRegBool(const TRegistry &registry, const std::string &name, bool defaultValue);

// The stored text read as a signed 32-bit integer (StrToIntDef), or the default.
int32_t ReadRegInt(const TRegistry &registry, const std::string &name, int32_t defaultValue);

// The stored text, or the default when it is empty or missing.
std::string ReadRegString(const TRegistry &registry, const std::string &name,
                          const std::string &defaultValue);

// The stored text as it is, an empty one included; the default only when the value is
// missing. For texts whose empty form means something (no header sent).
std::string ReadRegText(const TRegistry &registry, const std::string &name,
                        const std::string &defaultValue);

// "True" or "False".
void WriteRegBool(TRegistry &registry, const std::string &name, bool value);

// Plain decimal, "-" in front of negatives.
void WriteRegInt(TRegistry &registry, const std::string &name, int32_t value);

} // namespace kestrawl
