// Unpacking update archives: what lands inside the target folder, and every way an entry could
// reach outside it, which refuses the archive without writing there.
#include "support/FolderSnapshot.h"
#include "support/QtPrinters.h"
#include "updater/ondemand/UpdateArchive.h"
#include "updater/UpdateFeed.h"
#include "updater/UpdateFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sys/stat.h>
#include <thread>

using namespace quellix;
using namespace Qt::StringLiterals;
using T = test::ArchiveEntry::Type;

namespace {

// Exercises archive unpacking against real files in a throwaway folder. A test builds a tar in
// memory, unpack() writes it to disk and extracts it into an emptied target, and the returned
// optional is empty on success or holds the refusal text. For refusals, a snapshot from outside()
// taken before and after shows whether anything changed beside the target. Tests that need a
// cut-off archive or a stop flag write the tar themselves and call UpdateArchive::unpack directly.
class UpdateArchiveTest : public ::testing::Test {
protected:
    // Unpacks the archive of `entries` into a fresh target folder inside `outer`.
    std::optional<QString> unpack(const QList<test::ArchiveEntry> &entries, bool compressed = true,
                                  UpdateArchive::Limits limits = {})
    {
        // The archive lies in the outer folder, not in the target, so emptying the target leaves
        // it alone. Truncating lets one test call this repeatedly with archives of different
        // sizes.
        const QString archive = outer.filePath(u"a.tar"_s);
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(test::tarArchive(entries, compressed));
        // Closing flushes the buffered bytes; the unpacker opens the archive by path and would
        // otherwise read a short file.
        file.close();
        // Only the target is emptied between calls. Whatever an entry managed to write elsewhere
        // stays in the outer folder, where outside() can find it.
        QDir(target()).removeRecursively();
        QDir().mkpath(target());
        return UpdateArchive::unpack(archive, target(), limits);
    }
    // Two levels below the outer folder, so an entry such as "../escaped" would land in
    // root/escaped, still within the temporary folder and visible to outside().
    QString target() const { return outer.filePath(u"root/target"_s); }
    // Everything in the outer folder but the target and the archive.
    test::FolderSnapshot outside() const
    {
        // Keys are paths relative to the outer folder. The archive is left out because unpack()
        // rewrites it, and "root" because it is the target's parent and its own entry may change
        // as the target is recreated.
        test::FolderSnapshot all = test::FolderSnapshot::of(outer.path());
        test::FolderSnapshot rest;
        for (auto it = all.entries.cbegin(); it != all.entries.cend(); ++it) {
            if (!it.key().startsWith(u"root/target"_s) && it.key() != u"a.tar"_s && it.key() != u"root"_s)
                rest.entries.insert(it.key(), it.value());
        }
        return rest;
    }

    // Removed with its contents when the fixture is destroyed. GoogleTest builds a new fixture for
    // every test, so tests share no files.
    QTemporaryDir outer;
};

} // namespace

TEST_F(UpdateArchiveTest, AnInstallationTreeUnpacksWithItsModesAndInnerLinks)
{
    QList<test::ArchiveEntry> entries = test::installationEntries(u"2.0.0"_s, u"key"_s);
    // The leading "./" and the doubled slash must collapse to share/quellix-desktop/fonts/a.ttf,
    // the path looked up below. Of mode 06755, 06000 is dropped and 0755 remains.
    entries.append({"./share/quellix-desktop/fonts//a.ttf", T::file, "font", 06755}); // set-id bits are dropped
    entries.append({"share/quellix-desktop/current", T::symlink, "fonts/a.ttf", 0777});
    // Climbing is allowed while it ends inside: from lib/quellix-desktop, "../.." reaches the
    // target itself and "share" goes down again.
    entries.append({"lib/quellix-desktop/up", T::symlink, "../../share", 0777});
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "gzip" : "plain tar");
        ASSERT_EQ(unpack(entries, compressed), std::nullopt);
        const test::FolderSnapshot tree = test::FolderSnapshot::of(target());
        EXPECT_EQ(tree.entries.value(u"bin/quellix-desktop"_s).mode, 0755u);
        EXPECT_EQ(tree.entries.value(u"share/quellix-desktop/info.json"_s).mode, 0644u);
        EXPECT_EQ(tree.entries.value(u"share/quellix-desktop/fonts/a.ttf"_s).mode, 0755u);
        EXPECT_EQ(tree.entries.value(u"share/quellix-desktop/fonts/a.ttf"_s).content, "font");
        // For a link the snapshot's content is the text it points to, so this checks that the link
        // was kept as written and not replaced by the font's bytes.
        EXPECT_EQ(tree.entries.value(u"share/quellix-desktop/current"_s).content, "fonts/a.ttf");
        EXPECT_EQ(tree.entries.value(u"lib/quellix-desktop/up"_s).kind, test::FolderSnapshot::Entry::Kind::link);
        EXPECT_TRUE(outside().entries.isEmpty());
    }
}

