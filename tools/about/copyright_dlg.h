#pragma once
// The software copyright certificate: its picture on the tiled background,
// with two buttons that both close it. A window without a title bar.

#include <QDialog>

namespace veltra {

class CCopyrightDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCopyrightDlg(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace veltra
