// The per-user settings store as a registry key of string values, kept in QSettings: the key
// "Software\<organisation>\<application>" is the file <organisation>/<application>.conf in
// the user's config folder ($XDG_CONFIG_HOME, default ~/.config).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

class QSettings;

namespace kestrawl {

// A refused read or write, with the registry's own wording.
class ERegistryException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class TRegAccess { KEY_READ, KEY_ALL_ACCESS };

class TRegistry {
public:
  explicit TRegistry(TRegAccess access);
  ~TRegistry();
  TRegistry(const TRegistry &) = delete;
  TRegistry &operator=(const TRegistry &) = delete;

  // Opens the key "Software\<organisation>\<application>" (letter case of "Software" and
  // trailing "\" do not matter); true when it is open. A missing key is created only with
  // canCreate (and write access); a key that exists but cannot be read does not open for
  // reading.
  bool OpenKey(const std::string &key, bool canCreate);
  bool HasOpenKey() const { return settings_ != nullptr; }

  // The stored text; empty when there is no such value. A value stored as anything other
  // than text (a number or other typed value, a list, bytes) raises
  // "Invalid data type for '<name>'".
  std::string ReadString(const std::string &name) const;

  // Stores the text at once, replacing any earlier value; other values stay as they are.
  // Raises "Failed to set data for '<name>'" when the store cannot be written.
  void WriteString(const std::string &name, const std::string &value);

  void CloseKey();

private:
  TRegAccess access_;
  std::unique_ptr<QSettings> settings_;
};

} // namespace kestrawl
