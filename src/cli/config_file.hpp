// The command line's own settings file, as ~/.curlrc is curl's:
// $XDG_CONFIG_HOME/kestrawl/cli.conf (~/.config/kestrawl/cli.conf without it), one option a
// line, read before the command line, which overrides it. --no-config leaves it unread.
//
// A line: blanks and lines starting with "#" are left out; otherwise an option's name, with
// or without its "--" ("location", "--retry 3", "-L"), then for an option with a value the
// value after blanks, "=" or ":" ("user-agent = Mine/1.0", "header: X-Token: 7"), in double
// quotes when it starts or ends with a blank ("prefix \" \""; \" and \\ inside them).
#pragma once

#include "cli/cli_options.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kestrawl::cli {

// Where the file is; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string ConfigFilePath();

// True when the arguments ask for no config file (--no-config before any "--").
bool NoConfigAsked(const std::vector<std::string> &arguments);

struct ConfigArguments {
  std::vector<std::string> arguments;
  // The first line that cannot be used: its option is "FILE:LINE: --name".
  std::optional<UsageError> error;
};

// The arguments the text stands for, each line checked on its own.
ConfigArguments ConfigTextArguments(const std::string &fileName, const std::string &text);

// The arguments of the file; none when it is not there. A file there that cannot be read is
// an error.
ConfigArguments ReadConfigFile(const std::string &fileName);

} // namespace kestrawl::cli
