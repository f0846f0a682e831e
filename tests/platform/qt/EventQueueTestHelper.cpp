#include "tests/platform/EventQueueTestHelper.h"

// Before Qt's headers: glib's own names must not meet Qt's keyword macros.
#include <glib.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>

#include <atomic>
#include <memory>

#include "platform/qt/QtEventQueue.h"

namespace zelvor::testing {

namespace {

// The application the Linux window runs, on Qt's offscreen platform: its
// dispatcher, the one the window's queue waits on, is made with it.
class QtApplication final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    // What Qt queues while it starts is the application's own business; a
    // test starts where a window's first pump would, with nothing waiting.
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, false);
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[17] = "qt_platform_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const application =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

// Stands for a window's events: posted from any thread, as Qt's own are
// from the window system's reader, and counted as the thread receives them.
class Receiver final : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    handled.fetch_add(1);
    return true;
  }
  std::atomic<int> handled{0};
};

class QtThreadMessages final : public ThreadMessages {
 public:
  bool Post() override {
    QCoreApplication::postEvent(&receiver_, new QEvent(QEvent::User));
    return true;
  }
  int Handled() const override { return receiver_.handled.load(); }
  // glib's look at its sources, which dispatches nothing.
  bool QueueIsEmpty() const override {
    GMainContext* context = g_main_context_ref_thread_default();
    const bool pending = g_main_context_pending(context);
    g_main_context_unref(context);
    return !pending;
  }

 private:
  Receiver receiver_;
};

}  // namespace

std::unique_ptr<platform::EventQueue> CreateQueue(std::function<void()>) {
  return platform::CreateQtEventQueue();
}

bool QueuesTakeTheInterrupt() { return false; }

void RaiseInterrupt() { ADD_FAILURE() << "Qt's queue takes no interrupt"; }

// Like a Windows wake, the dispatcher's wake-up stays for the next dispatch.
bool AWaitUsesUpItsWakes() { return false; }

std::unique_ptr<ThreadMessages> ThreadMessages::Create() {
  return std::make_unique<QtThreadMessages>();
}

}  // namespace zelvor::testing