TEST_F(UpdateArchiveTest, EntriesThatReachOutsideRefuseTheArchive)
{
    QDir().mkpath(outer.filePath(u"root"_s));
    struct Case {
        const char *name;
        QList<test::ArchiveEntry> entries;
        QString reason;
    };
    // The absolute path is known only at run time and serves both as an entry name and as a link
    // target. It lies in the outer folder, so a failure would still stay within the temporary
    // folder.
    const QByteArray outsideFile = QFile::encodeName(outer.filePath(u"escaped"_s));
    // Links resolve from their own folder: for a/b/link, "../x/../../../escaped" goes a, a/x, a,
    // target, root. Counting pieces alone misjudges the chains: "esc" starts at depth 2, and 2 + 6
    // - 8 = 0 looks inside, but "x" adds no depth, so it really ends at 2 - 8 = -6. With the
    // missing folder, 2 + 4 - 5 = 1 looks inside, while 2 + 1 - 5 = -2 is the truth. Writing
    // through a link is refused even where the link stays inside.
    const QList<Case> cases = {
        {"absolute name", {{outsideFile, T::file, "x"}}, u"outside its folder"_s},
        {"parent piece", {{"../escaped", T::file, "x"}}, u"outside its folder"_s},
        {"parent piece deeper", {{"bin/../../escaped", T::file, "x"}}, u"outside its folder"_s},
        {"absolute link", {{"bin/link", T::symlink, outsideFile}}, u"link that points outside"_s},
        {"link above the top", {{"bin/link", T::symlink, "../../escaped"}}, u"link that points outside"_s},
        {"link above the top through an inner folder", {{"a/b/link", T::symlink, "../x/../../../escaped"}},
         u"link that points outside"_s},
        {"write through an inner link", {{"in", T::symlink, "."}, {"in/file", T::file, "x"}}, u"Could not unpack"_s},
        {"write through a link left by an earlier entry",
         {{"bin", T::folder, {}, 0755}, {"bin/x", T::symlink, "../share"}, {"bin/x/y", T::file, "x"}}, u"Could not unpack"_s},
        // Each link reads as inside, but "x" is the folder itself, so "x/x/x/x/x/x" goes nowhere
        // and the eight ".." climb out: whichever comes first in the archive.
        {"a chain of links",
         {{"lib/quellix-desktop/x", T::symlink, "."},
          {"lib/quellix-desktop/esc", T::symlink, "x/x/x/x/x/x/../../../../../../../.."}},
         u"link that points outside"_s},
        {"a chain whose first link comes last",
         {{"lib/quellix-desktop/esc", T::symlink, "x/x/x/x/x/x/../../../../../../../.."},
          {"lib/quellix-desktop/x", T::symlink, "."}},
         u"link that points outside"_s},
        {"a chain through a folder that is not there",
         {{"lib/quellix-desktop/x", T::symlink, "."},
          {"lib/quellix-desktop/esc", T::symlink, "x/x/x/missing/../../../../.."}},
         u"link that points outside"_s},
        {"a loop of links", {{"bin/a", T::symlink, "b"}, {"bin/b", T::symlink, "a"}}, u"loop of links"_s},
        {"hard link", {{"bin/a", T::file, "x"}, {"bin/b", T::hardlink, "bin/a"}}, u"hard link"_s},
        {"pipe", {{"bin/pipe", T::fifo, {}}}, u"special file"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, before unpacking, so a difference belongs to this case and not
        // to an earlier one.
        const test::FolderSnapshot before = outside();
        const std::optional<QString> refusal = unpack(c.entries);
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->contains(c.reason)) << refusal->toStdString();
        EXPECT_EQ(outside(), before) << outside().differencesFrom(before).join(u", "_s).toStdString();
        // Looks at the one path the absolute cases name; the relative ones would arrive in
        // root/escaped, which the snapshot comparison covers.
        EXPECT_FALSE(QFileInfo::exists(outer.filePath(u"escaped"_s)));
    }
}

