#pragma once

#include <cstddef>
#include <functional>

#include "ui/shared/ControlLayout.h"

namespace zelvor::ui {

// Where the keyboard waits while the download has a button disabled. The
// focus of a disabled control goes nowhere useful (on Windows to no window at
// all, so that neither Enter nor Tab works until the mouse is used; in Qt to
// the next control, which after Write is Close), so the window lends it to a
// refuge before disabling the button and gives it back once the button is
// enabled, unless the user has put it elsewhere meanwhile. Control is the
// window's handle of a control; a default-made one is none.
template <typename Control>
class FocusLoan {
 public:
  struct Keyboard {
    // The control keys go to: the focus while the window is active,
    // otherwise the one activation will give the focus to; none for none.
    std::function<Control()> current;
    std::function<void(Control)> put;
    // The next control in tab order after one, ending where it began.
    std::function<Control(Control)> next;
    // A button the download disables and enables (SwitchedButtons).
    std::function<bool(Control)> switched;
    // Where the keyboard waits when no control qualifies.
    std::function<Control()> fallback;
  };

  explicit FocusLoan(Keyboard keyboard) : keyboard_(std::move(keyboard)) {}

  void BeforeDisabling(Control button) {
    if (keyboard_.current() != button) return;
    owner_ = button;
    refuge_ = Refuge(button);
    keyboard_.put(refuge_);
  }

  void AfterEnabling(Control button) {
    if (owner_ != button) return;
    owner_ = Control{};
    const Control now = keyboard_.current();
    if (now == Control{} || now == refuge_) keyboard_.put(button);
  }

  // The next control in tab order after from that nothing disables. Close,
  // next after Write, stays enabled during a write too, but it is no place
  // to wait: a user who presses Enter again because nothing seems to happen
  // would cancel the write.
  Control Refuge(Control from) const {
    Control at = from;
    for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
      at = keyboard_.next(at);
      if (at == Control{} || at == from) break;
      if (!keyboard_.switched(at)) return at;
    }
    return keyboard_.fallback();
  }

 private:
  Keyboard keyboard_;
  Control owner_{};
  Control refuge_{};
};

}  // namespace zelvor::ui
