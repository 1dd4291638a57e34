#pragma once
// CExpandDlg: the expansion board setting of the multi-board family. The
// fields are EXPANDBOARDNUM, the eight EXPANDBOARDADDRESS, EXPANDBOARDROW and
// EXPANDBOARDCOL of the tester's ConfigRecord; the list is the MappingTable. A
// thin widget over expand_model.h: it keeps no copy beyond its controls.
// Controls carry their ids as object names ("1017", ...).
//
// While open it is registered with the session (ExpandDialogRegistry): the
// multi-board acquisition keeps the grid's raw values, and every load of the
// expansion layout refreshes it.

#include <QDialog>
#include <array>

#include "device/language.h"
#include "dialogs/expand_model.h"
#include "engine/expand_dialog_registry.h"

class QLineEdit;
class QPushButton;

namespace veltra {

class CEditListCtrl;
struct CommandContext;

class CExpandDlg : public QDialog {
    Q_OBJECT

public:
    explicit CExpandDlg(CommandContext& context, QWidget* parent = nullptr);
    ~CExpandDlg() override;

    CEditListCtrl& mappingList() { return *list_; }
    // The list's rows as entries (cells read as 8-bit integers).
    expand::MappingRows listRows() const;

public slots:
    void accept() override;
    // The layout was loaded again: fields and list from the tester, the list
    // rebuilt from scratch.
    void refresh();

private slots:
    void readMapping();   // 1031
    void initiation();    // 1029
    void saveMapping();   // 1030
    void readRowsCols();  // 1032
    void saveAndApply();  // 1033

private:
    void build();
    void showFields(const ConfigRecord& config);
    void rebuildList(int heads);
    void fillList(const expand::MappingRows& rows);
    QLineEdit* field(expand::Field f) const;
    void message(const Bilingual& text);

    CommandContext& context_;
    ExpandDialogRegistry::Registration registration_;
    std::array<QLineEdit*, expand::kFieldCount> fields_{};  // by expand::Field
    CEditListCtrl* list_ = nullptr;                         // 1028
};

}  // namespace veltra