TEST_F(UpdateArchiveTest, DamagedAndOversizedArchivesAreRefused)
{
    const QString archive = outer.filePath(u"a.tar"_s);
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Keeps at most the first 300 bytes, so the archive breaks off early. Only a refusal is
    // required here, not a particular reason.
    file.write(test::tarArchive(test::installationEntries(u"2.0.0"_s, u"k"_s)).left(300));
    file.close();
    QDir().mkpath(target());
    EXPECT_TRUE(UpdateArchive::unpack(archive, target()).has_value());

    // One entry of 4096 bytes passes the limit of 10 entries but exceeds 4000 bytes, so only the
    // size limit can refuse it.
    const QList<test::ArchiveEntry> big{{"bin/big", T::file, QByteArray(4096, 'x')}};
    EXPECT_TRUE(unpack(big, true, {.maxEntries = 10, .maxBytes = 4000})->contains(u"more than 4000 bytes"_s));
    // The reverse: three bytes in total are far below 100, but the third entry exceeds the limit
    // of 2.
    const QList<test::ArchiveEntry> many{{"a", T::file, "1"}, {"b", T::file, "2"}, {"c", T::file, "3"}};
    EXPECT_TRUE(unpack(many, true, {.maxEntries = 2, .maxBytes = 100})->contains(u"more than 2 entries"_s));
}

