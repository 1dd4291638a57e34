/*
 * Builds the expansion board dialog and keeps its controls in step with the tester through the
 * expand model. Construction lays out the controls, registers refresh with the session, then loads
 * the configuration, fills the eleven fields, sizes the list to rows x cols and reads the mapping
 * into it. Each button slot calls one model routine and writes its result back into the fields or
 * the list. Only the mapping save runs on the work runner, and OK closes the dialog only after
 * every field was stored.
 */
#include "dialogs/expand_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/commands/command_context.h"
#include "app/commands/device_work_runner.h"
#include "app/commands/language_text.h"
#include "app/prompts.h"
#include "dialogs/dialog_background.h"
#include "dialogs/expand_texts.h"
#include "display/edit_list_ctrl.h"
#include "engine/tester_session.h"

namespace veltra {

namespace t = expand_texts;
using expand::Field;

namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// Sets the id as the object name and hands the widget back, so a control can be created, named and
// stored in one expression.
template <typename W>
W* named(W* widget, const char* id) {
    widget->setObjectName(QString::fromLatin1(id));
    return widget;
}

QLineEdit* makeEdit(QWidget* parent, const char* id) {
    auto* edit = named(new QLineEdit(parent), id);
    // Wide enough for three digits plus margin, the most an 8-bit value shows.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 16);
    return edit;
}

QPushButton* makeButton(QWidget* parent, const char* text, const char* id) {
    return named(new QPushButton(fromUtf8(text), parent), id);
}

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

CExpandDlg::CExpandDlg(CommandContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("CExpandDlg"));
    setWindowTitle(fromUtf8(t::kTitle));
    applyTiledBackground(*this);
    build();
    // Registered after build(), so a refresh never reaches controls that do not exist yet.
    registration_ = context_.session.expandDialogs().add([this] { refresh(); });

    context_.device.LoadConfig();
    const ConfigRecord config = context_.device.config();
    showFields(config);
    // One list row per head: a layout of 2 rows and 3 columns gives six rows, numbered 0 to 5 in
    // the Num column.
    rebuildList(config.expandBoardRow() * config.expandBoardCol());
    readMapping();
}

CExpandDlg::~CExpandDlg() = default;

