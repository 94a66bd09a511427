// Program start of kestrawl-cli, the command line of Kestrawl.

#include "cli/cli_program.hpp"

int main(int argc, char **argv) {
  return kestrawl::cli::RunCommandLine(argc, argv);
}
