/*
 * Hands the arguments, without the program's name, to Run and returns its status.
 */
#include <string>
#include <vector>

#include "platform/Terminal.h"
#include "ui/cli/CommandLine.h"

int main(int argc, char** argv) {
  zelvor::platform::KeepRunningWhenOutputCloses();
  return zelvor::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
