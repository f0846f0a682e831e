/*
 * Hands the arguments after the program's name to Run and returns its status.
 */
#include <string>
#include <vector>

#include "ui/cli/CommandLine.h"

int main(int argc, char** argv) {
  return zelvor::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
