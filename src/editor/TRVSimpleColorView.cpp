#include "editor/TRVSimpleColorView.h"

#include <QPaintEvent>
#include <QPainter>

namespace orv {

void TRVSimpleColorView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void TRVSimpleColorView::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), color_);
}

}  // namespace orv
