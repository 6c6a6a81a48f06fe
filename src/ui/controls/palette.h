// The named colours of every window, each with a light and a dark variant. Which one applies
// follows the application's palette, so the windows change with it. Main thread.
#pragma once

#include <QColor>

#include "ui/model/snapshot.h"

namespace zavo {

enum class HelperColour {
  metalTop,
  metalBottom,
  ink,
  inkSecondary,
  inkTertiary,
  accent,
  ready,
  attention,
  danger,
  cardTop,
  cardBottom,
  cardBorder,
  cardHighlight,
  nestedTop,
  nestedBottom,
  divider,
  buttonTop,
  buttonBottom,
  buttonBorder,
  buttonTopHighlight,
};

// Dark when the application's window colour is dark.
bool darkAppearance();

QColor colour(HelperColour name, bool dark);
inline QColor colour(HelperColour name) { return colour(name, darkAppearance()); }
inline QColor colour(HelperColour name, double alpha) {
  QColor result = colour(name);
  result.setAlphaF(static_cast<float>(alpha));
  return result;
}

// ready → ready, progress → accent, attention → attention, blocked → danger, neutral →
// inkSecondary, optional → inkTertiary.
HelperColour toneColour(HelperUIStatusTone tone);

}  // namespace zavo