TEST_F(UpdateArchiveTest, AStopEndsAnUnpackingUnderWayAtItsNextBlock)
{
    // 768 MiB of zeroes, seconds to unpack; the stop comes 100 ms in, from another thread,
    // as the app's quit does.
    const QString archive = outer.filePath(u"a.tar"_s);
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::tarArchive({{"large.bin", T::file, {}, 0644, qint64(768) << 20}}));
    file.close();
    QDir().mkpath(target());
    std::atomic<bool> stop{false};
    QElapsedTimer clock;
    clock.start();
    // The async policy forces a separate thread; a deferred call would not start until get(),
    // after the stop was already set. The lambda borrows locals by reference, which is sound
    // because get() waits for the thread before they go away.
    std::future<std::optional<QString>> unpacking =
        std::async(std::launch::async, [&] { return UpdateArchive::unpack(archive, target(), {}, &stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    // Read right after the stop, so the later subtraction measures the reaction time alone,
    // without the 100 ms of sleep.
    const qint64 stoppedAt = clock.elapsed();
    const std::optional<QString> refusal = unpacking.get();
    // An unpacking that ran to its end would return an empty optional and fail here.
    EXPECT_EQ(refusal, u"The unpacking was stopped"_s);
    EXPECT_LT(clock.elapsed() - stoppedAt, 500);
}

TEST(UpdateFeedTest, ReadsTheReleasesForThisArchitecture)
{
    const QUrl feed(u"https://updates.example.test/desktop/appcast.xml"_s);
    // The raw string needs the delimiter x because the display version ends in a parenthesis
    // followed by a quote, which would close a plain raw string.
    const QByteArray document = R"x(<?xml version="1.0"?>
<releases>
  <note>ignored</note>
  <release version="2.0.0" display-version="2.0 (812)">
    <archive architecture="arm64" url="https://updates.example.test/a-arm.tar.gz" signature="c2ln"/>
    <archive architecture="x86_64" url="files/a.tar.gz" length="12" signature="c2ln"/>
  </release>
  <release version="1.9.0">
    <archive architecture="arm64" url="b.tar.gz" signature="c2ln"/>
  </release>
  <release version="1.8.0"><archive architecture="x86_64" url="c.tar.gz"/></release>
</releases>)x";
    const UpdateFeed::Parsed parsed = UpdateFeed::parse(document, feed, u"x86_64"_s);
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    // Three releases give two items: 1.9.0 has no archive for x86_64 and is skipped without an
    // error.
    ASSERT_EQ(parsed.items.size(), 2);
    // The relative address resolves against the feed's own, so "files/a.tar.gz" replaces
    // "appcast.xml" after /desktop/.
    EXPECT_EQ(parsed.items[0], (UpdateItem{u"2.0.0"_s, u"2.0 (812)"_s,
                                           QUrl(u"https://updates.example.test/desktop/files/a.tar.gz"_s), 12, u"c2ln"_s}));
    // Without a display-version attribute, the version itself is shown.
    EXPECT_EQ(parsed.items[1].displayVersion, u"1.8.0"_s);
    EXPECT_TRUE(parsed.items[1].signature.isEmpty()); // refused later, when it would be installed

    struct Case {
        const char *name;
        QByteArray document;
    };
    // One bad release fails the whole document. The address "a" resolves to HTTPS through the
    // feed, so in the length case only the negative number is at fault; the plain HTTP archive is
    // refused although the feed itself is HTTPS.
    const Case refused[] = {
        {"not XML", "<releases><release"},
        {"another document", "<rss/>"},
        {"plain HTTP archive", R"(<releases><release version="2"><archive architecture="x86_64" url="http://x.test/a"/></release></releases>)"},
        {"length not a number", R"(<releases><release version="2"><archive architecture="x86_64" url="a" length="-3"/></release></releases>)"},
        {"release without version", R"(<releases><release><archive architecture="x86_64" url="a"/></release></releases>)"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        const UpdateFeed::Parsed result = UpdateFeed::parse(c.document, feed, u"x86_64"_s);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.items.isEmpty());
    }
}

TEST(UpdateFeedTest, TheNewestStrictlyNewerReleaseIsChosen)
{
    const BuildVersionComparator comparator;
    // Fills in just the versions, as the choice is expected to depend on nothing else.
    const auto items = [](QStringList versions) {
        QList<UpdateItem> list;
        for (const QString &version : versions)
            list.append(UpdateItem{version, version, {}, -1, {}});
        return list;
    };
    // The winner is neither first nor last in the list, so feed order cannot decide; 2.0.0 also
    // ranks above its own beta.
    EXPECT_EQ(UpdateFeed::newest(items({u"1.5.0"_s, u"2.0.0-beta.1"_s, u"2.0.0"_s, u"1.9.9"_s}), u"1.4.0"_s, comparator)->version,
              u"2.0.0"_s);
    // A pre-release may be chosen when it is the newest, and beta.2 ranks above beta.1.
    EXPECT_EQ(UpdateFeed::newest(items({u"2.0.0-beta.1"_s, u"2.0.0-beta.2"_s}), u"1.4.0"_s, comparator)->version,
              u"2.0.0-beta.2"_s);
    // Equal, older, and a release candidate of the installed version: none is strictly newer, so
    // there is no result.
    EXPECT_FALSE(UpdateFeed::newest(items({u"1.4.0"_s, u"1.3.0"_s, u"1.4.0-rc1"_s}), u"1.4.0"_s, comparator));
    EXPECT_FALSE(UpdateFeed::newest({}, u"1.4.0"_s, comparator));
}
