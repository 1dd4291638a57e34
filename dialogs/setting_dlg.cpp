/*
 * Dialog for editing one test head's settings. Construction builds the widgets, then loadHead
 * reads the head from the tester into the preview's state at (0, 0). That record is the working
 * copy every button changes, and working() returns a snapshot of it. Readings taken from live raw
 * data, or loaded from a file, can be checked and averaged into a new reference and limits. The
 * whole-channel and particular-channel modes choose between whole-head threshold methods and a gap
 * for one channel. OK turns the working copy and the controls into a HeadCommit, writes it, and
 * keeps the CommitResult for the caller's reload.
 */
#include "dialogs/setting_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/commands/command_context.h"
#include "app/commands/language_text.h"
#include "app/prompts.h"
#include "dialogs/dialog_background.h"
#include "dialogs/on_off_switch.h"
#include "dialogs/setting_texts.h"
#include "display/color_bar.h"
#include "files/raw_data_file.h"

namespace veltra {

namespace t = setting_texts;

namespace {

// One label column followed by one column per channel.
constexpr int kColumns = kHeadChannels + 1;
constexpr int kColumnWidth = 50;
constexpr int kPreviewRepaintMs = 10;

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

std::string utf8(const QLineEdit* edit) { return edit->text().toStdString(); }

// The masked order field: 32 groups of two digits, the default character 0.
QString orderMask() {
    QString mask;
    for (int i = 0; i < kHeadChannels; ++i)
        mask += i == 0 ? QStringLiteral("99") : QStringLiteral(",99");
    return mask + QStringLiteral(";0");
}

// A read-only table with single-row selection; column 0 holds the label and its check box, and
// each other column holds one channel's value.
QTableWidget* makeList(QWidget* parent, const char* id) {
    auto* list = new QTableWidget(0, kColumns, parent);
    list->setObjectName(QString::fromLatin1(id));
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QStringList headings{fromUtf8(t::kNumberColumn)};
    for (int ch = 0; ch < kHeadChannels; ++ch) headings << QString::number(ch);
    list->setHorizontalHeaderLabels(headings);
    for (int c = 0; c < kColumns; ++c) list->setColumnWidth(c, kColumnWidth);
    // The check box shares the first column with the label: give it its room.
    list->setColumnWidth(0,
                         kColumnWidth + list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8);
    return list;
}

// The label cell is user-checkable even though the table has no edit triggers, so ticking a
// reading still works.
QTableWidgetItem* labelItem(const QString& label, bool checked) {
    auto* item = new QTableWidgetItem(label);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTableWidgetItem* valueItem(std::uint16_t value) {
    auto* item = new QTableWidgetItem(QString::number(value));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QLineEdit* makeEdit(QWidget* parent, const char* id, int chars) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    // Wide enough for chars zero digits plus 12 pixels of padding.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
    return edit;
}

template <typename W>
W* named(W* widget, const char* id) {
    widget->setObjectName(QString::fromLatin1(id));
    return widget;
}

}  // namespace

// The order matters: build creates every widget, row 0 of the average list must exist before
// loadHead sets its items and check state, and the channel-mode controls are set last.
CSettingDlg::CSettingDlg(CommandContext& context, DeviceFamily family, int row, int col,
                         QWidget* parent)
    : QDialog(parent),
      context_(context),
      family_(family),
      row_(row),
      col_(col),
      rawDataFolder_(files::defaultRawDataFolder()) {
    setObjectName(QStringLiteral("CSettingDlg"));
    applyTiledBackground(*this);
    build();

    // Opening: preview, lists, title, the head, texts, whole-channel mode.
    preview_->state().GUIROW = 1;
    preview_->state().GUICOL = 1;
    preview_->setShowVerdict(false);
    preview_->startRepaintTimer(kPreviewRepaintMs);
    const Language language = context_.language;
    averageList_->setRowCount(1);
    averageList_->setItem(0, 0, labelItem(textIn(t::kAverageRow, language), false));
    if (family_ == DeviceFamily::MultiBoard) {
        setWindowTitle(textIn(t::kTitleMulti, language).arg(row_).arg(col_));
    } else {
        setWindowTitle(textIn(t::kTitleSingle, language));
    }
    loadHead();
    setTexts();
    whole_->setChecked(true);
    particular_->setChecked(false);
    channel_->setEnabled(false);
    apply_->setEnabled(false);
}

CSettingDlg::~CSettingDlg() = default;

void CSettingDlg::build() {
    preview_ = new CColorBar(this);
    auto* previewFrame = named(new QFrame(this), "1015");
    previewFrame->setFrameShape(QFrame::Box);
    previewFrame->setMinimumHeight(180);
    previewFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    preview_->AttachControl(previewFrame, true);

    readingsList_ = makeList(this, "1001");
    // Tall enough for the header, four reading rows and the horizontal scroll bar.
    readingsList_->setMinimumHeight(readingsList_->horizontalHeader()->sizeHint().height() +
                                    4 * readingsList_->verticalHeader()->defaultSectionSize() +
                                    readingsList_->horizontalScrollBar()->sizeHint().height() + 4);
    averageList_ = makeList(this, "1003");
    // Fixed to the header, one row and the scroll bar, since this list only ever holds the average
    // row.
    averageList_->setFixedHeight(averageList_->horizontalHeader()->sizeHint().height() +
                                 averageList_->fontMetrics().height() + 16 +
                                 averageList_->horizontalScrollBar()->sizeHint().height());

    readButton_ = named(new QPushButton(this), "1002");
    loadButton_ = named(new QPushButton(this), "1013");
    saveButton_ = named(new QPushButton(this), "1014");
    baseline_ = named(new QPushButton(this), "1016");
    openAll_ = named(new QPushButton(this), "1011");
    closeAll_ = named(new QPushButton(this), "1012");

    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(readButton_);
    listButtons->addWidget(loadButton_);
    listButtons->addWidget(saveButton_);
    listButtons->addStretch();
    auto* readingsRow = new QHBoxLayout;
    readingsRow->addWidget(readingsList_, 1);
    readingsRow->addLayout(listButtons);
    auto* averageRow = new QHBoxLayout;
    averageRow->addWidget(averageList_, 1);
    averageRow->addWidget(baseline_, 0, Qt::AlignTop);

    // Threshold Setting: method, amounts, and the whole/particular channel modes.
    auto* thresholds = new QGroupBox(fromUtf8(t::kThresholdSetting), this);
    percentage_ = named(new QRadioButton(thresholds), "1004");
    gaps_ = named(new QRadioButton(thresholds), "1005");
    percentEdit_ = makeEdit(thresholds, "1006", 6);
    gapHigh_ = makeEdit(thresholds, "1010", 6);
    gapLow_ = makeEdit(thresholds, "1009", 6);
    whole_ = named(new QCheckBox(fromUtf8(t::kWholeChannel), thresholds), "1055");
    particular_ = named(new QCheckBox(fromUtf8(t::kParticularChannel), thresholds), "1056");
    channel_ = named(new QComboBox(thresholds), "1054");
    for (int ch = 0; ch < kHeadChannels; ++ch) channel_->addItem(QString::number(ch));
    // No channel is chosen at first, so applyToChannel asks for one until the user picks it.
    channel_->setCurrentIndex(-1);
    apply_ = named(new QPushButton(fromUtf8(t::kApply), thresholds), "1057");
    auto* th = new QGridLayout(thresholds);
    th->addWidget(percentage_, 0, 0);
    th->addWidget(percentEdit_, 0, 1);
    th->addWidget(new QLabel(QStringLiteral("%"), thresholds), 0, 2);
    th->addWidget(gaps_, 1, 0, 1, 3);
    auto* gapRow = new QHBoxLayout;
    gapRow->addWidget(new QLabel(fromUtf8(t::kUpper), thresholds));
    gapRow->addWidget(gapHigh_);
    gapRow->addSpacing(8);
    gapRow->addWidget(new QLabel(fromUtf8(t::kLower), thresholds));
    gapRow->addWidget(gapLow_);
    gapRow->addStretch();
    th->addLayout(gapRow, 2, 0, 1, 4);
    th->addWidget(whole_, 3, 0, 1, 4);
    auto* particularRow = new QHBoxLayout;
    particularRow->addWidget(particular_);
    particularRow->addWidget(channel_);
    particularRow->addWidget(apply_);
    particularRow->addStretch();
    th->addLayout(particularRow, 4, 0, 1, 4);
    th->setColumnStretch(3, 1);

    auto* view = new QGroupBox(fromUtf8(t::kViewRange), this);
    viewMax_ = makeEdit(view, "1007", 6);
    viewMin_ = makeEdit(view, "1008", 6);
    auto* vr = new QGridLayout(view);
    vr->addWidget(new QLabel(fromUtf8(t::kUpper), view), 0, 0);
    vr->addWidget(viewMax_, 0, 1);
    vr->addWidget(new QLabel(fromUtf8(t::kLower), view), 1, 0);
    vr->addWidget(viewMin_, 1, 1);

    auto* pearsonBox = new QGroupBox(fromUtf8(t::kPearsonValue), this);
    pearsonSwitch_ = named(new COnOffSwitch(pearsonBox), "1051");
    pearson_ = makeEdit(pearsonBox, "1017", 6);
    auto* pv = new QGridLayout(pearsonBox);
    pv->addWidget(pearsonSwitch_, 0, 0, 1, 3);
    pv->addWidget(pearson_, 1, 0);
    pv->addWidget(new QLabel(QStringLiteral("%"), pearsonBox), 1, 1);
    pv->setColumnStretch(2, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(view);
    right->addWidget(pearsonBox);
    right->addStretch();
    auto* settingsRow = new QHBoxLayout;
    settingsRow->addWidget(thresholds, 3);
    settingsRow->addLayout(right, 2);

    customOrder_ = named(new QCheckBox(fromUtf8(t::kCustomizedOrder), this), "1058");
    orderEdit_ = named(new QLineEdit(this), "1059");
    orderEdit_->setInputMask(orderMask());
    QFont fixed = orderEdit_->font();
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFamily(QStringLiteral("Monospace"));
    orderEdit_->setFont(fixed);
    // Wide enough for 96 monospace digits plus padding, which covers the masked order text.
    orderEdit_->setMinimumWidth(
        QFontMetrics(fixed).horizontalAdvance(QString(96, QLatin1Char('0'))) + 16);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(customOrder_);
    orderRow->addWidget(orderEdit_, 1);

    auto* ok = named(new QPushButton(fromUtf8(t::kOk), this), "1");
    auto* cancel = named(new QPushButton(fromUtf8(t::kCancel), this), "2");
    ok->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(openAll_);
    bottom->addWidget(closeAll_);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(previewFrame, 3);
    layout->addLayout(readingsRow, 2);
    layout->addLayout(averageRow);
    layout->addLayout(settingsRow);
    layout->addLayout(orderRow);
    layout->addLayout(bottom);

    connect(readButton_, &QPushButton::clicked, this, &CSettingDlg::read);
    connect(baseline_, &QPushButton::clicked, this, &CSettingDlg::getBaseline);
    connect(openAll_, &QPushButton::clicked, this, &CSettingDlg::openAll);
    connect(closeAll_, &QPushButton::clicked, this, &CSettingDlg::closeAll);
    connect(pearsonSwitch_, &QAbstractButton::clicked, this, &CSettingDlg::pearsonSwitched);
    connect(whole_, &QCheckBox::clicked, this, &CSettingDlg::wholeChannelMode);
    connect(particular_, &QCheckBox::clicked, this, &CSettingDlg::particularChannelMode);
    connect(apply_, &QPushButton::clicked, this, &CSettingDlg::applyToChannel);
    connect(customOrder_, &QCheckBox::clicked, this, &CSettingDlg::customOrderSwitched);
    connect(saveButton_, &QPushButton::clicked, this, &CSettingDlg::save);
    connect(loadButton_, &QPushButton::clicked, this, &CSettingDlg::load);
    connect(ok, &QPushButton::clicked, this, &CSettingDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSettingDlg::reject);
    // Only check changes in column 0 are mirrored into readings_; showReadings blocks signals
    // while rebuilding, so its own setItem calls never land here.
    connect(readingsList_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0) {
            readings_.setChecked(static_cast<std::size_t>(item->row()),
                                 item->checkState() == Qt::Checked);
        }
    });
}

void CSettingDlg::setTexts() {
    const Language l = context_.language;
    readButton_->setText(textIn(t::kRead, l));
    percentage_->setText(textIn(t::kByPercentage, l));
    gaps_->setText(textIn(t::kByGaps, l));
    openAll_->setText(textIn(t::kOpenAll, l));
    closeAll_->setText(textIn(t::kCloseAll, l));
    loadButton_->setText(textIn(t::kLoad, l));
    saveButton_->setText(textIn(t::kSave, l));
    baseline_->setText(textIn(t::kGetBaseline, l));
    pearsonSwitch_->setText(textIn(t::kPearsonSwitch, l));
}

void CSettingDlg::loadHead() {
    loaded_ = setting::loadHeadSettings(context_.device, family_, row_, col_);
    // For an unknown family, loaded_ keeps only family, row and col, and the controls stay empty.
    if (family_ != DeviceFamily::SingleBoard && family_ != DeviceFamily::MultiBoard) return;

    // What the tester did not answer comes from the program's copy of the
    // head, never from bytes that answered some other command.
    const setting::HeadPosition own = family_ == DeviceFamily::MultiBoard
                                          ? setting::HeadPosition{row_, col_}
                                          : setting::HeadPosition{};
    const BoardRecord known = context_.state.snapshot(own.row, own.col);
    // Raw values come from the head the mapping names, which can differ from the head being
    // edited.
    const setting::HeadPosition source =
        setting::rawDataSource(context_.device, family_, loaded_.board);
    const ChannelValues raw = context_.state.snapshot(source.row, source.col).rawData;
    const auto& a = loaded_.answered;
    preview_->state().update(0, 0, [&](BoardRecord& w) {
        w.REFERENCE = a.reference ? loaded_.REFERENCE : known.REFERENCE;
        w.THRESHOLD_HIGH = a.high ? loaded_.THRESHOLD_HIGH : known.THRESHOLD_HIGH;
        w.THRESHOLD_LOW = a.low ? loaded_.THRESHOLD_LOW : known.THRESHOLD_LOW;
        w.MASK = a.mask ? loaded_.MASK : known.MASK;
        w.VIEWDATARANGE_MAX = loaded_.fields.viewMax;
        w.VIEWDATARANGE_MIN = loaded_.fields.viewMin;
        w.rawData = raw;
    });
    // The average row starts out showing the working reference, checked.
    showAverage(working().REFERENCE);
    averageList_->item(0, 0)->setCheckState(Qt::Checked);

    const setting::HeadFields& f = loaded_.fields;
    viewMin_->setText(QString::number(f.viewMin));
    viewMax_->setText(QString::number(f.viewMax));
    percentEdit_->setText(QString::number(f.percentage));
    gapLow_->setText(QString::number(f.allowedThresLow));
    gapHigh_->setText(QString::number(f.allowedThresHigh));
    setMethodFromStoredType();
    pearsonSwitch_->setChecked(f.pearsonEnabled);
    pearson_->setEnabled(f.pearsonEnabled);
    pearson_->setText(QString::fromStdString(setting::pearsonPercentText(f.pearsonThres)));

    // Without an answer the page is unknown: an order in force shows as the
    // head's order differing from the identity (the connection's load took it
    // only from a page in force).
    const bool inForce = a.order ? loaded_.orderPage.inForce() : known.order != identityOrder();
    // A page that is not in force, or unanswered, shows the head's known order.
    ChannelBytes order = known.order;
    if (a.order && inForce)
        std::copy_n(loaded_.orderPage.bytes.begin(), order.size(), order.begin());
    customOrder_->setChecked(inForce);
    orderEdit_->setEnabled(inForce);
    orderEdit_->setText(QString::fromStdString(setting::orderText(order)));
}

// Any non-zero stored type selects the percentage method.
void CSettingDlg::setMethodFromStoredType() {
    const bool byPercentage = loaded_.fields.type != 0;
    percentage_->setChecked(byPercentage);
    gaps_->setChecked(!byPercentage);
}

BoardRecord CSettingDlg::working() const { return preview_->state().snapshot(0, 0); }

std::filesystem::path CSettingDlg::rawDataFile() const {
    return rawDataFolder_ / files::rawDataFileName(row_, col_);
}

void CSettingDlg::message(const QString& text, const QString& caption) {
    context_.prompts.message(this, text, caption, Prompts::Icon::None);
}

void CSettingDlg::showReadings() {
    // The blocker keeps itemChanged quiet while the rows are rebuilt from readings_.
    QSignalBlocker block(readingsList_);
    const auto& rows = readings_.rows();
    readingsList_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const setting::Reading& reading = rows[static_cast<std::size_t>(r)];
        readingsList_->setItem(r, 0, labelItem(QString::number(reading.label), reading.checked));
        for (int ch = 0; ch < kHeadChannels; ++ch) {
            readingsList_->setItem(r, ch + 1,
                                   valueItem(reading.values[static_cast<std::size_t>(ch)]));
        }
    }
}

