#include "platform/SharedObjects.h"

namespace zelvor::platform {

namespace {

// There is no desktop of windows here to share the status channel on.
class NoSharedObjects final : public SharedObjects {
 public:
  std::unique_ptr<SharedBlock> CreateBlock(const std::string&, std::uint32_t) override {
    return nullptr;
  }
  std::unique_ptr<NamedMutex> OpenNamedMutex(const std::string&) override { return nullptr; }
  std::uint32_t RegisterMessage(const std::string&) override { return 0; }
  bool Post(WindowId, std::uint32_t, std::uintptr_t, std::intptr_t) override { return false; }
  std::optional<std::intptr_t> Send(WindowId, std::uint32_t, std::uintptr_t, std::intptr_t,
                                    std::chrono::milliseconds) override {
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<SharedObjects> CreateSharedObjects() { return std::make_unique<NoSharedObjects>(); }

std::unique_ptr<ListeningWindow> CreateListeningWindow(std::function<bool(WindowMessage&)>) {
  return nullptr;
}

}  // namespace zelvor::platform
