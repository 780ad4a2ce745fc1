/*
 * Builds the workspace settings panel in two looks from one set of parts: an auto-open switch, and
 * below it a group with the open-target row, the directory row, the terminal list and the footer.
 * User input goes from a row to WorkspaceSettingsModel; the model's signals, connected in the
 * view's constructor, then update the widgets, so the rows mirror the model instead of keeping
 * settings themselves. The build functions must run before those connections and the first state
 * sync, because both use the widgets they create. The terminal list is compared with the installed
 * terminals at each show and rebuilt if it differs.
 */
#include "settings/TerminalSettingsView.h"

#include "design/Dropdown.h"
#include "design/FrameAnimation.h"
#include "design/HoverRow.h"
#include "design/IconButtons.h"
#include "design/IconLibrary.h"
#include "design/MenuPrimitives.h"
#include "design/MenuToggleRow.h"
#include "design/Painting.h"
#include "design/Shimmer.h"
#include "design/Spring.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quellix {

namespace {

// Edge of the square icons in points. It is also the least content height of a row and the width
// of the native check column.
constexpr qreal kTerminalIconSize = 16;
constexpr int kRowInset = 8; // the custom look's rows, from the body's edges

QFont customFont(qreal size = 13)
{
    return interFont(size, FontWeight::regular);
}
QFont nativeFont(qreal size = 13)
{
    return sfFont(size, FontWeight::regular);
}

// One line cut in its middle to `width`.
QString elidedMiddle(const QFont &font, const QString &text, qreal width)
{
    // In a very narrow row the width left for the label can come out negative, so it is raised to
    // 0 before eliding.
    return QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, std::max<qreal>(0, width));
}

// A row of the custom look that reacts to a single click, with the hover veil (radius 10)
// and the pointing hand; subclasses paint the content.
class CustomRow : public HoverRow<QAbstractButton> {
public:
    explicit CustomRow(QWidget *parent = nullptr) : HoverRow<QAbstractButton>(parent)
    {
        // A click on the row leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        // The vertical policy is Fixed, so the height from sizeHint() is binding, while the row
        // stretches sideways past the hinted 200.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // The added 16 is the 8 above and 8 below that paintEvent() takes off again; change them
        // together. With a line height of 15.5 the icon wins: 16 + 16 = 32.
        return {200, int(std::ceil(std::max<qreal>(kTerminalIconSize, Painting::lineHeight(customFont())) + 16))};
    }

protected:
    // `content` is the row without its padding, 12 at the sides and 8 at top and bottom. The veil
    // is already painted when this is called.
    virtual void paintContent(QPainter &p, const QRectF &content) = 0;
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The veil covers the full row, not just the padded content, and goes first so that icon
        // and text lie on top of it.
        if (isHovered())
            Painting::paintHoverVeil(p, rect(), 10);
        paintContent(p, QRectF(rect()).adjusted(12, 8, -12, -8));
    }
};

// The folder icon, the directory label cut in its middle, and "Choose".
class CustomDirectoryRow final : public CustomRow {
public:
    explicit CustomDirectoryRow(QWidget *parent) : CustomRow(parent) { setObjectName(QStringLiteral("directoryRow")); }

protected:
    void paintContent(QPainter &p, const QRectF &r) override
    {
        constexpr qreal spacing = 6;
        AdaptiveIcon::paint(p, QRectF(r.left(), r.center().y() - kTerminalIconSize / 2, kTerminalIconSize, kTerminalIconSize),
                            QStringLiteral("folder"), true, Tokens::color(ColorToken::contentSecondary));
        const QString choose = QStringLiteral("Choose");
        // "Choose" is measured first because it keeps its full width at the right edge; the
        // directory label gets what remains.
        const qreal chooseWidth = Painting::textWidth(customFont(), choose);
        Painting::drawTextLine(p, QRectF(r.right() - chooseWidth, r.top(), chooseWidth, r.height()), customFont(),
                               Tokens::color(ColorToken::contentTertiary), choose, Qt::AlignLeft, false);
        const qreal left = r.left() + kTerminalIconSize + spacing;
        // In a row 300 wide the content runs from 12 to 288. With "Choose" 44 wide, the label
        // starts at 12 + 16 + 6 = 34 and gets 288 - 44 - 6 - 34 = 204.
        const qreal width = r.right() - chooseWidth - spacing - left;
        Painting::drawTextLine(p, QRectF(left, r.top(), width, r.height()), customFont(),
                               Tokens::color(ColorToken::contentPrimary),
                               elidedMiddle(customFont(), WorkspaceSettingsModel::directoryLabel(), width), Qt::AlignLeft,
                               false);
    }
};

