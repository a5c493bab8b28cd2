#pragma once
// Two bands 10 points high that fade what lies below into the text background: along the bottom
// edge opaque at the edge and clear upwards, along the top edge opaque at the edge and clear
// downwards. Between the bands nothing is drawn.

#include <QWidget>

namespace orv {

class TRVAlphaCurtainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 10;

    explicit TRVAlphaCurtainView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orv
