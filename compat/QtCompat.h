// The few Qt calls that Qt 5 and Qt 6 spell differently, each under one name, so that the rest of
// Trivorn reads the same whichever Qt it is built with.
#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <QtGlobal>

namespace QtCompat {

// Where a mouse event happened, in the receiving widget's coordinates.
inline QPoint eventPos(const QMouseEvent *event) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return event->position().toPoint();
#else
  return event->pos();
#endif
}

} // namespace QtCompat