void CExpandDlg::build() {
    auto* boards = new QGroupBox(fromUtf8(t::kExpandBoard), this);
    // fields_ is indexed by the Field value; the addresses are consecutive, so Address0 + i is
    // address i.
    fields_[static_cast<std::size_t>(Field::Num)] = makeEdit(boards, "1017");
    const char* addressIds[] = {"1018", "1020", "1021", "1022", "1023", "1024", "1025", "1026"};
    for (std::size_t i = 0; i < 8; ++i) {
        fields_[static_cast<std::size_t>(Field::Address0) + i] = makeEdit(boards, addressIds[i]);
    }
    auto* b = new QGridLayout(boards);
    b->addWidget(new QLabel(fromUtf8(t::kNumbers), boards), 0, 0);
    b->addWidget(field(Field::Num), 0, 1);
    b->addWidget(new QLabel(fromUtf8(t::kAddress), boards), 1, 0);
    // The eight addresses sit in two rows of four: address 5 goes to grid row 2, column 2.
    for (int i = 0; i < 8; ++i) {
        b->addWidget(field(static_cast<Field>(static_cast<int>(Field::Address0) + i)), 1 + i / 4,
                     1 + i % 4);
    }

    auto* layoutBox = new QGroupBox(fromUtf8(t::kColRow), this);
    fields_[static_cast<std::size_t>(Field::Rows)] = makeEdit(layoutBox, "1019");
    fields_[static_cast<std::size_t>(Field::Cols)] = makeEdit(layoutBox, "1027");
    auto* readRowsCols = makeButton(layoutBox, t::kRead, "1032");
    auto* saveApply = makeButton(layoutBox, t::kSaveApply, "1033");
    auto* l = new QGridLayout(layoutBox);
    l->addWidget(new QLabel(fromUtf8(t::kRows), layoutBox), 0, 0);
    l->addWidget(field(Field::Rows), 0, 1);
    l->addWidget(readRowsCols, 0, 2);
    l->addWidget(new QLabel(fromUtf8(t::kCols), layoutBox), 1, 0);
    l->addWidget(field(Field::Cols), 1, 1);
    l->addWidget(saveApply, 1, 2);

    auto* mapping = new QGroupBox(fromUtf8(t::kMapping), this);
    list_ = named(new CEditListCtrl(mapping), "1028");
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* initiation = makeButton(mapping, t::kInitiation, "1029");
    auto* read = makeButton(mapping, t::kRead, "1031");
    auto* save = makeButton(mapping, t::kSave, "1030");
    auto* m = new QVBoxLayout(mapping);
    m->addWidget(list_, 1);
    auto* mb = new QHBoxLayout;
    mb->addWidget(initiation);
    mb->addWidget(read);
    mb->addWidget(save);
    mb->addStretch();
    m->addLayout(mb);

    auto* ok = makeButton(this, t::kOk, "1");
    auto* cancel = makeButton(this, t::kCancel, "2");
    ok->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* left = new QVBoxLayout;
    left->addWidget(boards);
    left->addWidget(layoutBox);
    left->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(mapping, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(bottom);
    resize(760, 520);

    connect(readRowsCols, &QPushButton::clicked, this, &CExpandDlg::readRowsCols);
    connect(saveApply, &QPushButton::clicked, this, &CExpandDlg::saveAndApply);
    connect(initiation, &QPushButton::clicked, this, &CExpandDlg::initiation);
    connect(read, &QPushButton::clicked, this, &CExpandDlg::readMapping);
    connect(save, &QPushButton::clicked, this, &CExpandDlg::saveMapping);
    connect(ok, &QPushButton::clicked, this, &CExpandDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CExpandDlg::reject);
}

QLineEdit* CExpandDlg::field(Field f) const { return fields_[static_cast<std::size_t>(f)]; }

void CExpandDlg::showFields(const ConfigRecord& config) {
    for (Field f : expand::kFieldOrder) {
        field(f)->setText(QString::number(expand::fieldValue(config, f)));
    }
}

void CExpandDlg::rebuildList(int heads) {
    // Rows and columns are both cleared and the headings added again, so a repeated rebuild does
    // not append a second set of columns; old cell texts go too.
    list_->setRowCount(0);
    list_->setColumnCount(0);
    for (const char* heading : t::kColumns) list_->addColumn(fromUtf8(heading), t::kColumnWidth);
    list_->setRowCount(heads);
    // Column 0 holds the head number; the mapping cells start at column 1.
    for (int k = 0; k < heads; ++k) list_->setItemText(k, 0, QString::number(k));
}

void CExpandDlg::fillList(const expand::MappingRows& rows) {
    // Only rows both given and present in the list are written: surplus data is dropped, and list
    // rows beyond the data keep their earlier text.
    const int count = std::min(static_cast<int>(rows.size()), list_->rowCount());
    for (int k = 0; k < count; ++k) {
        const expand::MappingCells cells = expand::cellsOf(rows[static_cast<std::size_t>(k)]);
        for (int c = 0; c < expand::kMappingColumns; ++c) {
            list_->setItemText(k, c + 1,
                               QString::fromStdString(cells[static_cast<std::size_t>(c)]));
        }
    }
}

expand::MappingRows CExpandDlg::listRows() const {
    expand::MappingRows rows;
    rows.reserve(static_cast<std::size_t>(list_->rowCount()));
    for (int k = 0; k < list_->rowCount(); ++k) {
        expand::MappingCells cells;
        for (int c = 0; c < expand::kMappingColumns; ++c) {
            // Every list row yields one entry, its cells converted by byteOf.
            cells[static_cast<std::size_t>(c)] = utf8(list_->itemText(k, c + 1));
        }
        rows.push_back(expand::entryFromCells(cells));
    }
    return rows;
}

void CExpandDlg::message(const Bilingual& text) {
    context_.prompts.message(this, textIn(text, context_.language), QApplication::applicationName(),
                             Prompts::Icon::Warning);
}

void CExpandDlg::refresh() {
    context_.device.LoadConfig();
    const ConfigRecord config = context_.device.config();
    showFields(config);
    rebuildList(config.expandBoardRow() * config.expandBoardCol());
    readMapping();
}

void CExpandDlg::readMapping() {
    const expand::MappingRead read = expand::ReadMapping(context_.device);
    expand::MappingRows rows;
    // Bounded by both the loaded layout and the list's size: with a 9 x 8 layout and a 72-row list
    // the loop stops at k = 64, where entry() has none, and fillList leaves rows 64 to 71
    // untouched.
    const int heads = std::min(read.rows * read.cols, list_->rowCount());
    for (int k = 0; k < heads; ++k) {
        const std::optional<MappingEntry> entry = read.entry(k);
        if (!entry) break;  // past the table's 64 entries
        rows.push_back(*entry);
    }
    fillList(rows);
}

// The defaults follow the tester's stored layout, not the Rows and Cols fields, and the list is
// not resized, so fillList writes only the rows that fit.
void CExpandDlg::initiation() {
    context_.device.LoadConfig();
    const ConfigRecord config = context_.device.config();
    fillList(expand::defaultMapping(config.expandBoardRow(), config.expandBoardCol()));
}

void CExpandDlg::saveMapping() {
    CUSBChannel& device = context_.device;
    // The rows are copied into both callbacks, so later edits to the list change neither what is
    // written nor what is shown afterwards.
    const expand::MappingRows rows = listRows();
    // If the dialog has closed by the time the reply runs, self is null and the reply does
    // nothing.
    QPointer<CExpandDlg> self(this);
    const bool started = context_.runner.start<expand::SaveResult>(
        [&device, rows](WorkProgress& progress) {
            return expand::SaveMapping(device, rows, progress);
        },
        [self, rows](expand::SaveResult result) {
            if (!self) return;
            // The rows written show what the tester took (300 typed, 44 stored).
            self->fillList({rows.begin(), rows.begin() + result.written});
            if (!result.answered || !result.sent) self->message(expand_texts::kNoAnswer);
        });
    // start returned false, so no write was begun; only the busy message is shown.
    if (!started) message(kDeviceWorkBusy);
}

void CExpandDlg::readRowsCols() {
    // Only the two layout fields are refreshed; the list keeps its rows.
    context_.device.LoadConfig();
    const ConfigRecord config = context_.device.config();
    field(Field::Rows)->setText(QString::number(config.expandBoardRow()));
    field(Field::Cols)->setText(QString::number(config.expandBoardCol()));
}

void CExpandDlg::saveAndApply() {
    // Both values are 8 bits, so rows x cols is at most 255 x 255 and fits in int.
    const std::uint8_t rows = expand::byteOf(utf8(field(Field::Rows)->text()));
    const std::uint8_t cols = expand::byteOf(utf8(field(Field::Cols)->text()));
    const int heads = rows * cols;
    // Clearing to zero first wipes every old cell; with 3 rows and 4 columns the list gets 12
    // rows, head 9 getting (2, 1, 1, 1).
    list_->setRowCount(0);
    list_->setRowCount(heads);
    for (int k = 0; k < heads; ++k) list_->setItemText(k, 0, QString::number(k));
    fillList(expand::defaultMapping(rows, cols));
    // The list is rebuilt before the store and stays rebuilt even when the store goes unanswered.
    const bool stored = expand::StoreLayout(context_.device, rows, cols);
    // The fields show what the tester holds now.
    const ConfigRecord config = context_.device.config();
    field(Field::Rows)->setText(QString::number(config.expandBoardRow()));
    field(Field::Cols)->setText(QString::number(config.expandBoardCol()));
    if (!stored) message(t::kNoAnswer);
}

void CExpandDlg::accept() {
    std::array<std::uint8_t, expand::kFieldCount> values{};
    for (std::size_t i = 0; i < expand::kFieldCount; ++i) {
        values[i] = expand::byteOf(utf8(field(expand::kFieldOrder[i])->text()));
    }
    const expand::FieldsResult result = expand::StoreFields(context_.device, values);
    // Each stored field shows what the tester took (300 typed, 44 stored).
    for (std::size_t i = 0; i < result.stored; ++i) {
        const Field f = expand::kFieldOrder[i];
        field(f)->setText(QString::number(expand::fieldValue(result.config, f)));
    }
    // On a partial store the dialog stays open and exec() reports no acceptance, so the command's
    // layout reload and tester restart do not run.
    if (!result.complete()) {
        message(t::kNoAnswer);
        return;
    }
    QDialog::accept();
}

}  // namespace veltra
