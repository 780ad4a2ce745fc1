#pragma once

#include "base/TimerSource.h"
#include "design/HoverButton.h"
#include <memory>

namespace quellix {

class StyledLabel;

// A text to copy, drawn on the wizard's pale fill with a copy icon: a click puts the text on
// the clipboard and shows a tick for 2 s (each click schedules its own reset, so a second click
// does not extend the first one's tick). Two faces: the code block (text filling the width,
// icon in the top trailing corner) and the command block (one row: text, space, icon).
class CopyableBlock : public HoverButton {
    Q_OBJECT
public:
    enum class Kind { code, command };
    static constexpr std::chrono::milliseconds copiedDuration{2000};

    CopyableBlock(Kind kind, const QString &text, QWidget *parent = nullptr,
                  std::shared_ptr<TimerSource> timers = TimerSource::system());
    Kind kind() const { return m_kind; }
    QString code() const { return m_text; }
    bool isCopied() const { return m_copied; }
    // The icon drawn now: "checkmark" while copied, else "copy".
    QString iconName() const { return m_copied ? QStringLiteral("checkmark") : QStringLiteral("copy"); }

    // Clears the clipboard, puts the text on it and shows the tick.
    void copy();
    // The least space between the text and the icon (12 unless set; the wizard's last step
    // asks for 16).
    void setIconGap(qreal gap);
    qreal iconGap() const { return m_iconGap; }
    // Where the text and the icon are drawn, in the block's coordinates.
    QRectF textFrame() const;
    QRectF iconFrame() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRectF textRect(qreal width) const;

    Kind m_kind;
    QString m_text;
    std::shared_ptr<TimerSource> m_timers;
    StyledLabel *m_label = nullptr;
    bool m_copied = false;
    qreal m_iconGap = 12;
};

} // namespace quellix

namespace quellix {

// The manual setup's configuration snippet.
class CopyableCodeBlock final : public CopyableBlock {
    Q_OBJECT
public:
    explicit CopyableCodeBlock(const QString &code, QWidget *parent = nullptr,
                               std::shared_ptr<TimerSource> timers = TimerSource::system())
        : CopyableBlock(Kind::code, code, parent, std::move(timers))
    {
    }
};

// A one-line prompt or command.
class CopyableCommandBlock final : public CopyableBlock {
    Q_OBJECT
public:
    explicit CopyableCommandBlock(const QString &command, QWidget *parent = nullptr,
                                  std::shared_ptr<TimerSource> timers = TimerSource::system())
        : CopyableBlock(Kind::command, command, parent, std::move(timers))
    {
    }
};

} // namespace quellix
