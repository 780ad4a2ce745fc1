#include "base/OnDemandModule.h"

#include "base/LoggerFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quellix {

namespace {

struct ModuleState {
    QMutex mutex;
    int fd = -1;
    void *handle = nullptr;
    bool failed = false;
};

ModuleState &state()
{
    static ModuleState *s = new ModuleState;
    return *s;
}

// Opens the module's file; called with the state's lock held.
void openFile(ModuleState &s)
{
    if (s.fd >= 0)
        return;
    s.fd = ::open(QFile::encodeName(OnDemandModule::path()).constData(), O_RDONLY | O_CLOEXEC);
}

} // namespace

QString OnDemandModule::path()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../lib/quellix-desktop/"_s)
        + u'/' + QString::fromLatin1(fileName);
}

void OnDemandModule::prepare()
{
    ModuleState &s = state();
    const QMutexLocker lock(&s.mutex);
    openFile(s);
}

bool OnDemandModule::isLoaded()
{
    ModuleState &s = state();
    const QMutexLocker lock(&s.mutex);
    return s.handle != nullptr;
}

void *OnDemandModule::entry(const char *name)
{
    // Linked into this program (the tests): no module.
    if (void *own = ::dlsym(RTLD_DEFAULT, name))
        return own;

    // The log is written once the lock is let go: a log line can itself ask for an entry (a
    // crash report is sent through the module).
    QString failure;
    bool loadedNow = false;
    void *found = nullptr;
    {
        ModuleState &s = state();
        const QMutexLocker lock(&s.mutex);
        if (!s.handle && !s.failed) {
            openFile(s);
            // Through the descriptor opened at start: the file that was installed then, whatever
            // lies at the path now. Every symbol is bound now, so a module that does not fit this
            // executable fails here, with the loader's reason, rather than at some later call.
            const QByteArray file = s.fd >= 0 ? QByteArray("/proc/self/fd/") + QByteArray::number(s.fd)
                                              : QFile::encodeName(path());
            s.handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
            if (s.handle) {
                loadedNow = true;
            } else {
                // Said once: later asks get null without a word.
                s.failed = true;
                const char *reason = ::dlerror();
                failure = u"The app's on-demand module could not be loaded from "_s + path() + u": "_s
                    + QString::fromLocal8Bit(reason ? reason : "unknown reason");
            }
        }
        if (s.handle) {
            found = ::dlsym(s.handle, name);
            if (!found)
                failure = u"The app's on-demand module has no entry "_s + QString::fromLatin1(name);
        }
    }
    // A log line that itself asks for an entry (the crash report of an error) says nothing more.
    static thread_local bool logging = false;
    if (!logging && (loadedNow || !failure.isEmpty())) {
        logging = true;
        const OLogger log = LoggerFactory::logger(u"app"_s);
        if (loadedNow)
            log.info(u"Loaded the on-demand module for "_s + QString::fromLatin1(name));
        if (!failure.isEmpty())
            log.error(failure);
        logging = false;
    }
    return found;
}

} // namespace quellix
