#pragma once

#include <QString>

namespace quellix {

// The app's code whose libraries are not needed while it idles (the network stack and the
// sign-in server, the update archive's unpacking and signature check) is built into a module
// beside the tool, `lib/quellix-desktop/libquellix-desktop-ondemand.so`, and loaded the first
// time one of its entry points is asked for; it stays loaded from then on. Entry points are
// `extern "C"` functions named "quellix_ondemand_..." (declared next to the code that calls
// them, defined in the `ondemand/` folders); the module takes the rest of the app's code from
// the executable, which exports it.
//
// A program that links the on-demand code itself (the tests) exports the entry points and gets
// them from itself, without a module.
class OnDemandModule {
public:
    // The module's file name under the tool's folder.
    static constexpr const char *fileName = "libquellix-desktop-ondemand.so";

    // Opens the module's file (without loading it) so that a later load takes the build that
    // started, even once an update has replaced or removed the installed files. Called once at
    // start; a load without it opens the file then.
    static void prepare();

    // The entry point `name`, loading the module on its first use; null when the module cannot
    // be loaded or lacks the entry (said once in the log, with the loader's reason).
    static void *entry(const char *name);

    template <typename Function>
    static Function entry(const char *name)
    {
        return reinterpret_cast<Function>(entry(name));
    }

    // Whether the module is loaded in this process (for tests and the idle figures).
    static bool isLoaded();

    // Where the module is looked for: the tool's folder of this installation.
    static QString path();
};

} // namespace quellix
