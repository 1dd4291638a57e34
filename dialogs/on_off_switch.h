#pragma once
// A check box drawn as a switch: a slide showing ON (checked) or OFF, with
// the box's text beside it. Drawn with QPainter, so it stays sharp at any
// scale factor.

#include <QAbstractButton>

namespace veltra {

class COnOffSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit COnOffSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize slideSize() const;
};

}  // namespace veltra
