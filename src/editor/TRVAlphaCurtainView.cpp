#include "editor/TRVAlphaCurtainView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

namespace orv {

TRVAlphaCurtainView::TRVAlphaCurtainView(QWidget* parent) : QWidget(parent) {
    // A curtain over other views: clicks go through to them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TRVAlphaCurtainView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor opaque = palette().color(QPalette::Base);
    QColor clear = opaque;
    clear.setAlpha(0);
    const int w = width(), h = height();
    const int band = std::min(kBandHeight, h / 2);

    QLinearGradient bottom(0, h, 0, h - band);  // upwards from the bottom edge
    bottom.setColorAt(0, opaque);
    bottom.setColorAt(1, clear);
    p.fillRect(QRect(0, h - band, w, band), bottom);

    QLinearGradient top(0, 0, 0, band);  // downwards from the top edge
    top.setColorAt(0, opaque);
    top.setColorAt(1, clear);
    p.fillRect(QRect(0, 0, w, band), top);
}

}  // namespace orv
