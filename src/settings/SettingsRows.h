#pragma once

#include "base/TimerSource.h"
#include "design/CursorStack.h"
#include "design/HoverRow.h"
#include "design/MenuPrimitives.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace quellix {

class AuthManager;
class Spinner;

// The sign-in row's click: cancels a sign-in that runs, else starts a re-authentication.
// Nothing without a sign-in manager.
void toggleReauthentication(AuthManager *authManager);

// The row that re-runs or cancels the sign-in, custom look: the "user" icon and
// "Re-authenticate" with the organisation's slug trailing (contentTertiary), or a small
// spinner and "Cancel re-authentication" while a sign-in runs (the slug hidden). Inter 13,
// spacing 12, padding 8 / 12, hover veil of radius 10. It follows the manager's published state.
class AuthenticateRow : public HoverRow<QAbstractButton> {
    Q_OBJECT
public:
    explicit AuthenticateRow(AuthManager *authManager, QWidget *parent = nullptr);

    QString title() const;
    // The trailing slug as drawn now (none while a sign-in runs or without a slug).
    std::optional<QString> trailingText() const;
    bool showsSpinner() const;
    // Where the title and the slug are drawn: the title keeps its whole width, the slug is cut
    // to what is left (`shownSlug`, empty when nothing is).
    QRectF titleRect() const;
    QRectF slugRect() const;
    QString shownSlug() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void follow();

    QPointer<AuthManager> m_auth;
    Spinner *m_spinner;
};

// The native twin: a highlight row (radius 8, spacing 8) in the desktop's font and colours,
// white over the accent while hovered (the slug at 0.7).
class NativeAuthenticateRow : public MenuHighlightRow {
    Q_OBJECT
public:
    explicit NativeAuthenticateRow(AuthManager *authManager, QWidget *parent = nullptr);

    QString title() const;
    std::optional<QString> trailingText() const;
    bool showsSpinner() const;
    QRectF titleRect() const;
    QString shownSlug() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &contentRect, bool hovered) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void follow();

    QPointer<AuthManager> m_auth;
    Spinner *m_spinner;
};

// The app's version at the foot of a settings menu: "Quellix v<version>", copied to the
// clipboard on a click, which shows "Copied!" for 2 s (each click schedules its own return, none
// is cancelled). Custom look: Inter 12, contentTertiary, padding 4 above and 8 below; native
// look: the desktop's font at 11 in the tertiary label colour, padding 4 and 4.
class VersionFooterView : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCopiedDuration{2000};

    explicit VersionFooterView(bool native = false, std::shared_ptr<TimerSource> timers = TimerSource::system(),
                               QWidget *parent = nullptr);

    // The running build's version (the application's, compiled in and set once at start), "dev"
    // when it has none. Not the information file on disk: an update replaces that under the
    // running app, which goes on being the build it was started as.
    static QString appVersion();
    // "Quellix v" and the version.
    QString versionText() const { return QStringLiteral("Quellix v") + m_version; }
    // The text shown now.
    QString text() const { return m_showCopied ? QStringLiteral("Copied!") : versionText(); }
    bool showCopied() const { return m_showCopied; }
    bool isNative() const { return m_native; }
    // Replaces the running build's version (tests, previews).
    void setVersion(const QString &version);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void copyVersionToClipboard();
    QFont font() const;

    bool m_native;
    std::shared_ptr<TimerSource> m_timers;
    QString m_version;
    bool m_showCopied = false;
};

// The custom look's divider between groups: a line of strokePrimary at 0.5, padded 12 at the
// sides and 8 above and below.
class SettingsSeparator : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSeparator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {200, 17}; }

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace quellix