void CSettingDlg::showAverage(const ChannelValues& values) {
    for (int ch = 0; ch < kHeadChannels; ++ch) {
        averageList_->setItem(0, ch + 1, valueItem(values[static_cast<std::size_t>(ch)]));
    }
}

// Each click appends one reading of the raw values state holds at that moment for the source head.
void CSettingDlg::read() {
    const setting::HeadPosition source =
        setting::rawDataSource(context_.device, family_, loaded_.board);
    readings_.addReading(context_.state.snapshot(source.row, source.col).rawData);
    showReadings();
}

// Takes the method and amounts from the edits and computes a reference and limits from the checked
// readings and the working head. Any outcome other than NoneChecked replaces the working reference
// and limits, and copies the view-range edits into the preview.
void CSettingDlg::getBaseline() {
    const BoardRecord w = working();
    setting::ThresholdMethod method;
    method.percentage = percentage_->isChecked();
    method.percent = setting::fieldValue(utf8(percentEdit_));
    method.lowGap = setting::fieldValue(utf8(gapLow_));
    method.highGap = setting::fieldValue(utf8(gapHigh_));
    const setting::BaselineResult result = setting::getBaseline(
        readings_.rows(), w.REFERENCE, {w.THRESHOLD_HIGH, w.THRESHOLD_LOW}, method);
    if (result.outcome == setting::BaselineOutcome::NoneChecked) {
        // Nothing to average: one message, and the head stays as it was.
        message(fromUtf8(t::kAverageFailed), QApplication::applicationName());
        return;
    }
    if (result.outcome == setting::BaselineOutcome::Averaged) {
        showAverage(result.reference);
        averageList_->item(0, 0)->setCheckState(Qt::Checked);
    }
    const double viewMax = setting::fieldValue(utf8(viewMax_));
    const double viewMin = setting::fieldValue(utf8(viewMin_));
    preview_->state().update(0, 0, [&](BoardRecord& head) {
        head.REFERENCE = result.reference;
        head.THRESHOLD_HIGH = result.limits.high;
        head.THRESHOLD_LOW = result.limits.low;
        head.VIEWDATARANGE_MAX = viewMax;
        head.VIEWDATARANGE_MIN = viewMin;
    });
}

