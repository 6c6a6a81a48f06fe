// What the home window's once-a-second refresh costs: nothing when nothing changed, and a little
// when a countdown moves.
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <cstdio>

#include "comparison.h"
#include "ui/views/home_view.h"

namespace zavo {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "benchmarks";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// Counts the paints of every widget while it lives.
struct PaintCounter : QObject {
  PaintCounter() { application().installEventFilter(this); }
  ~PaintCounter() override { application().removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (counting && event->type() == QEvent::Paint && widget && watchedRoot &&
        (widget == watchedRoot || watchedRoot->isAncestorOf(widget)))
      ++paints;
    return false;
  }
  QWidget* watchedRoot = nullptr;
  bool counting = false;
  int paints = 0;
};

HelperUISnapshot snapshot(int secondsLater) {
  const Date now = Date(Date::duration(1'800'000'000'000)) + std::chrono::seconds(secondsLater);
  HelperUISnapshot s{
      .version = "1.4.0",
      .build = "214",
      .now = now,
      .localListener = HelperUIListenerState::ready(5910),
      .remoteListener = HelperUIListenerState::ready(5910),
      .remoteAddress = "100.101.102.103",
      .pairingWindowEndsAt = Date(Date::duration(1'800'000'000'000)) + std::chrono::seconds(110),
      .pairedPeers = {{*Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), "iPhone"},
                      {*Uuid::parse("0A7D91C2-1B3E-4F5A-8C6D-7E8F9A0B1C2D"), "iPad"}},
      .receiveDirectory = "/home/a/Zavo",
      .outgoingStatus = "尚未选择要发送的文件。",
      .loginItemState = HelperLoginItemState::enabled,
      .appInstallLocation = HelperAppInstallLocation::applications};
  return s;
}

struct ShownHome {
  ShownHome() : view(snapshot(0), {}) {
    view.resize(840, 760);
    view.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  }
  HelperUIView view;
  QLabel yardstick{"允许新设备配对 · 剩余 110 秒"};
};

// A label that draws its text anew: the least that any visible change costs.
void repaintLabel(QLabel& label) {
  label.repaint();
  QApplication::processEvents();
}

const bool unchanged = addRow("Apply an unchanged presentation", [](benchmark::State& state) {
  application();
  ShownHome home;
  home.yardstick.show();
  const HelperUIPresentation same = HelperUIPresentation::make(snapshot(0));
  home.view.apply(same);
  // Lets the window manager settle what showing two windows started.
  for (int i = 0; i < 50; ++i) {
    QApplication::processEvents();
    usleep(10'000);
  }
  PaintCounter counter;
  counter.watchedRoot = &home.view;
  compare(state, {[&] {
                    counter.counting = true;
                    home.view.apply(same);
                    QApplication::processEvents();
                    counter.counting = false;
                  },
                  "Repaint one label", [&] { repaintLabel(home.yardstick); }});
  // The figure means something only if nothing was drawn.
  if (counter.paints != 0)
    std::fprintf(stderr, "An unchanged presentation painted %d times\n", counter.paints);
});

const bool changed = addRow("Derive and apply a changed presentation", [](benchmark::State& state) {
  application();
  ShownHome home;
  home.yardstick.show();
  int tick = 0;
  compare(state, {[&] { home.view.apply(HelperUIPresentation::make(snapshot(++tick % 100))); },
                  "Repaint one label", [&] { repaintLabel(home.yardstick); }});
});

const bool drawn = addRow("The same, laid out and drawn", [](benchmark::State& state) {
  application();
  ShownHome home;
  home.yardstick.show();
  int tick = 0;
  compare(state, {[&] {
                    home.view.apply(HelperUIPresentation::make(snapshot(++tick % 100)));
                    QApplication::processEvents();
                  },
                  "Repaint one label", [&] { repaintLabel(home.yardstick); }});
});

}  // namespace
}  // namespace zavo
