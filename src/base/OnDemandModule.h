#pragma once

#include <QByteArray>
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
// Only the module the executable was built with is loaded: the file must be a regular file of
// the size and SHA-256 the executable recorded at build time. It is copied (the part the loader
// maps) into a sealed memory file as its digest is taken, and that copy is what the loader maps, so a file cut short,
// overwritten or replaced after the check (a reinstall while the app runs) can neither slip in
// nor take the mapped code away. Anything else (missing, empty, a folder, a pipe, cut short,
// damaged, another build's) is the one failure below, said once in the log.
//
// A program that links the on-demand code itself (the tests) exports the entry points and gets
// them from itself, without a module.
class OnDemandModule {
public:
    // The module's file name under the tool's folder.
    static constexpr const char *fileName = "libquellix-desktop-ondemand.so";

    // A module's identity: its size and the SHA-256 of its bytes (lower-case hex).
    struct Build {
        qint64 size = -1;
        QByteArray sha256;
    };

    // Opens the module's file without loading it, and without blocking whatever lies at its path
    // (a pipe), so that a later load takes the file that was installed at start, even once an
    // update has replaced or removed the installed files; `expected` is the module the
    // executable was built with. Called once at start; without it no module is loaded.
    static void prepare(const Build &expected);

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
