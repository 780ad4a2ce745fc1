// The sign-in windows show the light colour scheme whatever the desktop's theme: every text,
// the error included, reads against the window's fill, on screen as in the palette.
#include "account-ui/AuthWindowConfig.h"
#include "account-ui/SignInWindow.h"
#include "account/AuthManager.h"
#include "design/StyledLabel.h"
#include "support/AwaitTask.h"
#include "support/Contrast.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QAbstractButton>
#include <QHash>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quellix;
using namespace Qt::StringLiterals;

namespace {

using test::contrast;
using test::luminance;

// The pixel of `area` in `image` that differs most from `fill`.
QColor strongestInk(const QImage &image, const QRect &area, const QColor &fill)
{
    // Text edges blend into the fill, so the strongest pixel stands for the ink at the core of a
    // stroke. If no pixel exceeds a contrast of 1, the fill itself comes back, and a caller's
    // check for 4.5 then fails: a label that paints nothing cannot pass.
    QColor strongest = fill;
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (const double c = contrast(pixel, fill); c > best) {
                best = c;
                strongest = pixel;
            }
        }
    }
    return strongest;
}

// Finds the window by object name among the application's top-level widgets, since the test holds
// only the SignInWindow and not the widget it shows. Hidden ones are passed over, so a closed
// window of an earlier case cannot be taken for the current one.
QWidget *shownWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == u"signInWindow"_s)
            return widget;
    }
    return nullptr;
}

// The colour most pixels of `image` have: a button's fill.
QColor mostCommon(const QImage &image)
{
    // Glyphs cover fewer pixels than the face they are drawn on, so the highest count picks the
    // fill. Equal counts fall to whichever colour the hash yields first; an image without pixels
    // gives transparent black.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgba(best);
}

TEST(SignInWindowTest, TextAndErrorsReadAgainstTheLightWindow)
{
    // The opener is not passed to the manager, yet it must exist before a flow starts, so that
    // authenticate() opens no real browser.
    test::FakeUrlOpener opener;
    AuthManager::Options options;
    // With this source time moves only when a test advances it, so the flow cannot time out before
    // it is cancelled.
    options.timers = std::make_shared<test::ManualTimerSource>();
    AuthManager manager(options);
    struct Case {
        const char *name;
        AuthWindowConfig config;
    };
    const Case cases[] = {{"connect", AuthWindowConfig::cliAuth()}, {"session-expired", AuthWindowConfig::reauth()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SignInWindow window;
        AuthWindowContent content;
        content.manager = &manager;
        content.title = c.config.authTitle;
        content.subtitle = c.config.authSubtitle;
        content.useAppIcon = c.config.useAppIcon;
        content.authCallback = [&manager] { manager.authenticate(); };
        window.show(c.config, content);
        QWidget *frame = shownWindow();
        ASSERT_NE(frame, nullptr);
        // An error to read: a flow started and given up.
        manager.authenticate();
        manager.cancelAuthentication();
        // The cancelled flow may end only after the call returns, and the label may follow later
        // still, hence two waits: one for the manager's error, one for its text on screen.
        ASSERT_TRUE(test::waitUntil([&] { return manager.error().has_value(); }));
        auto *error = frame->findChild<StyledLabel *>(u"signInError"_s);
        ASSERT_NE(error, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return error->isVisible() && !error->text().isEmpty(); }));

        const QColor fill = frame->palette().color(QPalette::Window);
        EXPECT_GT(luminance(fill), 0.7) << fill.name().toStdString();
        const QImage shot = frame->grab().toImage();
        // A pixel near the corner, away from the texts, shows that the palette's window colour is
        // also the one painted.
        EXPECT_EQ(shot.pixelColor(2, 2).rgb(), fill.rgb());
        const auto checkText = [&](QWidget *label, const QString &text, const QColor &ink) {
            if (!label->isVisible() || text.isEmpty())
                return;
            SCOPED_TRACE(text.toStdString());
            EXPECT_GE(contrast(ink, fill), 4.5);
            // The area is in widget coordinates and indexes the screenshot directly, which holds
            // while one widget unit is one image pixel.
            const QRect area(label->mapTo(frame, QPoint(0, 0)), label->size());
            EXPECT_GE(contrast(strongestInk(shot, area, fill), fill), 4.5);
        };
        for (QLabel *label : frame->findChildren<QLabel *>())
            checkText(label, label->text(), label->palette().color(label->foregroundRole()));
        for (StyledLabel *label : frame->findChildren<StyledLabel *>())
            checkText(label, label->text(), label->color());
        // The shown page's button ("Try again") draws its own fill.
        for (auto *button : frame->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->text() != u"Try again"_s)
                continue;
            const QImage face = button->grab().toImage();
            const QColor buttonFill = mostCommon(face);
            EXPECT_GE(contrast(strongestInk(face, face.rect(), buttonFill), buttonFill), 4.5) << button->text().toStdString();
        }

        // QImage::save() creates no folders, so the path has to exist first.
        QDir().mkpath(QStringLiteral(QUELLIX_SCREENSHOT_DIR));
        shot.save(QStringLiteral(QUELLIX_SCREENSHOT_DIR "/sign-in-") + QString::fromLatin1(c.name) + u".png"_s);
        window.close();
    }
}

} // namespace
