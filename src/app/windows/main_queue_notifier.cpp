#include "app/windows/main_queue_notifier.h"

#include <QSocketNotifier>

namespace zavo {

// The notifier is level-triggered: a queue that still has work after one run is run again on the
// next turn of Qt's loop, so neither starves the other.
MainQueueNotifier::MainQueueNotifier(int descriptor, std::function<void()> runReady)
    : notifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                   [runReady = std::move(runReady)] { runReady(); });
}

MainQueueNotifier::~MainQueueNotifier() = default;

}  // namespace zavo
