#include "ui/controls/palette.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace zavo {
namespace {

struct Pair {
  float light[4];
  float dark[4];
};

// In the order of `HelperColour`; sRGB components from 0 to 1. The button border is the outline of
// every control, and stands out by at least 3:1 from every surface a control sits on.
constexpr std::array<Pair, 20> pairs{{
    {{0.82f, 0.82f, 0.82f, 1}, {0.205f, 0.208f, 0.212f, 1}},
    {{0.73f, 0.73f, 0.73f, 1}, {0.138f, 0.141f, 0.147f, 1}},
    {{0.10f, 0.11f, 0.12f, 1}, {0.93f, 0.95f, 0.97f, 1}},
    {{0.32f, 0.35f, 0.38f, 1}, {0.68f, 0.72f, 0.76f, 1}},
    {{0.43f, 0.46f, 0.49f, 1}, {0.55f, 0.59f, 0.63f, 1}},
    {{0.04f, 0.17f, 0.27f, 1}, {0.58f, 0.85f, 1.0f, 1}},
    {{0.10f, 0.43f, 0.37f, 1}, {0.43f, 0.82f, 0.71f, 1}},
    {{0.58f, 0.38f, 0.06f, 1}, {0.95f, 0.72f, 0.34f, 1}},
    {{0.64f, 0.16f, 0.14f, 1}, {0.95f, 0.48f, 0.44f, 1}},
    {{0.91f, 0.92f, 0.93f, 1}, {0.085f, 0.092f, 0.108f, 1}},
    {{0.86f, 0.87f, 0.89f, 1}, {0.12f, 0.13f, 0.152f, 1}},
    {{0, 0, 0, 0.14f}, {1, 1, 1, 0.10f}},
    {{1, 1, 1, 0.80f}, {1, 1, 1, 0.12f}},
    {{0.82f, 0.84f, 0.86f, 1}, {0.115f, 0.125f, 0.145f, 1}},
    {{0.77f, 0.79f, 0.82f, 1}, {0.095f, 0.105f, 0.125f, 1}},
    {{0, 0, 0, 0.10f}, {1, 1, 1, 0.09f}},
    {{0.91f, 0.92f, 0.93f, 1}, {0.165f, 0.177f, 0.20f, 1}},
    {{0.78f, 0.80f, 0.82f, 1}, {0.078f, 0.085f, 0.10f, 1}},
    {{0.34f, 0.37f, 0.40f, 1}, {0.52f, 0.56f, 0.60f, 1}},
    {{1, 1, 1, 0.85f}, {1, 1, 1, 0.10f}},
}};

}  // namespace

bool darkAppearance() {
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor colour(HelperColour name, bool dark) {
  const auto& pair = pairs[static_cast<std::size_t>(name)];
  const float* c = dark ? pair.dark : pair.light;
  return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

HelperColour toneColour(HelperUIStatusTone tone) {
  switch (tone) {
    case HelperUIStatusTone::ready: return HelperColour::ready;
    case HelperUIStatusTone::progress: return HelperColour::accent;
    case HelperUIStatusTone::attention: return HelperColour::attention;
    case HelperUIStatusTone::blocked: return HelperColour::danger;
    case HelperUIStatusTone::neutral: return HelperColour::inkSecondary;
    case HelperUIStatusTone::optional: break;
  }
  return HelperColour::inkTertiary;
}

}  // namespace zavo
