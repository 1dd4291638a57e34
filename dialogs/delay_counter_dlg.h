#pragma once
// CDelayCounterDlg: switches the tester's delay counter on or off and sets its
// count (register 255 bytes 38 and 39, delay_counter.h). Controls carry their
// ids as object names: "1060" the switch, "1044" the count, "1" OK, "2" Cancel.

#include <QDialog>

#include "dialogs/delay_counter.h"

class QCheckBox;
class QLineEdit;

namespace veltra {

struct CommandContext;

class CDelayCounterDlg : public QDialog {
    Q_OBJECT

public:
    // Shows setting, as read from the tester by the caller.
    CDelayCounterDlg(CommandContext& context, const delay_counter::Setting& setting,
                     QWidget* parent = nullptr);

    // What OK stored (valid after an accepted run).
    const delay_counter::Setting& stored() const { return stored_; }

public slots:
    void accept() override;

private:
    CommandContext& context_;
    delay_counter::Setting stored_;
    QCheckBox* switch_ = nullptr;  // 1060
    QLineEdit* count_ = nullptr;   // 1044
};

}  // namespace veltra
