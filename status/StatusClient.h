#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SharedObjects.h"

namespace zelvor {

// What a program that follows the loader learns.
struct StatusEvent {
  enum class Kind { ServerStarted, ServerStopped, Accepted, Packet, Entry };
  // Whether a packet's or an entry's text was had. BlockHeld: another program
  // kept the block's mutex all the while, so what the block holds is not
  // the server's; NoAnswer: the server did not take the request.
  enum class Fetch { Fetched, BlockHeld, NoAnswer };
  Kind kind;
  platform::WindowId server = 0;  // the server's application window, where known
  std::int32_t index = 0;         // ring index of a packet or an entry asked for
  std::u16string text;            // empty unless fetched
  Fetch fetch = Fetch::Fetched;
};

// The client side of the status channel, for tools that want to follow the
// loader: it registers its window with every server it hears of, fetches the
// text of each packet it is told of, and unregisters when it stops.
class StatusClient {
 public:
  StatusClient(platform::SharedObjects& system, std::function<void(const StatusEvent&)> onEvent);
  ~StatusClient();
  StatusClient(const StatusClient&) = delete;
  StatusClient& operator=(const StatusClient&) = delete;

  // Asks every top-level window to take this one as a client; a running
  // server answers with its acceptance.
  void Start(platform::WindowId self);
  // Handles the server message for the client's window; true when it was one.
  bool OnMessage(platform::WindowMessage& message);
  // Fetches ring entry index from the server that accepted this client last,
  // reported as an Entry event (which says whether the text was had); false
  // when there is no server or it does not answer.
  bool Fetch(std::int32_t index);
  void Stop();

  bool Accepted() const { return !servers_.empty(); }

 private:
  // The block's text, code units up to the first zero or the block's end,
  // read under the mutex; nothing when the mutex could not be had.
  std::optional<std::u16string> ReadBlock();
  StatusEvent::Fetch Request(std::int32_t index, std::u16string& text);

  platform::SharedObjects& system_;
  std::function<void(const StatusEvent&)> onEvent_;
  std::uint32_t serverMessage_;
  std::uint32_t clientMessage_;
  platform::WindowId self_ = 0;
  std::vector<platform::WindowId> servers_;
  std::unique_ptr<platform::SharedBlock> block_;
  std::unique_ptr<platform::NamedMutex> mutex_;
};

}  // namespace zelvor