// The check mark (shown for the selected terminal) and the terminal's name.
class CustomTerminalRow final : public CustomRow {
public:
    CustomTerminalRow(TerminalApp terminal, QWidget *parent) : CustomRow(parent), m_terminal(terminal)
    {
        // The raw value gives the rows of different terminals distinct object names.
        setObjectName(QStringLiteral("terminalRow-") + terminal.rawValue());
        // The name is painted by hand and not set as the button's text, so assistive tools have to
        // be given it separately.
        setAccessibleName(terminal.displayName());
    }
    void setSelected(bool selected)
    {
        // refreshTerminalChecks() calls this for the whole list; rows whose state stays the same
        // skip the repaint.
        if (selected == m_selected)
            return;
        m_selected = selected;
        update();
    }

protected:
    void paintContent(QPainter &p, const QRectF &r) override
    {
        if (m_selected) {
            // The hints are put back after the symbol, so the name is drawn with the antialiasing
            // that paintEvent() switched on.
            QPainter::RenderHints hints = p.renderHints();
            IconLibrary::paintSymbol(p, QRectF(r.left(), r.top(), 14, r.height()), QStringLiteral("checkmark"), 12,
                                     Tokens::color(ColorToken::contentTertiary));
            p.setRenderHints(hints);
        }
        // The 14 for the check mark and the gap of 8 are kept free in unselected rows too, so the
        // names line up and do not shift when the selection moves.
        const qreal left = r.left() + 14 + 8;
        Painting::drawTextLine(p, QRectF(left, r.top(), r.right() - left, r.height()), customFont(),
                               Tokens::color(ColorToken::contentPrimary), m_terminal.displayName());
    }

private:
    TerminalApp m_terminal;
    bool m_selected = false;
};

// The native rows: a highlight row (radius 8, spacing 8), white over the accent while hovered.
class NativeDirectoryRow final : public MenuHighlightRow {
public:
    explicit NativeDirectoryRow(QWidget *parent) : MenuHighlightRow(8, parent)
    {
        setObjectName(QStringLiteral("directoryRow"));
    }
    QSize sizeHint() const override
    {
        // Tighter than the custom rows: 8 is added to the content height instead of 16, so a
        // 16-point icon gives a row of 24 unless the text line is taller.
        return {200, int(std::ceil(std::max<qreal>(kTerminalIconSize, Painting::lineHeight(nativeFont())) + 8))};
    }

protected:
    void paintContent(QPainter &p, const QRectF &r, bool hovered) override
    {
        constexpr qreal spacing = 8;
        // The folder takes the secondary label colour at rest and turns white on the hover
        // highlight, where the label colour would stand out poorly.
        AdaptiveIcon::paint(p, QRectF(r.left(), r.center().y() - kTerminalIconSize / 2, kTerminalIconSize, kTerminalIconSize),
                            QStringLiteral("folder"), true,
                            hovered ? Tokens::white() : Tokens::native(NativeColor::secondaryLabel, palette()));
        const QString choose = QStringLiteral("Choose");
        const qreal chooseWidth = Painting::textWidth(nativeFont(), choose);
        Painting::drawTextLine(p, QRectF(r.right() - chooseWidth, r.top(), chooseWidth, r.height()), nativeFont(),
                               hovered ? Tokens::white(0.7) : Tokens::native(NativeColor::secondaryLabel, palette()),
                               choose, Qt::AlignLeft, false);
        const qreal left = r.left() + kTerminalIconSize + spacing;
        // Same split as in the custom row but with gaps of 8: the label gets the space between the
        // icon and the measured "Choose", and is cut in its middle to fit.
        const qreal width = r.right() - chooseWidth - spacing - left;
        Painting::drawTextLine(p, QRectF(left, r.top(), width, r.height()), nativeFont(),
                               hovered ? Tokens::white() : Tokens::native(NativeColor::label, palette()),
                               elidedMiddle(nativeFont(), WorkspaceSettingsModel::directoryLabel(), width), Qt::AlignLeft,
                               false);
    }
};

