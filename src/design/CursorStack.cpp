/*
 * Routes cursor pushes and pops to Qt's application-wide override cursor, or to a replacement
 * while one is installed.
 */
#include "design/CursorStack.h"

#include <QGuiApplication>

namespace quellix {

namespace {

class OverrideCursorStack final : public CursorStack {
public:
    void push(Qt::CursorShape shape) override { QGuiApplication::setOverrideCursor(QCursor(shape)); }
    void pop() override { QGuiApplication::restoreOverrideCursor(); }
};

CursorStack *g_replacement = nullptr;

} // namespace

CursorStack &CursorStack::instance()
{
    static OverrideCursorStack standard;
    return g_replacement ? *g_replacement : standard;
}

// Does not take ownership: the replacement must outlive its use here.
void CursorStack::setInstance(CursorStack *replacement)
{
    g_replacement = replacement;
}

} // namespace quellix
