/*
 * Checks that an entry point is taken from the running program when it is linked in, and that
 * otherwise a separate module is tried. With no module file present the lookup returns null, and
 * the failure is logged once although it is asked for twice.
 */
#include "base/OnDemandModule.h"

#include "support/LogCapture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace quellix;
using namespace Qt::StringLiterals;

// An entry point linked into this program, as the tests link the on-demand code.
extern "C" int quellix_ondemand_testAnswer()
{
    return 42;
}

namespace {

TEST(OnDemandModuleTest, EntriesComeFromTheProgramItselfElseFromAModuleThatMissingIsSaidOnce)
{
    // There is no module beside this test program.
    ASSERT_FALSE(QFileInfo::exists(OnDemandModule::path()));
    test::LogCapture capture;

    using Answer = int (*)();
    // The lookup goes by the C symbol name, so the function above needs its extern "C" linkage and
    // this exact spelling.
    const auto linked = OnDemandModule::entry<Answer>("quellix_ondemand_testAnswer");
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked(), 42);
    EXPECT_FALSE(OnDemandModule::isLoaded());
    EXPECT_TRUE(capture.messages(u"app"_s).isEmpty());

    EXPECT_EQ(OnDemandModule::entry("quellix_ondemand_noSuchEntry"), nullptr);
    EXPECT_EQ(OnDemandModule::entry("quellix_ondemand_noSuchEntry"), nullptr);
    EXPECT_FALSE(OnDemandModule::isLoaded());
    const QStringList lines = capture.messages(u"app"_s);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(u"The app's on-demand module could not be loaded from "_s + OnDemandModule::path()))
        << lines.first().toStdString();
}

} // namespace
