#pragma once

#include <QObject>

namespace velto {

// Refuses typed characters other than the digits 0 to 9, one keystroke at a time, whatever the box
// already holds (the program may have put a negative number there). Pasted text reaches the box and
// is checked at save.
class TDigitsOnlyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Passes the mouse wheel over a drop-down list that does not have the focus on to the window
// around it, so that scrolling past a list never changes its selection. A list with the focus
// scrolls its items as usual.
class TWheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velto
