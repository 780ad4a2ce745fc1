#pragma once

#include <QWidget>

namespace quellix {

// The icon above a wizard page's title, with 32 points of free space below it: a 48 x 48
// gradient tile holding a white 24 x 24 glyph (a system symbol when `systemIcon` is set,
// otherwise the image `icon`), or the app's icon 48 high.
class OnboardingHeaderIcon : public QWidget {
    Q_OBJECT
public:
    struct Icon {
        QString icon;
        QString systemIcon;
        bool useAppIcon = false;
    };
    static constexpr int side = 48;
    static constexpr int spaceBelow = 32;

    static Icon image(const QString &name) { return {name, {}, false}; }
    static Icon systemSymbol(const QString &name) { return {{}, name, false}; }
    static Icon appIcon() { return {{}, {}, true}; }

    explicit OnboardingHeaderIcon(Icon icon, QWidget *parent = nullptr);
    void setIcon(Icon icon);
    const Icon &icon() const { return m_icon; }
    // The name drawn: the system symbol when set, else the image; the app icon's image name
    // when `useAppIcon`.
    QString drawnName() const;

    QSize sizeHint() const override { return {side, side + spaceBelow}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Icon m_icon;
};

} // namespace quellix
