#pragma once

#include <QEvent>
#include <QWidget>

namespace quellix {

// The two looks of the shared components: the custom look (Inter, colour tokens, black island
// surfaces; the default) and the native look (desktop font and palette). A surface root sets
// its look once; every widget below it resolves the look from its nearest marked ancestor.
enum class Look { custom, native };

namespace Looks {
// Marks `root` (a panel's root, a dropdown's own window) as drawing in `look`.
void setSurfaceLook(QWidget *root, Look look);
// The look of the nearest ancestor (or `widget` itself) that has one; custom when none has.
Look resolve(const QWidget *widget);
// Makes `subtree` and every widget below it resolve the look again: for a subtree moved to
// another surface (a widget that itself changes parent does that on its own).
void refresh(QWidget *subtree);
// The event refresh() sends.
QEvent::Type changedEventType();
} // namespace Looks

// Mixed into a widget: the look is resolved on first use and again when the widget moves to
// another parent or is shown (a subtree built apart and then put into a surface changes the
// look of widgets whose own parent stayed the same), not on every paint.
template <class Base>
class LookAware : public Base {
public:
    using Base::Base;

    Look look() const
    {
        if (!m_resolved) {
            m_look = Looks::resolve(this);
            m_resolved = true;
        }
        return m_look;
    }
    bool isNative() const { return look() == Look::native; }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show
            || e->type() == Looks::changedEventType()) {
            const Look before = look();
            m_resolved = false;
            if (look() != before)
                lookChanged();
        }
        return Base::event(e);
    }
    // Called when a new parent gives the widget another look.
    virtual void lookChanged()
    {
        this->updateGeometry();
        this->update();
    }

private:
    mutable Look m_look = Look::custom;
    mutable bool m_resolved = false;
};

} // namespace quellix
