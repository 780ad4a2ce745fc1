/*
 * Provides the pieces of an island body: two wrappers that add margins around a content widget, a
 * fixed-width column that caps its content's height, and an error view with a retry button. The
 * column has no layout of its own, so it sets the content's geometry itself and watches the
 * content for layout requests. In the error view the geometry runs both ways: in the native look
 * the text ends where the button begins, while in the custom look the button is placed under the
 * message.
 */
#include "design/IslandBody.h"

#include "design/ButtonStyles.h"
#include "design/Painting.h"
#include "design/Tokens.h"
#include "design/Typography.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace quellix {

namespace {

// Adding the content to the layout makes it a child of `owner`, which then deletes it.
QVBoxLayout *wrap(QWidget *owner, QWidget *content, QMargins margins)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(content);
    return layout;
}

} // namespace

IslandBodyPadding::IslandBodyPadding(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("islandBodyPadding"));
    wrap(this, content, QMargins(4, 0, 4, 0));
}

IslandBodyView::IslandBodyView(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("islandBodyView"));
    // In a view 490 wide the content gets 490 - 32 = 458 points.
    wrap(this, content, QMargins(16, 0, 16, 4));
}

IslandContentFrame::IslandContentFrame(QWidget *content, qreal maxHeight, QWidget *parent)
    : QWidget(parent), m_content(content), m_maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("islandContentFrame"));
    content->setParent(this);
    // Without a layout here, the filter is how the frame learns that the content's inner layout
    // has changed.
    content->installEventFilter(this);
    // `width` without parentheses is the class constant, which hides QWidget::width() throughout
    // this class.
    setFixedWidth(width);
    setMaximumHeight(int(maxHeight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void IslandContentFrame::setMaxHeight(qreal maxHeight)
{
    if (maxHeight == m_maxHeight)
        return;
    // Set before updateGeometry(), because the size hint computed from then on reads it.
    m_maxHeight = maxHeight;
    setMaximumHeight(int(maxHeight));
    updateGeometry();
}

int IslandContentFrame::contentHeight() const
{
    // Content whose height depends on its width is measured at the column's width. If it wants 620
    // and the maximum is 400, the result is 400.
    const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    return std::min(wanted, int(m_maxHeight));
}

QSize IslandContentFrame::sizeHint() const
{
    return {width, contentHeight()};
}

void IslandContentFrame::resizeEvent(QResizeEvent *)
{
    // Content shorter than the space given sits at the top; it is never offered more than
    // maxHeight.
    m_content->setGeometry(0, 0, width, std::min(contentHeight(), height()));
}

bool IslandContentFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        // Tells the surrounding layout that the size hint may have changed. The content gets its
        // new height at once; a later resize of the frame sets it again, limited to the frame's
        // actual height.
        updateGeometry();
        m_content->setGeometry(0, 0, width, contentHeight());
    }
    // The event is passed on, so the content still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

// ---- error state ------------------------------------------------------------------------

IslandErrorState::IslandErrorState(const QString &title, const QString &message,
                                   std::function<QCoro::Task<>()> retryAction, QWidget *parent)
    : LookAware<QWidget>(parent), m_title(title), m_message(message), m_retry(std::move(retryAction))
{
    setObjectName(QStringLiteral("islandErrorState"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rebuildButton();
}

StyledButton *IslandErrorState::retryButton() const
{
    return m_button;
}

void IslandErrorState::rebuildButton()
{
    // Null on the first call, from the constructor, where deleting does nothing. Later it removes
    // the old look's button together with its connection.
    delete m_button;
    m_button = new StyledButton(isNative() ? ButtonStyle::nativeOutlined : ButtonStyle::quellixPrimary,
                                QStringLiteral("Retry"), this);
    m_button->setObjectName(QStringLiteral("retryButton"));
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // An empty function would throw when called, so without an action the click does nothing.
        if (m_retry) {
            // Fire and forget: the task runs on; every click starts another.
            [[maybe_unused]] QCoro::Task<> run = m_retry();
        }
    });
    // A child created under an already visible parent stays hidden until shown, which is the case
    // after a look change.
    m_button->show();
    place();
}

void IslandErrorState::lookChanged()
{
    rebuildButton();
    updateGeometry();
    update();
}

QRectF IslandErrorState::titleRect() const
{
    if (isNative()) {
        // Title and message stacked, centred as a block beside the button.
        const qreal title = Painting::lineHeight(sfFont(13, FontWeight::regular));
        const qreal block = title + Painting::lineHeight(sfFont(12, FontWeight::regular));
        // The text stops 8 points before the button, so place() must have positioned it. At width
        // 400 with a button 60 wide, the button is at 328, the text ends at 320 and is 308 wide.
        const qreal right = m_button ? m_button->x() - 8 : width() - 12;
        return QRectF(12, std::max<qreal>(4, (height() - block) / 2), std::max<qreal>(0, right - 12), title);
    }
    const QFont title = interFont(14, FontWeight::medium);
    const QFont body = interFont(12, FontWeight::regular);
    // The gaps of 4 and 16 repeat those in messageRect() and place() and must match them. With
    // lines of 17 and 15 and a button of 28 the block is 80; at height 200 the title starts at 60,
    // the message at 81 and the button at 112, ending at 140.
    const qreal block = Painting::lineHeight(title) + 4 + Painting::lineHeight(body) + 16
        + (m_button ? m_button->sizeHint().height() : 24);
    // When the space is shorter than the block, it starts at the top and runs over at the bottom
    // only.
    const qreal top = std::max<qreal>(0, (height() - block) / 2);
    return QRectF(0, top, width(), Painting::lineHeight(title));
}

QRectF IslandErrorState::messageRect() const
{
    const QRectF t = titleRect();
    if (isNative())
        return QRectF(t.left(), t.bottom(), t.width(), Painting::lineHeight(sfFont(12, FontWeight::regular)));
    return QRectF(0, t.bottom() + 4, width(), Painting::lineHeight(interFont(12, FontWeight::regular)));
}

QSize IslandErrorState::sizeHint() const
{
    const QSize button = m_button ? m_button->sizeHint() : QSize(50, 24);
    if (isNative()) {
        const QFont title = sfFont(13, FontWeight::regular);
        const QFont message = sfFont(12, FontWeight::regular);
        const qreal text = std::max(Painting::textWidth(title, m_title), Painting::textWidth(message, m_message));
        const qreal block = Painting::lineHeight(title) + Painting::lineHeight(message);
        // Uses the same insets as titleRect() and place(): a text of 200 and a button of 60 give
        // 292, which leaves the text exactly 200. The 8 added to the height is 4 above and 4
        // below.
        return QSize(int(std::ceil(12 + text + 8 + button.width() + 12)),
                     int(std::ceil(std::max<qreal>(block, button.height()) + 8)));
    }
    const QFont title = interFont(14, FontWeight::medium);
    const QFont body = interFont(12, FontWeight::regular);
    // The widest of the three sets the width; this look adds no side insets.
    const qreal w = std::max({Painting::textWidth(title, m_title), Painting::textWidth(body, m_message), qreal(button.width())});
    const qreal h = Painting::lineHeight(title) + 4 + Painting::lineHeight(body) + 16 + button.height();
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void IslandErrorState::place()
{
    if (!m_button)
        return;
    const QSize b = m_button->sizeHint();
    // Sized first, from the same hint that the position is computed from.
    m_button->resize(b);
    if (isNative()) {
        m_button->move(width() - 12 - b.width(), (height() - b.height()) / 2);
    } else {
        // Not circular: in this look the text rectangles use the button's size hint, not its
        // position.
        const QRectF m = messageRect();
        m_button->move((width() - b.width()) / 2, int(m.bottom() + 16));
    }
}

void IslandErrorState::resizeEvent(QResizeEvent *)
{
    // Only the button needs moving; the text rectangles are computed afresh at each paint.
    place();
}

void IslandErrorState::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (isNative()) {
        Painting::drawTextLine(p, titleRect(), sfFont(13, FontWeight::regular),
                               Tokens::native(NativeColor::secondaryLabel, palette()), m_title, Qt::AlignLeft, true);
        Painting::drawTextLine(p, messageRect(), sfFont(12, FontWeight::regular),
                               Tokens::native(NativeColor::tertiaryLabel, palette()), m_message, Qt::AlignLeft, true);
        return;
    }
    Painting::drawTextLine(p, titleRect(), interFont(14, FontWeight::medium), Tokens::color(ColorToken::contentPrimary),
                           m_title, Qt::AlignHCenter, false);
    Painting::drawTextLine(p, messageRect(), interFont(12, FontWeight::regular),
                           Tokens::color(ColorToken::contentSecondary), m_message, Qt::AlignHCenter, false);
}

} // namespace quellix
