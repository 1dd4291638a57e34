#pragma once
// The about box: the tester's firmware information, the program's version,
// the release history and the distributor's logo. It shows what it is given
// (the device object's firmware cache, the distributor code read for it, the
// language in force) and reads nothing itself. Controls carry their ids as
// object names. GUI thread only.

#include <QDialog>
#include <string>

#include "device/device_records.h"
#include "device/language.h"
#include "tools/about/program_version.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace veltra {

class CUserAboutDlg : public QDialog {
    Q_OBJECT

public:
    CUserAboutDlg(const FirmwareInfo& firmware, const std::string& distributorCode,
                  Language language, const about::ProgramVersion& version,
                  QWidget* parent = nullptr);

    // The bitmap number of the logo shown.
    int logoBitmap() const { return logoBitmap_; }

private:
    int logoBitmap_ = 0;
};

}  // namespace veltra
