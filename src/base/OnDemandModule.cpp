#include "base/OnDemandModule.h"

#include "base/LoggerFactory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quellix {

namespace {

struct ModuleState {
    QMutex mutex;
    bool prepared = false;
    OnDemandModule::Build expected;
    int fd = -1;
    int openError = 0;
    void *handle = nullptr;
    bool failed = false;
};

ModuleState &state()
{
    static ModuleState *s = new ModuleState;
    return *s;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens the module's file; called with the state's lock held. Without blocking: a pipe at the
// path would otherwise hold the caller (the start) until something wrote into it.
void openFile(ModuleState &s)
{
    if (s.fd >= 0)
        return;
    s.fd = ::open(QFile::encodeName(OnDemandModule::path()).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    s.openError = s.fd < 0 ? errno : 0;
}

bool writeAll(int fd, const char *bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// How much of the module the loader maps: up to the end of its last loadable segment (the
// debugging sections after it are never mapped, and a copy need not hold them). All of it when
// `head`, the file's first bytes, is not a 64-bit ELF header with its program headers.
qint64 mappedLength(const QByteArray &head, qint64 size)
{
    Elf64_Ehdr header {};
    if (head.size() < qsizetype(sizeof header))
        return size;
    std::memcpy(&header, head.constData(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > quint64(head.size())
        || header.e_phnum > (quint64(head.size()) - header.e_phoff) / sizeof(Elf64_Phdr))
        return size;
    quint64 end = header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment {};
        std::memcpy(&segment, head.constData() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_LOAD)
            continue;
        if (segment.p_offset > quint64(size) || segment.p_filesz > quint64(size) - segment.p_offset)
            return size;
        end = std::max<quint64>(end, segment.p_offset + segment.p_filesz);
    }
    return std::min<qint64>(qint64(end), size);
}

// A sealed copy in memory of the module's file `fd`, checked against `expected` as it is made:
// a regular file of that size whose bytes have that digest. The copy's descriptor, or -1 with
// the reason in `why`. The file is only read, never mapped, so a file cut short meanwhile ends
// the copy instead of faulting.
int verifiedCopy(int fd, const OnDemandModule::Build &expected, QString *why)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = systemError(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = u"it is not a regular file"_s;
        return -1;
    }
    if (expected.size < 0 || st.st_size != expected.size) {
        *why = u"it has %1 bytes where this build's module has %2"_s.arg(qint64(st.st_size)).arg(expected.size);
        return -1;
    }
    const int copy = ::memfd_create("quellix-desktop-ondemand", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0) {
        *why = u"no memory file for its copy: "_s + systemError(errno);
        return -1;
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    // Every byte goes into the digest; the copy takes the part the loader maps (the header and
    // program headers are in the first block).
    qint64 copied = -1;
    qint64 offset = 0;
    while (offset < expected.size) {
        const ssize_t got =
            ::pread(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), expected.size - offset)), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *why = got == 0 ? u"it was cut short while it was read"_s : systemError(errno);
            ::close(copy);
            return -1;
        }
        digest.addData(QByteArrayView(buffer.constData(), got));
        if (copied < 0)
            copied = mappedLength(buffer.left(got), expected.size);
        const qint64 toCopy = std::clamp<qint64>(copied - offset, 0, got);
        if (!writeAll(copy, buffer.constData(), toCopy)) {
            *why = u"its copy could not be written: "_s + systemError(errno);
            ::close(copy);
            return -1;
        }
        offset += got;
    }
    if (digest.result().toHex() != expected.sha256) {
        *why = u"it is not the module this build was made with"_s;
        ::close(copy);
        return -1;
    }
    // Nothing can change the copy from now on.
    ::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return copy;
}

// Loads the module; called once, with the state's lock held. The handle, or null with the
// reason in `why`.
void *load(ModuleState &s, QString *why)
{
    if (!s.prepared) {
        *why = u"this program has no record of its module's build"_s;
        return nullptr;
    }
    openFile(s);
    if (s.fd < 0) {
        *why = systemError(s.openError);
        return nullptr;
    }
    const int copy = verifiedCopy(s.fd, s.expected, why);
    ::close(s.fd);
    s.fd = -1;
    if (copy < 0)
        return nullptr;
    // Every symbol is bound now, so a module that does not fit this executable fails here, with
    // the loader's reason, rather than at some later call. The mapping keeps the copy alive.
    const QByteArray file = QByteArray("/proc/self/fd/") + QByteArray::number(copy);
    void *handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    ::close(copy);
    if (!handle) {
        const char *reason = ::dlerror();
        *why = QString::fromLocal8Bit(reason ? reason : "unknown reason");
    }
    return handle;
}

} // namespace

QString OnDemandModule::path()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../lib/quellix-desktop/"_s)
        + u'/' + QString::fromLatin1(fileName);
}

void OnDemandModule::prepare(const Build &expected)
{
    ModuleState &s = state();
    const QMutexLocker lock(&s.mutex);
    s.prepared = true;
    s.expected = expected;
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
            QString why;
            s.handle = load(s, &why);
            if (s.handle) {
                loadedNow = true;
            } else {
                // Said once: later asks get null without a word.
                s.failed = true;
                failure = u"The app's on-demand module could not be loaded from "_s + path() + u": "_s + why;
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
