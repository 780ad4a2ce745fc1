/*
 * Unpacks a tar archive, compressed or not, into an existing folder, refusing entries that would
 * land or point outside it. unpack() streams the entries from a libarchive reader to a disk writer
 * and puts each one through the name, link, type and size checks before writing it. An error stops
 * the work and comes back as text, while nullopt means success. What was written before an error
 * stays in the target folder.
 */
#include "app/UpdateArchive.h"

#include <QFile>
#include <QList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace quellix::UpdateArchive {

namespace {

// Reader and writer share one C type but need different free functions, so the deleter type tells
// them apart.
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

// For messages only. Paths on disk are built from the raw bytes, so a name that is not valid UTF-8
// is not altered there.
QString entryName(const QByteArray &raw)
{
    return QString::fromUtf8(raw);
}

} // namespace

// Cleans the name without looking at the disk: "./a//b" becomes "a/b" and "./" becomes an empty
// path, meaning the top folder. A ".." is refused even where it would stay inside, as in "a/../b".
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

// Expects a path cleaned by safeRelativePath(), since its slashes are counted as folder depth. For
// "bin/app" the depth starts at 1: "../lib/x" goes 0, 1, 2 and passes, while "../../etc" goes 0,
// -1 and fails. Testing at each step also catches a target that leaves the folder and comes back.
bool linkStaysInside(const QByteArray &relativePath, const QByteArray &linkTarget)
{
    if (linkTarget.isEmpty() || linkTarget.startsWith('/'))
        return false;
    // The link's own folder is where its target is resolved from.
    qsizetype depth = relativePath.count('/');
    for (const QByteArray &piece : linkTarget.split('/')) {
        if (piece.isEmpty() || piece == ".")
            continue;
        if (piece == "..") {
            if (--depth < 0)
                return false;
        } else {
            ++depth;
        }
    }
    return true;
}

std::optional<QString> unpack(const QString &archivePath, const QString &target, Limits limits)
{
    const std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
    const std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_disk_new());
    if (!reader || !writer)
        return u"Could not start unpacking"_s;
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    // The writer applies the entries' permissions as set below, and itself refuses to write
    // through a symbolic link or to a path holding "..". The second rule covers the whole
    // destination, so `target` must not contain ".." either.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return u"Could not open the update archive: "_s + archiveError(reader.get());

    const QByteArray root = QFile::encodeName(target);
    qint64 entries = 0;
    qint64 bytes = 0;
    for (;;) {
        struct archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings count as damage too, since anything but ARCHIVE_OK stops here.
        if (status != ARCHIVE_OK)
            return u"The update archive is damaged: "_s + archiveError(reader.get());
        // Counted before the checks, so the top folder's own entry uses up one of the allowed
        // number.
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
            const char *linkTarget = archive_entry_symlink(entry);
            if (!linkTarget || !linkStaysInside(*relative, linkTarget))
                return u"The update archive holds a link that points outside its folder: "_s + entryName(name);
        } else if (type == AE_IFREG) {
            // Drops set-user-ID and similar bits and write access for others, and keeps the file
            // readable and writable by its owner: 04777 becomes 0755 and 0444 becomes 0644.
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | 0600);
        } else if (type == AE_IFDIR) {
            // The owner also needs the execute bit, or the entries inside the folder could not be
            // created: 0555 becomes 0755.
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
                bytes += qint64(size);
                // The total runs over all files and is tested before the write, so the block that
                // crosses the limit never reaches the disk.
                if (bytes > limits.maxBytes)
                    return u"The update archive unpacks to more than %1 bytes"_s.arg(limits.maxBytes);
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return u"Could not unpack "_s + entryName(name) + u": "_s + archiveError(writer.get());
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return u"Could not unpack "_s + entryName(name) + u": "_s + archiveError(writer.get());
    }
    // Closing applies work the writer has put off, such as final folder permissions. It is done
    // here because the deleter would discard the error.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return u"Could not finish unpacking: "_s + archiveError(writer.get());
    return std::nullopt;
}

} // namespace quellix::UpdateArchive
