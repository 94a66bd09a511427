/*
 * Turns the settings file into command-line arguments. ReadConfigFile reads the whole file and
 * passes its text to ConfigTextArguments, which splits each line into a name and an optional value
 * with LineArguments, then checks that line alone with ParseCommandLine, so an error can name its
 * file and line number. RunCommandLine calls NoConfigAsked first and, unless it returns true,
 * places these arguments before its own, so a later option on the real command line takes the last
 * value.
 */
#include "cli/config_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kestrawl::cli {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The arguments of one line: none for a blank line or a comment.
std::optional<std::string> LineArguments(const std::string &line,
                                         std::vector<std::string> &arguments) {
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at == line.size() || line[at] == '#') return std::nullopt;
  size_t end = at;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != '=' && line[end] != ':') ++end;
  std::string name = line.substr(at, end - at);
  // Only a two-character name such as "-L" stays short; any other name without "--" gets it, so
  // "retry" becomes "--retry".
  const bool shortName = name.size() == 2 && name[0] == '-' && name[1] != '-';
  if (!shortName && !name.starts_with("--")) name = "--" + name;

  at = end;
  while (at < line.size() && IsBlank(line[at])) ++at;
  // Only one separator is taken. For "header: X-Token: 7" the name stopped at the first ':', so
  // the value is "X-Token: 7".
  if (at < line.size() && (line[at] == '=' || line[at] == ':')) {
    ++at;
    while (at < line.size() && IsBlank(line[at])) ++at;
  }
  size_t valueEnd = line.size();
  while (valueEnd > at && IsBlank(line[valueEnd - 1])) --valueEnd;
  std::string value = line.substr(at, valueEnd - at);
  const bool hasValue = at < line.size() && !value.empty();
  // Inside quotes a backslash keeps the next character as it is. The closing quote must be the
  // value's last character: "\"a b\" x" and an unclosed quote both leave i + 1 != value.size().
  if (hasValue && value.front() == '"') {
    std::string unquoted;
    size_t i = 1;
    for (; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unquoted.push_back(value[i]);
    }
    if (i + 1 != value.size()) return "a quoted value must end the line with its \"";
    value = unquoted;
  }
  // Long options are joined with "=", so the parser keeps the value with its option even when the
  // value starts with "-".
  if (!hasValue) {
    arguments.push_back(name);
  } else if (shortName) {
    arguments.push_back(name);
    arguments.push_back(value);
  } else {
    arguments.push_back(name + "=" + value);
  }
  return std::nullopt;
}

} // namespace

std::string ConfigFilePath() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  // An XDG_CONFIG_HOME that is not an absolute path is ignored, and HOME is used instead.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kestrawl/cli.conf";
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/kestrawl/cli.conf";
  return {};
}

bool NoConfigAsked(const std::vector<std::string> &arguments) {
  for (const std::string &argument : arguments) {
    // After "--" every argument is a plain argument, so a later "--no-config" does not count.
    if (argument == "--") return false;
    if (argument == "--no-config") return true;
  }
  return false;
}

ConfigArguments ConfigTextArguments(const std::string &fileName, const std::string &text) {
  ConfigArguments config;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::vector<std::string> arguments;
    const std::string where = fileName + ":" + std::to_string(number);
    if (const std::optional<std::string> fault = LineArguments(line, arguments)) {
      config.error = UsageError{where, *fault};
      return config;
    }
    if (arguments.empty()) continue;
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (parsed.error) {
      config.error =
          UsageError{where + (parsed.error->option.empty() ? "" : ": ") + parsed.error->option,
                     parsed.error->problem};
      return config;
    }
    // A set webSite means the line held a bare argument. Help, version and --no-config cannot come
    // from the file either.
    if (parsed.line.webSite || parsed.line.action != CommandLine::Action::Run ||
        arguments.front() == "--no-config") {
      config.error = UsageError{where, "not an option for the file: '" + line + "'"};
      return config;
    }
    config.arguments.insert(config.arguments.end(), arguments.begin(), arguments.end());
  }
  return config;
}

ConfigArguments ReadConfigFile(const std::string &fileName) {
  if (fileName.empty()) return {};
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    // A missing file, or a missing folder on its path, means there is no settings file, not an
    // error.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    ConfigArguments config;
    config.error = UsageError{fileName, std::string("cannot be read: ") + std::strerror(errno)};
    return config;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return ConfigTextArguments(fileName, text.str());
}

} // namespace kestrawl::cli