// The native counterpart of CustomTerminalRow. It has no common base with it for setSelected(),
// which is why refreshTerminalChecks() tries both types.
class NativeTerminalRow final : public MenuHighlightRow {
public:
    NativeTerminalRow(TerminalApp terminal, QWidget *parent) : MenuHighlightRow(8, parent), m_terminal(terminal)
    {
        setObjectName(QStringLiteral("terminalRow-") + terminal.rawValue());
        setAccessibleName(terminal.displayName());
    }
    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        update();
    }
    QSize sizeHint() const override
    {
        return {200, int(std::ceil(std::max<qreal>(kTerminalIconSize, Painting::lineHeight(nativeFont())) + 8))};
    }

protected:
    void paintContent(QPainter &p, const QRectF &r, bool hovered) override
    {
        // The colour is looked up at each paint from the current palette, so a palette change
        // shows at the next repaint. Check mark and name share it.
        const QColor color = hovered ? Tokens::white() : Tokens::native(NativeColor::label, palette());
        if (m_selected)
            AdaptiveIcon::paint(p, QRectF(r.left(), r.center().y() - kTerminalIconSize / 2, kTerminalIconSize, kTerminalIconSize),
                                QStringLiteral("check"), false, color);
        // The name starts after the 16-point check column and a gap of 8, whether or not the check
        // is drawn.
        const qreal left = r.left() + kTerminalIconSize + 8;
        Painting::drawTextLine(p, QRectF(left, r.top(), r.right() - left, r.height()), nativeFont(), color,
                               m_terminal.displayName());
    }

private:
    TerminalApp m_terminal;
    bool m_selected = false;
};

