#include "updater/ondemand/UpdateArchive.h"

#include <QFile>
#include <QList>

#include <archive.h>
#include <archive_entry.h>

#include <climits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quellix::UpdateArchive {

namespace {

struct ReaderDeleter {
    void operator()(struct archive *a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(struct archive *a) const { archive_write_free(a); }
};

QString archiveError(struct archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : u"unknown error"_s;
}

QString entryName(const QByteArray &raw)
{
    return QString::fromUtf8(raw);
}

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

enum class Resolution { inside, outside, loop };

// Where `relative` (a path inside `root`) leads when every link on the way is followed, the
// tree as it stands on disk: each piece is looked up in the folder reached so far, a link's
// target continues the walk from the link's folder. A piece that does not exist is taken for a
// plain folder, so a path that would leave `root` once such a folder appeared counts as leaving.
Resolution resolve(const QByteArray &root, const QByteArray &relative)
{
    QList<QByteArray> reached; // the folders walked so far: none of them is a link
    QList<QByteArray> pending = relative.split('/');
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray piece = pending.takeFirst();
        if (piece.isEmpty() || piece == ".")
            continue;
        if (piece == "..") {
            if (reached.isEmpty())
                return Resolution::outside;
            reached.removeLast();
            continue;
        }
        QByteArray path = root;
        for (const QByteArray &folder : std::as_const(reached))
            path += '/' + folder;
        path += '/' + piece;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            reached.append(piece);
            continue;
        }
        if (++links > kMaxLinks)
            return Resolution::loop;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length <= 0 || size_t(length) >= sizeof target || target[0] == '/')
            return Resolution::outside;
        pending = QByteArray(target, length).split('/') + pending;
    }
    return Resolution::inside;
}

QByteArray parentOf(const QByteArray &relative)
{
    const qsizetype slash = relative.lastIndexOf('/');
    return slash < 0 ? QByteArray() : relative.left(slash);
}

} // namespace

std::optional<QByteArray> safeRelativePath(const QByteArray &name)
{
    if (name.startsWith('/'))
        return std::nullopt;
    QList<QByteArray> kept;
    for (const QByteArray &piece : name.split('/')) {
        if (piece.isEmpty() || piece == ".")
            continue;
        if (piece == "..")
            return std::nullopt;
        kept.append(piece);
    }
    return kept.join('/');
}

std::optional<QString> unpack(const QString &archivePath, const QString &target, Limits limits,
                              const std::atomic<bool> *stop)
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const QString stoppedReason = u"The unpacking was stopped"_s;
    const std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
    const std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_disk_new());
    if (!reader || !writer)
        return u"Could not start unpacking"_s;
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return u"Could not open the update archive: "_s + archiveError(reader.get());

    const QByteArray root = QFile::encodeName(target);
    QList<QByteArray> links; // every link unpacked, relative to the target
    qint64 entries = 0;
    qint64 bytes = 0;
    for (;;) {
        struct archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return u"The update archive is damaged: "_s + archiveError(reader.get());
        if (stopped())
            return stoppedReason;
        if (++entries > limits.maxEntries)
            return u"The update archive has more than %1 entries"_s.arg(limits.maxEntries);

        const QByteArray name = archive_entry_pathname(entry);
        const std::optional<QByteArray> relative = safeRelativePath(name);
        if (!relative)
            return u"The update archive names a place outside its folder: "_s + entryName(name);
        if (archive_entry_hardlink(entry))
            return u"The update archive holds a hard link: "_s + entryName(name);

        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            // Resolved through the links already unpacked; the tree is walked again at the end,
            // since a later link can change where an earlier one leads.
            const char *linkTarget = archive_entry_symlink(entry);
            if (!linkTarget || !*linkTarget || *linkTarget == '/'
                || resolve(root, parentOf(*relative) + '/' + linkTarget) != Resolution::inside)
                return u"The update archive holds a link that points outside its folder: "_s + entryName(name);
            links.append(*relative);
        } else if (type == AE_IFREG) {
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | 0600);
        } else if (type == AE_IFDIR) {
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | 0700);
        } else {
            return u"The update archive holds a special file: "_s + entryName(name);
        }
        if (relative->isEmpty())
            continue; // the top folder itself: the target exists already

        const QByteArray destination = root + '/' + *relative;
        archive_entry_set_pathname(entry, destination.constData());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return u"Could not unpack "_s + entryName(name) + u": "_s + archiveError(writer.get());
        if (type == AE_IFREG) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return u"The update archive is damaged: "_s + archiveError(reader.get());
                if (stopped())
                    return stoppedReason;
                bytes += qint64(size);
                if (bytes > limits.maxBytes)
                    return u"The update archive unpacks to more than %1 bytes"_s.arg(limits.maxBytes);
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return u"Could not unpack "_s + entryName(name) + u": "_s + archiveError(writer.get());
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return u"Could not unpack "_s + entryName(name) + u": "_s + archiveError(writer.get());
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return u"Could not finish unpacking: "_s + archiveError(writer.get());
    // Every link of the whole tree, each followed through all the others, stays inside.
    for (const QByteArray &link : std::as_const(links)) {
        switch (resolve(root, link)) {
        case Resolution::inside:
            break;
        case Resolution::outside:
            return u"The update archive holds a link that points outside its folder: "_s + entryName(link);
        case Resolution::loop:
            return u"The update archive holds a loop of links: "_s + entryName(link);
        }
    }
    return std::nullopt;
}

} // namespace quellix::UpdateArchive
