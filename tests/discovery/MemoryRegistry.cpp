/*
 * Keeps a registry as a tree of shared nodes in memory, so that code written against the
 * platform's registry interface can be tested without a real one. Tests build the tree by path and
 * set failure flags on its nodes; opening a key looks up the path, applies those flags and hands
 * out a key object that reads the same nodes. The registry and its open keys share one state
 * object, which also logs attempted opens and counts open keys. Deleting unlinks a node and marks
 * its subtree, which keys already open on it then notice.
 */
#include "tests/discovery/MemoryRegistry.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

namespace zelvor::testing {
namespace {

// Folds only A to Z, so other bytes must match exactly. Passing both end iterators makes names of
// different lengths unequal instead of reading past the shorter one.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Empty parts are kept: "A\\B" gives "A" and "B", "A\\" gives "A" and "", and an empty path gives
// one empty name. Find relies on this to turn such paths down.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('\\', start);
    names.emplace_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

// The low byte goes first, so 0xD83D is stored as 3D D8 whatever the byte order of the host.
void AppendUnit(std::vector<std::uint8_t>& bytes, char16_t unit) {
  bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// The flags are separate because they act at different moments: refused and vanished are checked
// when a key is opened, listingsBroken and deleted when an open key is read.
struct Node {
  std::string name;
  std::vector<std::shared_ptr<Node>> children;
  std::vector<std::pair<std::string, platform::RegistryValue>> values;
  std::set<std::uint32_t> refused;
  bool vanished = false;
  bool listingsBroken = false;
  bool deleted = false;

  std::shared_ptr<Node> Child(std::string_view childName) const {
    for (const auto& child : children) {
      if (SameName(child->name, childName)) return child;
    }
    return nullptr;
  }
  // The pointer leads into the values vector and holds only until that vector changes; QueryValue
  // copies from it at once.
  const platform::RegistryValue* Value(std::string_view valueName) const {
    for (const auto& [n, v] : values) {
      if (SameName(n, valueName)) return &v;
    }
    return nullptr;
  }
  // Marks the subtree too, since a key may be open on a subkey and would not see that its parent
  // was deleted.
  void MarkDeleted() {
    deleted = true;
    for (const auto& child : children) child->MarkDeleted();
  }
};

}  // namespace

struct MemoryRegistryState {
  std::shared_ptr<Node> root = std::make_shared<Node>();
  std::vector<std::pair<std::string, std::uint32_t>> opensTried;
  int openKeys = 0;
  int mostOpen = 0;

  // Gives null at the first empty or unknown name. An empty path splits into one empty name, so
  // the root itself cannot be reached this way.
  std::shared_ptr<Node> Find(std::string_view path) const {
    std::shared_ptr<Node> node = root;
    for (const std::string& name : SplitPath(path)) {
      if (name.empty() || !(node = node->Child(name))) return nullptr;
    }
    return node;
  }
  // For the calls that set up a test: a mistyped path throws instead of leaving the test to run
  // against a tree it did not intend.
  std::shared_ptr<Node> FindOrFail(std::string_view path) const {
    auto node = Find(path);
    if (!node) throw std::logic_error("no such key in the test's registry: " + std::string(path));
    return node;
  }
};

namespace {

// Shares ownership of both state and node, so a key may outlive the MemoryRegistry that opened it,
// and a deleted node stays readable as deleted.
class MemoryKey : public platform::RegistryKey {
 public:
  MemoryKey(std::shared_ptr<MemoryRegistryState> state, std::shared_ptr<Node> node)
      : state_(std::move(state)), node_(std::move(node)) {}
  ~MemoryKey() override;

  std::optional<std::vector<std::string>> SubkeyNames() override {
    if (node_->deleted || node_->listingsBroken) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& child : node_->children) names.push_back(child->name);
    return names;
  }
  std::optional<std::vector<std::string>> ValueNames() override {
    if (node_->deleted || node_->listingsBroken) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& value : node_->values) names.push_back(value.first);
    return names;
  }
  // Looks at deleted but not at listingsBroken, so a key whose listings fail still answers for a
  // value asked for by name. An absent value comes back as a default RegistryValue.
  platform::RegistryValue QueryValue(std::string_view name) override {
    if (node_->deleted) return {platform::RegistryValue::Status::Failed};
    const platform::RegistryValue* value = node_->Value(name);
    return value ? *value : platform::RegistryValue{};
  }
  std::vector<std::uint8_t> QueryValueRaw(std::string_view name) override {
    const platform::RegistryValue value = QueryValue(name);
    // The type is not checked, but data of one byte or none counts as nothing: a single byte
    // cannot hold a UTF-16 unit.
    if (value.status != platform::RegistryValue::Status::Found || value.data.size() <= 1) return {};
    return value.data;
  }

 private:
  std::shared_ptr<MemoryRegistryState> state_;
  std::shared_ptr<Node> node_;
};

// Balances the increment in OpenLocalMachineKey.
MemoryKey::~MemoryKey() { --state_->openKeys; }

}  // namespace