// The custom look's section title: Inter 12, contentSecondary, padded 12 / 8 / 4.
class CustomSectionHeader final : public QWidget {
public:
    CustomSectionHeader(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
    {
        setObjectName(QStringLiteral("sectionHeader"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // 8 above, the 12-point text line and 4 below, rounded up. paintEvent() relies on the same
        // numbers: it starts at 8 and takes 8 + 4 = 12 off the height.
        setFixedHeight(int(std::ceil(8 + Painting::lineHeight(customFont(12)) + 4)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Painting::drawTextLine(p, QRectF(12, 8, width() - 24, height() - 12), customFont(12),
                               Tokens::color(ColorToken::contentSecondary), m_title);
    }

private:
    QString m_title;
};

// The custom look's divider: strokePrimary at 0.5, 12 in from the sides, 4 below the line above.
class CustomDivider final : public QWidget {
public:
    explicit CustomDivider(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("sectionDivider"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // 4 of space and the line of 1, which paintEvent() fills at y = 4. A smaller height would
        // cut the line off.
        setFixedHeight(5);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor line = Tokens::color(ColorToken::strokePrimary);
        // Scales the token's own alpha rather than replacing it: a stroke colour with alpha 0.2
        // ends up at 0.1.
        line.setAlphaF(line.alphaF() * 0.5f);
        // Below a width of 24 the two insets overlap, and the line's length is held at 0.
        p.fillRect(QRectF(12, 4, std::max(0, width() - 24), 1), line);
    }
};

// The menu bar's open-target control: the dropdown label of the stored target, opening a
// pop-up menu with the two targets (the stored one checked).
class OpenTargetPopupButton final : public QAbstractButton {
public:
    OpenTargetPopupButton(WorkspaceSettingsModel *model, QWidget *parent) : QAbstractButton(parent), m_model(model)
    {
        setObjectName(QStringLiteral("openTargetPopup"));
        setFocusPolicy(Qt::NoFocus);
        // The button handles its own click; the choice goes straight to the model and comes back
        // through openTargetChanged.
        connect(this, &QAbstractButton::clicked, this, [this] { popUp(); });
        // A new target name can change the hinted size, so the layout is told to ask for
        // sizeHint() again before the label is repainted.
        QObject::connect(model, &WorkspaceSettingsModel::openTargetChanged, this, [this] {
            updateGeometry();
            update();
        });
    }
    QSize sizeHint() const override
    {
        // Uses the same font, text and 172 as paintEvent(), so the label is measured the way it is
        // drawn. Change both calls together.
        return DropdownButtonLabel::sizeFor(font12(), m_model->openTarget().displayName(), 172);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        DropdownButtonLabel::paint(p, rect(), font12(), m_model->openTarget().displayName(), 172, false, true, palette());
    }

private:
    static QFont font12() { return sfFont(12, FontWeight::medium); }
    void popUp()
    {
        // A new menu is made for each click, which lets its check mark start from the target
        // stored at that moment.
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("openTargetMenu"));
        // popup() returns while the menu is still open, so the menu cannot live on the stack; it
        // deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        auto *group = new QActionGroup(menu);
        group->setExclusive(true);
        // The handlers hold a guarded pointer, which reads as null once the model is destroyed, so
        // a late choice is dropped.
        const QPointer<WorkspaceSettingsModel> model(m_model);
        for (const TerminalPreference::OpenTarget target : TerminalPreference::OpenTarget::allCases()) {
            QAction *action = menu->addAction(target.displayName());
            action->setCheckable(true);
            // Setting the check does not emit triggered(), so filling the menu does not write a
            // target back to the model.
            action->setChecked(target == m_model->openTarget());
            action->setData(target.rawValue());
            group->addAction(action);
            connect(action, &QAction::triggered, menu, [model, target] {
                if (model)
                    model->chooseOpenTarget(target);
            });
        }
        // The menu's top left corner goes to the button's bottom left corner, given in screen
        // coordinates.
        menu->popup(mapToGlobal(QPoint(0, height())));
    }
    WorkspaceSettingsModel *m_model;
};

} // namespace

// "Open in" and the open-target control; it fades in and out as terminals with and without tabs
// are chosen.
class WorkspaceOpenInRow final : public QWidget {
public:
    WorkspaceOpenInRow(std::shared_ptr<TimerSource> timers, QWidget *parent)
        : QWidget(parent), m_effect(new QGraphicsOpacityEffect(this)), m_fade(std::move(timers))
    {
        setObjectName(QStringLiteral("openInRow"));
        // The effect is enabled just for the length of a fade. At rest the row is painted
        // directly, without the offscreen step that a graphics effect brings.
        m_effect->setEnabled(false);
        setGraphicsEffect(m_effect);
        // Hidden until a terminal with tabs is shown.
        setVisible(false);
    }
    // The fade's callbacks capture `this` and use the effect, so it is stopped before the row is
    // torn down.
    ~WorkspaceOpenInRow() override { m_fade.stop(); }

    // This is the state aimed at, not what is on screen: it turns false as soon as a fade-out
    // begins, while the row can still be seen.
    bool isShownNow() const { return m_shown; }
    bool isFading() const { return m_fade.isRunning(); }

    // With `animated`, fades in along the spring or out over 0.15 s (easing out).
    void setShown(bool shown, bool animated)
    {
        // A repeated request is ignored only at rest. During a fade it goes on, so an unanimated
        // call can end a running fade at once.
        if (shown == m_shown && !m_fade.isRunning())
            return;
        // Set before the fade starts, since the end handler reads it to decide whether the row
        // stays visible.
        m_shown = shown;
        // Stopped before the unanimated branch too; otherwise a later frame of the old fade could
        // still act on a row that has already been settled.
        m_fade.stop();
        if (!animated || ReduceMotion::isOn()) {
            m_effect->setEnabled(false);
            setVisible(shown);
            return;
        }
        // A fade that is interrupted continues from the opacity it had reached. Reversing a
        // fade-out at 0.4 starts the fade-in at 0.4; from rest, showing starts at 0 and hiding at
        // 1.
        const qreal from = isVisible() && m_effect->isEnabled() ? m_effect->opacity() : (shown ? 0.0 : 1.0);
        const qreal to = shown ? 1.0 : 0.0;
        // The starting opacity is in place before the row becomes visible, so it does not flash at
        // full strength for a frame.
        m_effect->setOpacity(from);
        m_effect->setEnabled(true);
        // Needed for fading out as well: the row has to stay visible until the end handler hides
        // it.
        setVisible(true);
        const Spring spring{0.35, 1.0};
        const auto duration = shown ? spring.settlingDuration() : std::chrono::milliseconds(150);
        const QEasingCurve curve = shown ? spring.easingCurve() : QEasingCurve(QEasingCurve::OutCubic);
        // Plain interpolation between the two ends: from 0.4 to 0, t = 0.5 gives 0.4 - 0.4 * 0.5 =
        // 0.2.
        m_fade.start(duration, curve, [this, from, to](double t) { m_effect->setOpacity(from + (to - from) * t); },
                     [this] {
                         // After a fade-out the row is really hidden, so the surrounding layout
                         // gives up its space. Opacity 0 alone would leave a gap.
                         m_effect->setEnabled(false);
                         setVisible(m_shown);
                     });
    }

private:
    // Owned by the row, as its parent and through setGraphicsEffect().
    QGraphicsOpacityEffect *m_effect;
    FrameAnimation m_fade;
    bool m_shown = false;
};

// The footer: a check mark and "Changes saved" after a change, else the idle text; the two
// cross-fade over 0.15 s.
class WorkspaceFooter final : public QWidget {
public:
    WorkspaceFooter(Look look, std::shared_ptr<TimerSource> timers, QWidget *parent)
        : QWidget(parent), m_look(look), m_fade(std::move(timers))
    {
        setObjectName(QStringLiteral("workspaceFooter"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const qreal padV = native() ? 4 : 8;
        // The height depends on the look, so m_look must be initialised before this runs. A line
        // of 13.3 gives 13.3 + 16 = 29.3, thus 30 in the custom look and 22 in the native one.
        setFixedHeight(int(std::ceil(Painting::lineHeight(font()) + 2 * padV)));
    }
    // The fade's step writes to this object, so it must not outlive it.
    ~WorkspaceFooter() override { m_fade.stop(); }

    bool saved() const { return m_saved; }
    QString text() const
    {
        return m_saved ? WorkspaceSettingsModel::savedFooterText : WorkspaceSettingsModel::idleFooterText;
    }
    void setSaved(bool saved, bool animated)
    {
        // Asking again for the current state leaves a running cross-fade alone.
        if (saved == m_saved)
            return;
        m_saved = saved;
        if (!animated || ReduceMotion::isOn()) {
            // Without animation the fade is stopped and the progress put at 1, so that
            // paintEvent() draws just the current text at full strength.
            m_fade.stop();
            m_progress = 1;
            update();
            return;
        }
        // The new text starts invisible and the old one at full strength; the fade then moves both
        // through this one value.
        m_progress = 0;
        m_fade.start(std::chrono::milliseconds(150), QEasingCurve(QEasingCurve::InOutQuad), [this](double t) {
            m_progress = t;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The custom look fills its band to the widget's edges; the native look leaves the
        // background behind it showing.
        if (!native())
            p.fillRect(rect(), Tokens::color(ColorToken::surfacePrimary));
        // There are two states, so the outgoing one is the opposite of m_saved. At progress 0.25
        // the old text is drawn at 0.75 and the new one at 0.25. At rest the old one is skipped.
        if (m_progress < 1)
            paintState(p, !m_saved, 1 - m_progress);
        paintState(p, m_saved, m_progress);
    }

private:
    bool native() const { return m_look == Look::native; }
    // Hides QWidget::font(): text here is measured and drawn with the look's own 11-point font,
    // not the font set on the widget.
    QFont font() const { return native() ? nativeFont(11) : customFont(11); }
    QColor color() const
    {
        return native() ? Tokens::native(NativeColor::tertiaryLabel, palette()) : Tokens::color(ColorToken::contentTertiary);
    }
    void paintState(QPainter &p, bool saved, qreal opacity)
    {
        // The painter's state is saved so that the opacity of one text does not carry over to the
        // other.
        p.save();
        p.setOpacity(opacity);
        const QString label = saved ? WorkspaceSettingsModel::savedFooterText : WorkspaceSettingsModel::idleFooterText;
        const qreal padH = native() ? 0 : 16;
        const QRectF area = QRectF(rect()).adjusted(padH, 0, -padH, 0);
        const qreal textWidth = Painting::textWidth(font(), label);
        const qreal checkWidth = saved ? 11 + 4 : 0;
        // Check mark, gap and text are centred as one block. With the centre at 150 and a text of
        // 90, the block is 15 + 90 = 105 wide, starts at 97.5, and its text at 112.5.
        const qreal left = area.center().x() - (checkWidth + textWidth) / 2;
        if (saved)
            IconLibrary::paintSymbol(p, QRectF(left, area.top(), 11, area.height()), QStringLiteral("checkmark"), 11,
                                     color());
        // The rectangle is one point wider than the measured text, which leaves slack for
        // rounding.
        Painting::drawTextLine(p, QRectF(left + checkWidth, area.top(), textWidth + 1, area.height()), font(), color(),
                               label, Qt::AlignLeft, false);
        p.restore();
    }

    Look m_look;
    FrameAnimation m_fade;
    bool m_saved = false;
    // Share of the current state in the cross-fade, from 0 to 1; it is 1 at rest.
    qreal m_progress = 1;
};

// ---- the panel -------------------------------------------------------------------------------

TerminalSettingsView::TerminalSettingsView(std::optional<FlagBinding> openTargetDropdownOpen, Look look,
                                           SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent), m_look(look), m_binding(std::move(openTargetDropdownOpen)),
      m_environment(std::move(environment)),
      m_model(new WorkspaceSettingsModel(m_environment.chooseDirectory, m_environment.timers, this))
{
    // The initialiser of m_model reads m_environment after the argument was moved into it. That
    // works because the header declares m_environment first, and members are initialised in that
    // order.
    setObjectName(QStringLiteral("terminalSettings"));
    if (look == Look::native)
        buildNative();
    else
        buildCustom();
    // From here the freshly built parts are brought to the model's state without animation, so the
    // panel does not open in the middle of a fade.
    m_group->setVisible(m_model->autoOpen());
    m_openIn->setShown(m_model->showsOpenTarget(), false);
    // A panel built to confirm a change made after its predecessor had gone opens saying so.
    m_footer->setSaved(m_model->showSaved(), false);

    // Hiding the group takes the open-target row, directory, terminals and footer away together.
    // The switch is updated here as well, so a change made directly on the model shows in it; its
    // type depends on the look, hence the two casts.
    connect(m_model, &WorkspaceSettingsModel::autoOpenChanged, this, [this](bool on) {
        m_group->setVisible(on);
        if (auto *toggle = qobject_cast<MenuToggleRow *>(m_autoOpenRow))
            toggle->setOn(on);
        else if (auto *native = qobject_cast<NativeMenuToggleRow *>(m_autoOpenRow))
            native->setOn(on);
    });
    // While the panel is hidden the row changes at once, since nobody would see the fade.
    connect(m_model, &WorkspaceSettingsModel::showsOpenTargetChanged, this,
            [this](bool shown) { m_openIn->setShown(shown, isVisible()); });
    connect(m_model, &WorkspaceSettingsModel::selectedTerminalChanged, this, &TerminalSettingsView::refreshTerminalChecks);
    connect(m_model, &WorkspaceSettingsModel::showSavedChanged, this,
            [this](bool shown) { m_footer->setSaved(shown, isVisible()); });
    // The directory row reads its label from the model when it paints, so a repaint is enough to
    // show a new folder.
    connect(m_model, &WorkspaceSettingsModel::directoryChanged, m_directoryRow, qOverload<>(&QWidget::update));
    connect(m_model, &WorkspaceSettingsModel::openTargetChanged, this, [this] {
        // m_trigger stays null without a binding; the pop-up button listens to the model on its
        // own.
        if (m_trigger)
            m_trigger->setLabel(m_model->openTarget().displayName());
    });
}

TerminalSettingsView::~TerminalSettingsView() = default;

QWidget *TerminalSettingsView::openInRow() const
{
    return m_openIn;
}

bool TerminalSettingsView::showsOpenInRow() const
{
    return m_openIn->isShownNow();
}

QString TerminalSettingsView::directoryLabelText() const
{
    return WorkspaceSettingsModel::directoryLabel();
}

QString TerminalSettingsView::footerText() const
{
    return m_footer->text();
}

// The binding decides which control is made, not the look. With one it is a DropdownButton whose
// open state is shared with the flag's owner, without one a button that opens its own menu. Just
// one of m_trigger and m_popupButton gets set.
QWidget *TerminalSettingsView::makeOpenTargetTrigger(QWidget *parent)
{
    const QString label = m_model->openTarget().displayName();
    if (!m_binding) {
        auto *popup = new OpenTargetPopupButton(m_model, parent);
        m_popupButton = popup;
        return popup;
    }
    m_trigger = new DropdownButton(label, false, 172, 13, FontWeight::regular, parent);
    m_trigger->setObjectName(QStringLiteral("openTargetTrigger"));
    // The owner's current value is taken over before isOpenChanged is connected, so this first
    // setOpen() is not reported back. The functions of the binding may be empty and are tested
    // before use.
    if (m_binding->get)
        m_trigger->setOpen(m_binding->get());
    const QPointer<DropdownButton> trigger(m_trigger);
    // Sends the trigger's state to the owner if it differs from the owner's flag. This ends the
    // loop: a click sets the flag to true, the observer calls setOpen(true), and a further signal
    // would find both equal. Without `get` there is nothing to compare, and the value is passed
    // on.
    connect(m_trigger, &DropdownButton::isOpenChanged, this, [this](bool open) {
        if (m_binding && m_binding->set && (!m_binding->get || m_binding->get() != open))
            m_binding->set(open);
    });
    // The other direction, from the owner to the trigger. The trigger is the receiver, so by the
    // binding's contract the calls end with it; the guarded pointer covers a late one.
    if (m_binding->observe)
        m_binding->observe(m_trigger, [trigger](bool open) {
            if (trigger)
                trigger->setOpen(open);
        });
    return m_trigger;
}

QWidget *TerminalSettingsView::makeOpenInRow(QWidget *parent)
{
    // An invisible 16-point spacer, "Open in", flexible space and the open-target control.
    const bool native = m_look == Look::native;
    // Must exist before makeOpenTargetTrigger() is called below, because it becomes the parent of
    // the control.
    m_openIn = new WorkspaceOpenInRow(m_environment.timers, parent);
    auto *row = new QHBoxLayout(m_openIn);
    row->setContentsMargins(12, native ? 4 : 8, 12, native ? 4 : 8);
    row->setSpacing(native ? 8 : 6);
    row->addSpacing(16);
    auto *label = new QLabel(QStringLiteral("Open in"), m_openIn);
    label->setFont(native ? nativeFont() : customFont());
    // A label draws its text in the palette's WindowText colour, so the look's colour is set
    // through that role.
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, native ? Tokens::native(NativeColor::label, palette())
                                                       : Tokens::color(ColorToken::contentPrimary));
    label->setPalette(labelPalette);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(makeOpenTargetTrigger(m_openIn));
    return m_openIn;
}

void TerminalSettingsView::buildCustom()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *rows = new QWidget(this);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(kRowInset, 0, kRowInset, 0);
    rowsLayout->setSpacing(0);
    auto *toggle = new MenuToggleRow(QStringLiteral("terminal-code"), QStringLiteral("Open terminal app when debugging"),
                                     m_model->autoOpen(), 6, rows);
    toggle->setTimerSource(m_environment.timers);
    // The toggle reports its new value, which goes straight to the model. The native switch works
    // differently: its action has to work out the opposite value itself.
    connect(toggle, &MenuToggleRow::toggled, m_model, &WorkspaceSettingsModel::setAutoOpen);
    m_autoOpenRow = toggle;
    rowsLayout->addWidget(toggle);
    layout->addWidget(rows);

    // Holds what is hidden while auto-open is off; the switch stays outside it so that it can be
    // turned on again.
    m_group = new QWidget(this);
    m_group->setObjectName(QStringLiteral("workspaceGroup"));
    auto *group = new QVBoxLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    // The side inset sits on this inner widget and not on the group, because the footer is added
    // to the group directly and must not be inset.
    auto *inner = new QWidget(m_group);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(kRowInset, 0, kRowInset, 0);
    innerLayout->setSpacing(0);

    innerLayout->addWidget(makeOpenInRow(inner));

    innerLayout->addWidget(new CustomDivider(inner));
    innerLayout->addWidget(new CustomSectionHeader(QStringLiteral("Directory"), inner));
    auto *directory = new CustomDirectoryRow(inner);
    connect(directory, &QAbstractButton::clicked, m_model, &WorkspaceSettingsModel::chooseWorkingDirectory);
    m_directoryRow = directory;
    innerLayout->addWidget(directory);
    innerLayout->addWidget(new CustomDivider(inner));
    innerLayout->addWidget(new CustomSectionHeader(QStringLiteral("Terminal app"), inner));
    // The terminal rows get a container of their own, so rebuildTerminalRows() can replace them
    // without regard to the neighbouring widgets.
    auto *terminals = new QWidget(inner);
    m_terminalList = new QVBoxLayout(terminals);
    m_terminalList->setContentsMargins(0, 0, 0, 0);
    m_terminalList->setSpacing(0);
    innerLayout->addWidget(terminals);
    group->addWidget(inner);

    // The footer's band runs from edge to edge of the body.
    m_footer = new WorkspaceFooter(Look::custom, m_environment.timers, m_group);
    group->addWidget(m_footer);
    layout->addWidget(m_group);
    // Comes after m_terminalList is created, since the rows are added to that layout.
    rebuildTerminalRows();
}

void TerminalSettingsView::buildNative()
{
    Looks::setSurfaceLook(this, Look::native);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The actions below are plain callables without a receiver that would disconnect them, so they
    // hold the model through a guarded pointer.
    const QPointer<WorkspaceSettingsModel> model(m_model);
    auto *toggle = new NativeMenuToggleRow(QStringLiteral("terminal-code"), false,
                                           QStringLiteral("Open terminal app when debugging"), m_model->autoOpen(),
                                           [model] {
                                               // Flips the model's value, not the row's. The row
                                               // follows through autoOpenChanged, so the two cannot
                                               // drift apart here.
                                               if (model)
                                                   model->setAutoOpen(!model->autoOpen());
                                           },
                                           this);
    toggle->setTimerSource(m_environment.timers);
    m_autoOpenRow = toggle;
    layout->addWidget(toggle);

    m_group = new QWidget(this);
    m_group->setObjectName(QStringLiteral("workspaceGroup"));
    auto *group = new QVBoxLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);

    group->addWidget(makeOpenInRow(m_group));

    group->addWidget(new MenuSeparator(m_group));
    group->addWidget(new NativeMenuSectionHeader(QStringLiteral("Directory"), m_group));
    auto *directory = new NativeDirectoryRow(m_group);
    directory->setAction([model] {
        if (model)
            model->chooseWorkingDirectory();
    });
    m_directoryRow = directory;
    group->addWidget(directory);
    group->addWidget(new MenuSeparator(m_group));
    group->addWidget(new NativeMenuSectionHeader(QStringLiteral("Terminal app"), m_group));
    auto *terminals = new QWidget(m_group);
    m_terminalList = new QVBoxLayout(terminals);
    m_terminalList->setContentsMargins(0, 0, 0, 0);
    m_terminalList->setSpacing(0);
    group->addWidget(terminals);
    // In this look the footer stands in the same column as the rows, without an inset container,
    // as the group has no margins to escape.
    m_footer = new WorkspaceFooter(Look::native, m_environment.timers, m_group);
    group->addWidget(m_footer);
    layout->addWidget(m_group);
    rebuildTerminalRows();
}

void TerminalSettingsView::rebuildTerminalRows()
{
    const QList<TerminalApp> installed = WorkspaceSettingsModel::installedTerminals();
    // An unchanged list keeps its rows, which makes the call on each show cheap. With no terminals
    // installed the test for rows fails, and the code below runs over empty lists.
    if (installed == m_listedTerminals && !m_terminalRows.isEmpty())
        return;
    for (QAbstractButton *row : std::as_const(m_terminalRows)) {
        // Taking a row out of the layout does not hide or delete it. It is hidden at once and
        // deleted later by the event loop, so a row still handling an event is not destroyed under
        // it.
        m_terminalList->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_terminalRows.clear();
    // Kept in step with m_terminalRows: the row at index i belongs to the terminal at index i,
    // which refreshTerminalChecks() relies on.
    m_listedTerminals = installed;
    const QPointer<WorkspaceSettingsModel> model(m_model);
    for (const TerminalApp terminal : installed) {
        QAbstractButton *row = nullptr;
        if (m_look == Look::native) {
            // Made without a parent; adding the row to the list's layout below gives it to the
            // container widget.
            auto *native = new NativeTerminalRow(terminal, nullptr);
            native->setAction([model, terminal] {
                if (model)
                    model->selectTerminal(terminal);
            });
            row = native;
        } else {
            row = new CustomTerminalRow(terminal, nullptr);
            connect(row, &QAbstractButton::clicked, m_model, [model, terminal] {
                if (model)
                    model->selectTerminal(terminal);
            });
        }
        m_terminalList->addWidget(row);
        m_terminalRows.append(row);
    }
    // New rows start unchecked, so the model's selection has to be applied to them again.
    refreshTerminalChecks();
}

void TerminalSettingsView::refreshTerminalChecks()
{
    for (int i = 0; i < m_terminalRows.size() && i < m_listedTerminals.size(); ++i) {
        // If the selected terminal is not among the listed ones, no row is checked.
        const bool selected = m_listedTerminals[i] == m_model->selectedTerminal();
        // These row classes do not declare Q_OBJECT, so qobject_cast cannot tell them apart and
        // dynamic_cast is used.
        if (auto *custom = dynamic_cast<CustomTerminalRow *>(m_terminalRows[i]))
            custom->setSelected(selected);
        else if (auto *native = dynamic_cast<NativeTerminalRow *>(m_terminalRows[i]))
            native->setSelected(selected);
    }
}

void TerminalSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Terminals installed or removed since the panel was built.
    rebuildTerminalRows();
}

} // namespace quellix
