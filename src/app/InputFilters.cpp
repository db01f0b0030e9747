#include "InputFilters.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace velto {

namespace {

// Control characters (Backspace, Ctrl+V, ...) are keys, not typed characters.
bool refused(const QString& typed) {
    return std::any_of(typed.begin(), typed.end(), [](QChar ch) {
        return ch.unicode() >= 32 && ch.unicode() != 127 && (ch < u'0' || ch > u'9');
    });
}

} // namespace

bool TDigitsOnlyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // With Ctrl (or Ctrl+Shift) it is a shortcut such as select-all, which types nothing.
        const auto held =
            key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        return held != Qt::ControlModifier && held != (Qt::ControlModifier | Qt::ShiftModifier) &&
               refused(key->text());
    }
    if (event->type() == QEvent::InputMethod)
        return refused(static_cast<QInputMethodEvent*>(event)->commitString());
    return QObject::eventFilter(watched, event);
}

bool TWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !widget->hasFocus()) {
            // Handled here but not accepted: Qt hands an unaccepted wheel to the parent widget.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velto
