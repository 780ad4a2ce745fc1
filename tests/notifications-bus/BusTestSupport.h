#pragma once

// Shared by the session-bus tests: they run only inside the private bus of
// scripts/with-session.sh, never on a developer's own session.

#include <QDBusConnection>
#include <QtGlobal>
#include <gtest/gtest.h>

#define QUELLIX_REQUIRE_PRIVATE_BUS()                                                                   \
    do {                                                                                                \
        if (qEnvironmentVariableIsEmpty("QUELLIX_TEST_SESSION"))                                        \
            GTEST_SKIP() << "needs the private session bus of scripts/with-session.sh";                 \
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";                   \
    } while (false)