// Expects well-formed UTF-8 and does not validate it. For C3 A9 the lead gives length 2 and mask
// 0x1F, so c starts as 3; adding the six bits 0x29 makes 0xE9, stored as E9 00.
std::vector<std::uint8_t> Utf16Bytes(std::string_view utf8, bool terminated) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    // The size check keeps a sequence cut off at the end of the text from reading beyond it.
    for (int k = 1; k < length && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    // Above 0xFFFF a surrogate pair is needed: U+1F50C leaves 0xF50C, whose upper bits 0x3D give
    // D83D and whose lower ten bits 0x10C give DD0C.
    if (c >= 0x10000) {
      AppendUnit(bytes, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      AppendUnit(bytes, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      AppendUnit(bytes, static_cast<char16_t>(c));
    }
  }
  if (terminated) AppendUnit(bytes, 0);
  return bytes;
}

platform::RegistryValue SzValue(std::string_view text, std::uint32_t type) {
  return RawValue(type, Utf16Bytes(text));
}

// Each string brings its own terminator and one more zero unit ends the list, so {"A", "B"} takes
// 10 bytes.
platform::RegistryValue MultiSzValue(std::initializer_list<std::string_view> strings) {
  std::vector<std::uint8_t> data;
  for (std::string_view s : strings) {
    const auto bytes = Utf16Bytes(s);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  AppendUnit(data, 0);
  return RawValue(platform::RegMultiSz, std::move(data));
}

platform::RegistryValue DwordValue(std::uint32_t number) {
  std::vector<std::uint8_t> data(4);
  std::memcpy(data.data(), &number, 4);
  return RawValue(platform::RegDword, std::move(data));
}

platform::RegistryValue RawValue(std::uint32_t type, std::vector<std::uint8_t> data) {
  return {platform::RegistryValue::Status::Found, type, std::move(data)};
}

platform::RegistryValue FailingValue() { return {platform::RegistryValue::Status::Failed}; }

MemoryRegistry::MemoryRegistry() : state_(std::make_shared<MemoryRegistryState>()) {}
MemoryRegistry::~MemoryRegistry() = default;

// Existing keys are reused with the spelling they were first given, and new ones go to the end,
// which keeps listings in the order of adding.
void MemoryRegistry::AddKey(std::string_view path) {
  std::shared_ptr<Node> node = state_->root;
  for (const std::string& name : SplitPath(path)) {
    auto child = node->Child(name);
    if (!child) {
      child = std::make_shared<Node>();
      child->name = name;
      node->children.push_back(child);
    }
    node = child;
  }
}

// Replacing a value keeps its place in the listing and its first spelling.
void MemoryRegistry::SetValue(std::string_view keyPath, std::string_view name,
                              platform::RegistryValue value) {
  AddKey(keyPath);
  auto node = state_->FindOrFail(keyPath);
  for (auto& [n, v] : node->values) {
    if (SameName(n, name)) {
      v = std::move(value);
      return;
    }
  }
  node->values.emplace_back(std::string(name), std::move(value));
}

// The local node pointer keeps the key alive after it is erased from its parent, so it can still
// be marked. Adding the same path later makes a new node, and keys open on the old one go on
// failing.
void MemoryRegistry::DeleteKey(std::string_view path) {
  auto node = state_->FindOrFail(path);
  const std::size_t split = path.rfind('\\');
  auto parent =
      split == std::string_view::npos ? state_->root : state_->Find(path.substr(0, split));
  std::erase(parent->children, node);
  node->MarkDeleted();
}

// The access value is compared as a whole, not bit by bit: refusing one mask leaves opens with any
// other mask alone.
void MemoryRegistry::RefuseAccess(std::string_view path, std::uint32_t access) {
  state_->FindOrFail(path)->refused.insert(access);
}

// Checked only for the path being opened, so subkeys below a vanished key can still be opened by
// their full path.
void MemoryRegistry::Vanish(std::string_view path) { state_->FindOrFail(path)->vanished = true; }

void MemoryRegistry::BreakListings(std::string_view path) {
  state_->FindOrFail(path)->listingsBroken = true;
}

std::unique_ptr<platform::RegistryKey> MemoryRegistry::OpenLocalMachineKey(std::string_view path,
                                                                           std::uint32_t access) {
  // Logged before any check, so that refused and missing keys appear in the log as well.
  state_->opensTried.emplace_back(std::string(path), access);
  auto node = state_->Find(path);
  if (!node || node->vanished || node->refused.contains(access)) return nullptr;
  state_->mostOpen = std::max(state_->mostOpen, ++state_->openKeys);
  return std::make_unique<MemoryKey>(state_, std::move(node));
}

const std::vector<std::pair<std::string, std::uint32_t>>& MemoryRegistry::OpensTried() const {
  return state_->opensTried;
}

int MemoryRegistry::OpenKeys() const { return state_->openKeys; }
int MemoryRegistry::MostKeysOpenAtOnce() const { return state_->mostOpen; }

}  // namespace zelvor::testing
