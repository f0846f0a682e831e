// The status channel across processes: this test program plays a client of
// real loader processes, on the real block, mutex and messages.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/SharedObjects.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32.h"
#include "status/cMMServer.h"

namespace zelvor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::win32::UniqueHandle;

// Messages the client's window received, as (code, lParam).
struct Received {
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> messages;
};

class StatusChannelTest : public ::testing::Test {
 protected:
  StatusChannelTest() {
    serverMessage = system->RegisterMessage(ServerMessageName);
    clientMessage = system->RegisterMessage(ClientMessageName);
    window = platform::CreateListeningWindow([this](platform::WindowMessage& m) {
      if (m.message != serverMessage) return false;
      received.messages.emplace_back(m.wParam, m.lParam);
      return true;
    });
    block = system->CreateBlock(StatusBlockName, StatusBlockSize);
    mutex = system->OpenNamedMutex(std::string(StatusBlockName) + MutexNameSuffix);
  }

  // A loader still running is closed as a user closes it, and killed only if
  // it does not end then: only a closed loader ends its status server as a
  // run ends, broadcasting its end and giving the block back.
  ~StatusChannelTest() override {
    for (auto& loader : loaders) {
      if (::WaitForSingleObject(loader.get(), 0) == WAIT_OBJECT_0) continue;
      if (HWND window = LoaderWindowOf(loader.get())) ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    for (auto& loader : loaders) {
      if (::WaitForSingleObject(loader.get(), 10000) == WAIT_OBJECT_0) continue;
      ::TerminateProcess(loader.get(), 1);
      ::WaitForSingleObject(loader.get(), 5000);
    }
  }

  // Starts a loader without a file, so its window stays; gives its process.
  // The loader is built beside this program.
  HANDLE StartLoader() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"ZelvorBootloader.exe";
    std::wstring command = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process));
    ::CloseHandle(process.hThread);
    loaders.emplace_back(process.hProcess);
    return process.hProcess;
  }

  // Pumps this thread's messages until a server message with code arrives
  // (its lParam), or for at most 20 s.
  std::optional<std::intptr_t> WaitFor(std::uintptr_t code) {
    const auto giveUp = Clock::now() + 20s;
    while (Clock::now() < giveUp) {
      for (auto it = received.messages.begin(); it != received.messages.end(); ++it) {
        if (it->first == code) {
          const auto lParam = it->second;
          received.messages.erase(it);
          return lParam;
        }
      }
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    return std::nullopt;
  }

  // Registers with the loader whose application window is server.
  void Register(platform::WindowId server) {
    ASSERT_TRUE(system->Post(server, clientMessage, MM_REGISTER_CLIENT,
                             static_cast<std::intptr_t>(window->Id())));
    ASSERT_EQ(WaitFor(MM_CLIENT_ACCEPTED), static_cast<std::intptr_t>(server));
  }

  // The loader's answer, or nothing when it did not take the request.
  std::optional<std::intptr_t> Request(platform::WindowId server, std::intptr_t index) {
    return system->Send(server, clientMessage, MM_REQUEST_PACKET, index, 10s);
  }

  // Until the block reads text, or for at most a minute (a guard against a
  // hang on a loaded machine); true when it did.
  bool BlockBecomes(const std::u16string& text) {
    const auto giveUp = Clock::now() + 1min;
    while (BlockText() != text) {
      if (Clock::now() > giveUp) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // The block's text, read under the mutex.
  std::u16string BlockText() {
    EXPECT_EQ(mutex->Wait(2s), platform::MutexWait::Acquired) << "the mutex is free";
    std::u16string text;
    for (std::uint32_t at = 0; at + 1 < StatusBlockSize; at += 2) {
      const auto unit = static_cast<char16_t>(block->Data()[at] | (block->Data()[at + 1] << 8));
      if (unit == 0) break;
      text += unit;
    }
    mutex->Release();
    return text;
  }

  void Mark(std::u16string_view text) {
    ASSERT_EQ(mutex->Wait(2s), platform::MutexWait::Acquired);
    for (std::size_t i = 0; i <= text.size(); ++i) {
      const char16_t unit = i < text.size() ? text[i] : 0;
      block->Data()[2 * i] = static_cast<std::uint8_t>(unit & 0xFF);
      block->Data()[2 * i + 1] = static_cast<std::uint8_t>(unit >> 8);
    }
    mutex->Release();
  }

  // The visible loader window of the process, found by its caption.
  static HWND LoaderWindowOf(HANDLE process) {
    struct Search {
      DWORD process;
      HWND found;
    } search{::GetProcessId(process), nullptr};
    ::EnumWindows(
        [](HWND candidate, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          wchar_t caption[64] = {};
          ::GetWindowTextW(candidate, caption, 64);
          if (ProcessOf(reinterpret_cast<platform::WindowId>(candidate)) == s->process &&
              ::IsWindowVisible(candidate) && std::wstring(caption) == L"Zelvor Bootloader") {
            s->found = candidate;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  static DWORD ProcessOf(platform::WindowId window) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &process);
    return process;
  }

  std::unique_ptr<platform::SharedObjects> system = platform::CreateSharedObjects();
  std::uint32_t serverMessage = 0;
  std::uint32_t clientMessage = 0;
  Received received;
  std::unique_ptr<platform::ListeningWindow> window;
  std::unique_ptr<platform::SharedBlock> block;
  std::unique_ptr<platform::NamedMutex> mutex;
  std::vector<UniqueHandle> loaders;
};

TEST_F(StatusChannelTest, FollowsALoaderThroughItsRun) {
  ASSERT_NE(window, nullptr);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(mutex, nullptr);
  HANDLE loader = StartLoader();
  const auto started = WaitFor(MM_SERVER_STARTED);
  ASSERT_TRUE(started) << "the loader announced itself";
  const auto server = static_cast<platform::WindowId>(*started);
  EXPECT_EQ(ProcessOf(server), ::GetProcessId(loader)) << "its application window";

  // By broadcast, as a client that missed the announcement would.
  ASSERT_TRUE(system->Post(platform::BroadcastWindow, clientMessage, MM_REGISTER_CLIENT,
                           static_cast<std::intptr_t>(window->Id())));
  ASSERT_EQ(WaitFor(MM_CLIENT_ACCEPTED), static_cast<std::intptr_t>(server));

  // The window's first display published "[loader]on" twice, perhaps before
  // the registration was served: the ring has them either way.
  // The deadline only guards against a hang: a loaded machine may take long.
  const auto deadline = Clock::now() + 5min;
  while (BlockText() != u"[loader]on" && Clock::now() < deadline) {
    ASSERT_TRUE(Request(server, 1).has_value());
    std::this_thread::sleep_for(50ms);
  }
  const struct {
    std::intptr_t index;
    std::u16string text;
  } entries[] = {{0, u"[loader]on"}, {1, u"[loader]on"}, {2, u""}, {512, u""}, {-1, u""}};
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.index);
    Mark(u"marker");
    ASSERT_EQ(Request(server, entry.index), RequestWritten) << "served at once";
    EXPECT_EQ(BlockText(), entry.text);
  }

  // A client holding the mutex: the loader answers at once that it could not
  // write, leaves the block alone while the mutex is held, and writes the
  // entry once it is free.
  Mark(u"marker");
  ASSERT_EQ(mutex->Wait(2s), platform::MutexWait::Acquired);
  EXPECT_EQ(Request(server, 0), 0) << "not written, and said so";
  // Time for several of the loader's tries, so that a write while held would show.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(block->Data()[0], 'm') << "never written while held";
  mutex->Release();
  EXPECT_TRUE(BlockBecomes(u"[loader]on")) << "written once the mutex was free";

  // A client that ends while holding the mutex: the next request takes the
  // abandoned mutex, writes, and gives it back.
  Mark(u"marker");
  std::thread([this] {
    auto own = system->OpenNamedMutex(std::string(StatusBlockName) + MutexNameSuffix);
    own->Wait(2s);  // and never released
  }).join();
  ASSERT_EQ(Request(server, 0), RequestWritten);
  EXPECT_EQ(BlockText(), u"[loader]on") << "written, and the mutex released";

  // Closing the window ends the run with MM_SERVER_STOPPED.
  HWND loaderWindow = LoaderWindowOf(loader);
  ASSERT_NE(loaderWindow, nullptr);
  ::PostMessageW(loaderWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitFor(MM_SERVER_STOPPED), 0);
  EXPECT_EQ(::WaitForSingleObject(loader, 10000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  ::GetExitCodeProcess(loader, &exitCode);
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(StatusChannelTest, SecondLoaderSharesTheBlockAndMutex) {
  StartLoader();
  const auto first = WaitFor(MM_SERVER_STARTED);
  StartLoader();
  const auto second = WaitFor(MM_SERVER_STARTED);
  ASSERT_TRUE(first && second);
  ASSERT_NE(*first, *second);
  Register(static_cast<platform::WindowId>(*second));
  Mark(u"marker");
  ASSERT_EQ(Request(static_cast<platform::WindowId>(*second), 5), RequestWritten);
  EXPECT_EQ(BlockText(), u"") << "the second loader wrote into the one block";
  // Its mutex is the same: held here, it keeps the second loader out.
  Mark(u"marker");
  ASSERT_EQ(mutex->Wait(2s), platform::MutexWait::Acquired);
  EXPECT_EQ(Request(static_cast<platform::WindowId>(*second), 5), 0);
  EXPECT_EQ(block->Data()[0], 'm');
  mutex->Release();
  EXPECT_TRUE(BlockBecomes(u""));
}

}  // namespace
}  // namespace zelvor