// Every mask byte set to 0; closeAll below sets each to 1.
void CSettingDlg::openAll() {
    preview_->state().update(0, 0, [](BoardRecord& head) { head.MASK.fill(0); });
}

void CSettingDlg::closeAll() {
    preview_->state().update(0, 0, [](BoardRecord& head) { head.MASK.fill(1); });
}

void CSettingDlg::pearsonSwitched() { pearson_->setEnabled(pearsonSwitch_->isChecked()); }

// Restores the method buttons from the loaded type, not from the user's last choice, and makes
// percentage available again.
void CSettingDlg::wholeChannelMode() {
    whole_->setChecked(true);
    particular_->setChecked(false);
    channel_->setEnabled(false);
    apply_->setEnabled(false);
    baseline_->setEnabled(true);
    setMethodFromStoredType();
    percentage_->setEnabled(true);
    percentEdit_->setEnabled(true);
}

// Forces the gaps method and disables percentage, since a single channel is applied with gaps
// only.
void CSettingDlg::particularChannelMode() {
    whole_->setChecked(false);
    particular_->setChecked(true);
    channel_->setEnabled(true);
    apply_->setEnabled(true);
    baseline_->setEnabled(false);
    percentage_->setChecked(false);
    percentage_->setEnabled(false);
    gaps_->setChecked(true);
    percentEdit_->setEnabled(false);
}

