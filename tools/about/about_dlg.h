#pragma once
// The short about box: the program's icon, its name and an OK button.

#include <QDialog>

namespace veltra {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace veltra
