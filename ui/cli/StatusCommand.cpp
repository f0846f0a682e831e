#include "ui/cli/Commands.h"
#include "ui/cli/ExitStatus.h"

#include <chrono>
#include <cstdio>

#include "platform/EventQueue.h"
#include "platform/SharedObjects.h"
#include "status/StatusClient.h"
#include "ui/cli/Json.h"
#include "ui/cli/StatusLines.h"

namespace zelvor::cli {

int RunCommand(const StatusOptions& options) {
  // How long a fetch waits for a loader to accept the client.
  constexpr auto AcceptWait = std::chrono::seconds{5};
  const auto system = platform::CreateSharedObjects();
  int status = ExitCode(ExitStatus::Written);
  auto print = [&options, &status](const StatusEvent& event) {
    // An entry asked for and not had is a failed fetch; a packet not had is
    // only a line missed while following.
    if (event.kind == StatusEvent::Kind::Entry && event.fetch != StatusEvent::Fetch::Fetched) {
      status = ExitCode(ExitStatus::Failed);
    }
    std::printf("%s\n", StatusEventLine(event, options.json).c_str());
    std::fflush(stdout);
  };
  StatusClient client(*system, print);
  const auto window = platform::CreateListeningWindow(
      [&client](platform::WindowMessage& m) { return client.OnMessage(m); });
  if (!window) {
    std::fprintf(stderr, "zelvor: the loader's status channel exists only on Windows\n");
    return ExitCode(ExitStatus::Failed);
  }
  bool stop = false;
  const auto queue = platform::CreateEventQueue([&stop] { stop = true; });
  client.Start(window->Id());
  // Said once the window exists: a loader started after this line is heard,
  // one started before it may not be, so a script waits for it.
  if (options.json) {
    std::printf(
        "%s\n",
        Json::Object().Add("type", "listening").Add("window", window->Id()).Compact().c_str());
  } else {
    std::printf("listening (window %#llx)\n", static_cast<unsigned long long>(window->Id()));
  }
  std::fflush(stdout);
  const auto giveUp = std::chrono::steady_clock::now() + AcceptWait;
  while (!stop) {
    queue->WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds{100});
    queue->DispatchPending();
    if (options.fetch.empty()) continue;
    if (client.Accepted()) {
      for (const std::int32_t index : options.fetch) {
        if (!client.Fetch(index)) {
          std::fprintf(stderr, "zelvor: the loader did not answer the request for entry %d\n",
                       index);
          status = ExitCode(ExitStatus::Failed);
        }
      }
      break;
    }
    if (std::chrono::steady_clock::now() > giveUp) {
      std::fprintf(stderr, "zelvor: no loader is running\n");
      status = ExitCode(ExitStatus::Failed);
      break;
    }
  }
  client.Stop();
  return status;
}

}  // namespace zelvor::cli
