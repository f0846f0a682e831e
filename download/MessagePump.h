#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/EventQueue.h"

namespace zelvor {

class MessagePump;

// How often the programs' pumps look at their queues (SetLookInterval).
inline constexpr std::chrono::microseconds PumpLookInterval{1000};

// A window timer as the loader uses them (tmrDelay; the window's start-up
// timer): it ticks only from inside MessagePump::ProcessMessages, never before
// its interval has passed since it was enabled or since its last tick, and
// however long nobody pumped, only one tick is made up for. It lives as long
// as its owner and must not outlive the pump.
class PumpTimer {
 public:
  PumpTimer(MessagePump& pump, std::function<void()> onTimer);
  ~PumpTimer();
  PumpTimer(const PumpTimer&) = delete;
  PumpTimer& operator=(const PumpTimer&) = delete;

  // A running timer starts its period afresh, as a window timer does.
  void SetInterval(std::chrono::milliseconds interval);
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

 private:
  friend class MessagePump;

  MessagePump& pump_;
  std::function<void()> onTimer_;
  std::chrono::milliseconds interval_{0};
  std::chrono::steady_clock::time_point due_{};
  bool enabled_ = false;
};

// The message pump of the loader's one thread: it hands waiting messages to
// the platform's queue and runs the timers that are due. Everything else
// (clicks, a Ctrl+C) reaches the program through the queue.
class MessagePump {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFunction = std::function<Clock::time_point()>;

  explicit MessagePump(platform::EventQueue& queue, NowFunction now = Clock::now);

  // Looks at the queue at most this often; the pumps in between run only the
  // timers. Wine answers every look at a queue through its server, some 40 us
  // a time, and the transfer pumps after each of up to 32632 cells: a look a
  // millisecond is as quick to the user and costs a thirtieth. A wait always
  // ends with a look.
  void SetLookInterval(std::chrono::microseconds interval) { lookInterval_ = interval; }
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;

  // Handles every waiting message and every due timer, then returns.
  void ProcessMessages();

  // Blocks until a message is waiting, a timer is due or maxWait has passed;
  // handles nothing itself. This is what keeps the engine's waits from
  // spinning a core.
  void WaitForMessage(std::chrono::milliseconds maxWait);

  Clock::time_point Now() const { return now_(); }

 private:
  friend class PumpTimer;
  void Add(PumpTimer* timer);
  void Remove(PumpTimer* timer);

  platform::EventQueue& queue_;
  NowFunction now_;
  std::chrono::microseconds lookInterval_{0};
  std::optional<Clock::time_point> lastLook_;
  // Timers tick from nested pumps too (a tick handler may run a whole
  // download), so a timer that goes away leaves a gap that only the
  // outermost pump closes.
  std::vector<PumpTimer*> timers_;
  int depth_ = 0;
  bool gaps_ = false;
};

}  // namespace zelvor
