#pragma once
// CSettingDlg: the baseline and threshold setting of one test head. A thin
// widget over setting_model.h and head_settings.h: it loads the head when it
// opens, edits a working copy (its one-head preview grid), and writes the
// tester only on OK. Controls carry their ids as object names ("1001", ...).

#include <QDialog>
#include <filesystem>
#include <optional>

#include "dialogs/head_settings.h"
#include "dialogs/setting_model.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace veltra {

class CColorBar;
class COnOffSwitch;
struct CommandContext;

class CSettingDlg : public QDialog {
    Q_OBJECT

public:
    // Loads the head (row, col) of the family at once; another family loads nothing.
    CSettingDlg(CommandContext& context, DeviceFamily family, int row, int col,
                QWidget* parent = nullptr);
    ~CSettingDlg() override;

    // Where Save and Load keep the head's readings (default: the user's data folder).
    void setRawDataFolder(const std::filesystem::path& folder) { rawDataFolder_ = folder; }
    std::filesystem::path rawDataFile() const;

    CColorBar& preview() { return *preview_; }
    BoardRecord working() const;
    const setting::Readings& readings() const { return readings_; }
    // What the last OK wrote.
    const std::optional<setting::CommitResult>& commitResult() const { return committed_; }

public slots:
    void accept() override;

private slots:
    void read();
    void getBaseline();
    void openAll();
    void closeAll();
    void pearsonSwitched();
    void wholeChannelMode();
    void particularChannelMode();
    void applyToChannel();
    void customOrderSwitched();
    void save();
    void load();

private:
    void build();
    void setTexts();
    void loadHead();
    void showReadings();
    void showAverage(const ChannelValues& values);
    void setMethodFromStoredType();
    setting::HeadCommit commitFromControls() const;
    void message(const QString& text, const QString& caption);

    CommandContext& context_;
    DeviceFamily family_;
    int row_;
    int col_;
    setting::HeadSettings loaded_;
    setting::Readings readings_;
    std::optional<setting::CommitResult> committed_;
    std::filesystem::path rawDataFolder_;

    CColorBar* preview_ = nullptr;
    QTableWidget* readingsList_ = nullptr;   // 1001
    QTableWidget* averageList_ = nullptr;    // 1003
    QPushButton* readButton_ = nullptr;      // 1002
    QRadioButton* percentage_ = nullptr;     // 1004
    QRadioButton* gaps_ = nullptr;           // 1005
    QLineEdit* percentEdit_ = nullptr;       // 1006
    QLineEdit* viewMax_ = nullptr;           // 1007
    QLineEdit* viewMin_ = nullptr;           // 1008
    QLineEdit* gapLow_ = nullptr;            // 1009
    QLineEdit* gapHigh_ = nullptr;           // 1010
    QPushButton* openAll_ = nullptr;         // 1011
    QPushButton* closeAll_ = nullptr;        // 1012
    QPushButton* loadButton_ = nullptr;      // 1013
    QPushButton* saveButton_ = nullptr;      // 1014
    QPushButton* baseline_ = nullptr;        // 1016
    QLineEdit* pearson_ = nullptr;           // 1017
    COnOffSwitch* pearsonSwitch_ = nullptr;  // 1051
    QComboBox* channel_ = nullptr;           // 1054
    QCheckBox* whole_ = nullptr;             // 1055
    QCheckBox* particular_ = nullptr;        // 1056
    QPushButton* apply_ = nullptr;           // 1057
    QCheckBox* customOrder_ = nullptr;       // 1058
    QLineEdit* orderEdit_ = nullptr;         // 1059
};

}  // namespace veltra
