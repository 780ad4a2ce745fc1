// The updater's transfers, however they are ended (stopped from outside, refused for their size
// or for a write that failed, timed out by Qt), fail with their own error and without a warning
// from Qt about reading a reply that was already closed.
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "updater/UpdateFixtures.h"
#include "updater/ondemand/UpdateTransfer.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A download's file on a full disk: every write fails.
class FullDisk final : public QIODevice {
public:
    FullDisk() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

TEST(UpdateTransferTest, EveryWayATransferEndsFailsItWithoutAWarningFromQt)
{
    using Mode = test::StallingHttpsServer::Mode;
    test::LocalHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.setupError().toStdString();
    server.serve(u"/big"_s, {200, QByteArray(256 * 1024, 'x'), {}});
    const UpdateError stopped(UpdateError::networkDomain(), NetworkErrorCode::timedOut, u"The download took too long"_s);

    struct Case {
        const char *name;
        std::optional<Mode> stalling; // none: the big body of `server`
        qint64 maxBytes;
        bool fullDisk;
        bool stopWhileRunning;
        int code;
    };
    const Case cases[] = {
        {"stopped from outside while the body trickles", Mode::trickle, 1 << 20, false, true, NetworkErrorCode::timedOut},
        {"stopped from outside before any answer", Mode::silent, 1 << 20, false, true, NetworkErrorCode::timedOut},
        {"a body larger than allowed", std::nullopt, 1000, false, false, NetworkErrorCode::badServerResponse},
        {"a file that takes no bytes", std::nullopt, 1 << 20, true, false, NetworkErrorCode::other},
        {"nothing arrives: Qt's time-out", Mode::silent, 1 << 20, false, false, NetworkErrorCode::timedOut},
        {"the body never follows its headers: Qt's time-out", Mode::headersOnly, 1 << 20, false, false,
         NetworkErrorCode::timedOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::StallingHttpsServer> slow;
        if (c.stalling) {
            slow.emplace(*c.stalling, 20ms);
            ASSERT_TRUE(slow->isListening()) << slow->setupError().toStdString();
        }
        QNetworkAccessManager network;
        UpdateTransfer::Options options;
        options.maxBytes = c.maxBytes;
        // Short only where Qt's time-out is the way it ends: elsewhere a busy machine's slow
        // handshake would end it first.
        const bool endsByQtsTimeout = c.stalling && !c.stopWhileRunning;
        options.transferTimeout = endsByQtsTimeout ? 800ms : 60s;
        options.extraCaCertificates = {server.certificate()};
        if (slow)
            options.extraCaCertificates.append(slow->certificate());
        FullDisk disk;
        if (c.fullDisk)
            options.sink = &disk;
        const auto stop = std::make_shared<UpdateTransfer::Stop>();
        options.stop = stop;

        const test::LogCapture logs;
        QCoro::Task<UpdateTransfer::Result> running = UpdateTransfer::get(
            &network, QNetworkRequest(slow ? slow->url(u"/files/a.tar.gz"_s) : server.url(u"/big"_s)), options);
        if (c.stopWhileRunning) {
            if (*c.stalling == Mode::trickle)
                ASSERT_TRUE(test::waitUntil([&] { return slow->bytesSent() >= 3; }, 30s));
            else
                ASSERT_TRUE(test::waitUntil([&] { return slow->requests() == 1; }, 30s));
            stop->stop(stopped);
        }
        const auto outcome = test::awaitTask(std::move(running), 30s);
        ASSERT_TRUE(outcome.ok()) << outcome.errorDescription();
        ASSERT_TRUE(outcome.value->error.has_value());
        EXPECT_EQ(outcome.value->error->domain(), UpdateError::networkDomain());
        EXPECT_EQ(outcome.value->error->code(), c.code) << outcome.value->error->description().toStdString();
        if (c.stopWhileRunning)
            EXPECT_EQ(outcome.value->error->description(), stopped.description());
        // The reply is let go later: its end is part of the transfer's.
        test::waitUntil([] { return false; }, 50ms);
        QStringList warnings;
        for (const test::LogCapture::Line &line : logs.otherLines()) {
            if (line.message.contains(u"QIODevice"_s))
                warnings.append(line.message);
        }
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u"\n"_s).toStdString();
    }
}