// Index -1 means no channel is chosen. applyGapToChannel gets the working reference and current
// limits, and only the returned limits are written back.
void CSettingDlg::applyToChannel() {
    const int channel = channel_->currentIndex();
    if (channel < 0) {
        message(fromUtf8(t::kChooseChannel), QApplication::applicationName());
        return;
    }
    const std::uint16_t low = setting::fieldValue(utf8(gapLow_));
    const std::uint16_t high = setting::fieldValue(utf8(gapHigh_));
    preview_->state().update(0, 0, [&](BoardRecord& head) {
        setting::Limits limits{head.THRESHOLD_HIGH, head.THRESHOLD_LOW};
        setting::applyGapToChannel(limits, head.REFERENCE, channel, low, high);
        head.THRESHOLD_HIGH = limits.high;
        head.THRESHOLD_LOW = limits.low;
    });
}

void CSettingDlg::customOrderSwitched() { orderEdit_->setEnabled(customOrder_->isChecked()); }

// Arrays come from the working copy and the fields from the edits. maskRegister is passed only
// when the single board's mask read was answered, so the commit otherwise edits the register's
// current content.
setting::HeadCommit CSettingDlg::commitFromControls() const {
    const BoardRecord w = working();
    setting::HeadCommit c;
    c.MASK = w.MASK;
    c.THRESHOLD_HIGH = w.THRESHOLD_HIGH;
    c.THRESHOLD_LOW = w.THRESHOLD_LOW;
    c.REFERENCE = w.REFERENCE;
    if (family_ == DeviceFamily::SingleBoard && loaded_.answered.mask)
        c.maskRegister = loaded_.maskRegister;
    c.fields.viewMax = setting::fieldValue(utf8(viewMax_));
    c.fields.viewMin = setting::fieldValue(utf8(viewMin_));
    // Stored as 1 for percentage and 0 for gaps.
    c.fields.type = percentage_->isChecked() ? 1 : 0;
    c.fields.percentage = setting::fieldValue(utf8(percentEdit_));
    c.fields.allowedThresHigh = setting::fieldValue(utf8(gapHigh_));
    c.fields.allowedThresLow = setting::fieldValue(utf8(gapLow_));
    c.fields.pearsonEnabled = pearsonSwitch_->isChecked();
    // The edit holds a percentage: a leading 85 gives 0.85.
    c.fields.pearsonThres = setting::leadingNumber(utf8(pearson_)) / 100.0;
    c.customOrder = customOrder_->isChecked();
    if (c.customOrder) {
        const setting::ParsedOrder order =
            setting::parseOrderText(orderEdit_->displayText().toStdString());
        c.order = order.entries;
        c.invalidPositions = order.invalidPositions;
    }
    return c;
}

