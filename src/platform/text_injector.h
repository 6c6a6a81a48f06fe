// Typing into whichever window has the keyboard focus, and the permission that allows it.
// Any thread. Typing blocks until the receiver has taken the text, which a long text and a slow
// receiver make seconds: keep it off any thread that must stay responsive.
#pragma once

#include <string_view>

#include "core/requests/health_report.h"

namespace zavo {

// Whether this process may send synthetic input to other programs.
class MacAccessibilityPermissionProvider {
 public:
  virtual ~MacAccessibilityPermissionProvider() = default;
  virtual HelperAccessibilityPermission current() const = 0;
};

enum class MacTextInjectionError { permissionDenied, injectionFailed };

class MacTextInjector {
 public:
  virtual ~MacTextInjector() = default;

  virtual HelperAccessibilityPermission permission() const = 0;

  // Types exactly `text`, which is valid UTF-8, and returns once the focused window has been sent
  // all of it. Throws `Error<MacTextInjectionError>`; `injectionFailed` before anything is typed
  // when some character cannot be typed at all.
  virtual void inject(std::string_view text) = 0;

  // For quitting, from any thread, at once: a text being typed stops at its next key, the
  // keyboard is left as it was, and its `inject` throws `injectionFailed`, as does every later
  // one. One that types at once has nothing to cut short.
  virtual void stop() {}
};

}  // namespace zavo
