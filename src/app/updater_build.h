// What decides whether this build may update online: the values it was built with, and the
// environment variable that marks an isolated preview. Main thread.
#pragma once

#include "app/app_updater.h"

namespace zavo {

// VANTILE_ISOLATED_PREVIEW set to exactly "1" marks an isolated preview, which never updates.
HelperAppUpdater::Build helperUpdaterBuild();

}  // namespace zavo
