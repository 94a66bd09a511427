// A whole run of the built kestrawl-cli against the local test server, in a temporary folder:
// arguments and input are written with {base} for the server's address and {dir} for the
// folder (with its "/"), and the program starts in that folder.
#pragma once

#include "cli/cli_process.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrawl::test {

// The names of the entries directly in the folder.
inline std::set<std::string> FilesIn(const std::filesystem::path &folder) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The files anywhere below the folder, named relative to it ("sub/File_1").
inline std::set<std::string> FilesBelow(const std::filesystem::path &folder) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) {
      names.insert(std::filesystem::relative(entry.path(), folder).string());
    }
  }
  return names;
}

class CliRunFixture : public ::testing::Test {
protected:
  std::string Fill(std::string text) const {
    for (const auto &[mark, value] :
         {std::pair<std::string, std::string>{"{base}", server_.baseUrl()},
          std::pair<std::string, std::string>{"{dir}", dir_.folder()}}) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), value);
    }
    return text;
  }
  std::vector<std::string> Fill(const std::vector<std::string> &texts) const {
    std::vector<std::string> filled;
    for (const std::string &text : texts) filled.push_back(Fill(text));
    return filled;
  }
  CliResult Run(const std::vector<std::string> &arguments, const std::string &input = {}) const {
    return RunCli(CliLaunch(Fill(arguments)).In(dir_.folder()).WithInput(Fill(input)));
  }

  TestServer server_;
  TempDir dir_;
};

} // namespace kestrawl::test