void CSettingDlg::accept() {
    // An unknown family closes the dialog without writing anything.
    if (family_ != DeviceFamily::SingleBoard && family_ != DeviceFamily::MultiBoard) {
        QDialog::accept();
        return;
    }
    const setting::HeadCommit commit = commitFromControls();
    committed_ =
        setting::commitHeadSettings(context_.device, context_.state, family_, row_, col_, commit);
    // One message for each invalid position; in that case the order page was not written.
    for (std::size_t i = 0; i < commit.invalidPositions.size(); ++i) {
        message(fromUtf8(t::kBadOrderEntry), QApplication::applicationName());
    }
    if (!setting::holdsNumber(utf8(pearson_))) {
        // The tester is written already; the dialog stays for a corrected number.
        message(fromUtf8(t::kEnterNumber), QApplication::applicationName());
        return;
    }
    QDialog::accept();
}

// Saves every reading, checked or not, with its check flag; a failure reports the path and the
// error.
void CSettingDlg::save() {
    std::vector<files::RawDataRow> rows;
    for (const setting::Reading& reading : readings_.rows())
        rows.push_back({reading.checked, reading.values});
    const std::filesystem::path file = rawDataFile();
    const files::SaveResult result = files::saveRawData(file, rows);
    if (!result.ok) {
        message(
            textIn(t::kSaveFailed, context_.language)
                .arg(QString::fromStdString(file.string()), QString::fromStdString(result.error)),
            QApplication::applicationName());
    }
}

void CSettingDlg::load() {
    if (context_.prompts.question(this, fromUtf8(t::kReallyReload), QString(),
                                  Prompts::Icon::Question) != Prompts::Answer::Ok) {
        return;
    }
    // The readings are cleared before the file is opened, so a missing file leaves the list empty.
    readings_.clear();
    showReadings();
    const files::LoadResult loaded = files::loadRawData(rawDataFile());
    if (!loaded.opened) {
        message(fromUtf8(t::kNoFile), QString());
        return;
    }
    for (const files::RawDataLine& line : loaded.data.lines) {
        readings_.insertTop({line.label, line.checked, line.values});
    }
    showReadings();
    // Lines the loader skipped are reported once, with their count.
    if (loaded.data.skipped > 0) {
        message(textIn(t::kLinesSkipped, context_.language).arg(loaded.data.skipped),
                QApplication::applicationName());
    }
}

}  // namespace veltra
