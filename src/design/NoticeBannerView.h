#pragma once

#include "design/Look.h"

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace quellix {

struct PluginNotice;
class TooltipController;

enum class BannerStyle { info, error };

namespace NoticeContent {
// The documentation page about several authorised MCP servers.
const QUrl &learnMoreURL();
}

// A one-row coloured banner: icon, message, an optional "How to fix" link and an optional close
// button. The banner never removes itself; its actions are the caller's.
class NoticeBannerView : public LookAware<QWidget> {
    Q_OBJECT
public:
    struct BannerAction {
        enum class Kind { navigate, dismiss };
        Kind kind;
        std::function<void()> action;
    };

    // An error or information message with a close button; taps on the body do nothing.
    NoticeBannerView(BannerStyle style, const QString &message, std::function<void()> onDismiss,
                     QWidget *parent = nullptr);
    // The server notice: always info, "Multiple Quellix MCPs authorized"; the body and the link
    // run `onTap`; a close button only when `onDismiss` is given.
    NoticeBannerView(const PluginNotice &notice, std::function<void()> onTap, std::function<void()> onDismiss = {},
                     QWidget *parent = nullptr);

    BannerStyle style() const { return m_style; }
    QString message() const { return m_message; }
    bool isHovered() const { return m_hovered; }
    bool hasLink() const;
    bool hasCloseButton() const;

    // The table of colours and icons.
    static QColor backgroundColor(BannerStyle style, Look look, bool hovered, const QPalette &palette);
    static QColor iconColor(BannerStyle style, Look look, const QPalette &palette);
    // The icon's name and whether it is a system symbol.
    static std::pair<QString, bool> icon(BannerStyle style, Look look);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void lookChanged() override;

private:
    NoticeBannerView(BannerStyle style, const QString &message, BannerAction action, std::function<void()> onDismiss,
                     QWidget *parent);
    void build();
    void placeChildren();
    qreal iconSide() const;
    QRectF messageRect(qreal width) const;
    qreal trailingWidth() const;

    BannerStyle m_style;
    QString m_message;
    BannerAction m_action;
    std::function<void()> m_onDismiss;
    bool m_hovered = false;
    bool m_pressed = false;
    QAbstractButton *m_link = nullptr;
    QAbstractButton *m_close = nullptr;
    TooltipController *m_tooltip = nullptr;
};

} // namespace quellix
