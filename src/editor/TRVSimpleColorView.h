#pragma once
// A view that fills what it draws with one colour and nothing else.

#include <QColor>
#include <QWidget>

namespace orv {

class TRVSimpleColorView : public QWidget {
    Q_OBJECT
public:
    explicit TRVSimpleColorView(QWidget* parent = nullptr) : QWidget(parent) {}

    QColor color() const { return color_; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

}  // namespace orv
