#pragma once

#include "base/OnDemandModule.h"

namespace quellix {

// The on-demand module this executable was linked with (its size and SHA-256), recorded by a
// source the build generates from the module once it is linked (cmake/OnDemandBuild.cmake).
// Only the app's executable has it: main hands it to OnDemandModule::prepare.
OnDemandModule::Build onDemandModuleBuild();

} // namespace quellix
