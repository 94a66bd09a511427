// The per-user settings store as a registry key of string values, kept in QSettings: the key
// "Software\<organisation>\<application>" is the file <organisation>/<application>.conf in
// the user's config folder ($XDG_CONFIG_HOME, default ~/.config), and that file only.
#pragma once

#include <memory>
#include <optional>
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
  // reading. A key open before is closed first, as CloseKey does.
  bool OpenKey(const std::string &key, bool canCreate);
  // The file that holds the key, whether it exists or not; empty for a key that cannot open.
  static std::string KeyFileName(const std::string &key);
  bool HasOpenKey() const { return settings_ != nullptr; }

  // The stored text; empty when there is no such value. A value stored as anything other
  // than text (a number or other typed value, a list, bytes) raises
  // "Invalid data type for '<name>'".
  std::string ReadString(const std::string &name) const;

  // Whether the open key holds a value of that name, of any type.
  bool ValueExists(const std::string &name) const;

  // Stores the text, replacing any earlier value; other values stay as they are. Raises
  // "Failed to set data for '<name>'" when the store cannot be written. The values written
  // reach the file together at CloseKey, so a save of many values writes the file once.
  void WriteString(const std::string &name, const std::string &value);

  // Writes the values written since the key was opened to the file and closes the key.
  // When the file cannot be written, raises "Failed to set data for '<name>'" naming the
  // first of those values, and the file stays as it was; the key is closed all the same.
  // Destroying the object without CloseKey writes them too, but reports nothing.
  void CloseKey();

private:
  TRegAccess access_;
  std::unique_ptr<QSettings> settings_;
  // The first value written since the file was last written; empty when none is waiting.
  std::optional<std::string> firstUnwritten_;
};

} // namespace kestrawl
