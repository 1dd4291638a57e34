/*
 * Builds the about box in one constructor from the values passed in. A heading row sits on top;
 * the firmware fields and the software version over the release list are on the left, with the
 * distributor logo on the right; OK and Cancel are at the bottom. The helpers in the anonymous
 * namespace make the read-only fields, the filled release table and the program icon. The only
 * state kept afterwards is the logo's bitmap number.
 */
#include "tools/about/user_about_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/dialog_background.h"
#include "tools/about/about_artwork.h"
#include "tools/about/about_texts.h"
#include "tools/about/distributor_logo.h"
#include "tools/about/firmware_text.h"
#include "tools/about/release_history.h"

namespace veltra {

namespace t = about_texts;

namespace {

// Passes the length explicitly, because a string_view need not end in a null. The release table's
// views hold UTF-8 that includes Chinese text.
QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each firmware and version value is shown read-only in a line edit at least 150 pixels wide,
// named by its control id so that findChild can find it.
QLineEdit* field(const char* id, const std::string& text, QWidget* parent) {
    auto* edit = new QLineEdit(QString::fromStdString(text), parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setReadOnly(true);
    edit->setMinimumWidth(150);
    return edit;
}

// Fills an eight-column table from kReleaseColumns and releaseHistory(). Rows are selected whole
// and cannot be edited, the grid and left-aligned headers are shown, and each column gets its
// fixed pixel width.
QTableWidget* releaseList(QWidget* parent) {
    auto* list = new QTableWidget(0, static_cast<int>(about::kReleaseColumns.size()), parent);
    list->setObjectName(QStringLiteral("1043"));
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    // Each row is one line of text plus 6 pixels high; the vertical header still sets this height
    // even while hidden.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QStringList headers;
    for (const about::ReleaseColumn& column : about::kReleaseColumns)
        headers << utf8(column.header);
    list->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < list->columnCount(); ++c) {
        list->setColumnWidth(c, about::kReleaseColumns[static_cast<std::size_t>(c)].width);
    }
    // Each release goes in at the top: the newest shows first.
    for (const about::ReleaseRow& row : about::releaseHistory()) {
        // The history runs oldest first, so after all 35 inserts row 0 holds release 34 and the
        // last row holds release 1.
        list->insertRow(0);
        for (int c = 0; c < list->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(utf8(row[static_cast<std::size_t>(c)]));
            // A description can exceed its 200-pixel column, and the tooltip shows the whole text.
            item->setToolTip(item->text());
            list->setItem(0, c, item);
        }
    }
    return list;
}

QIcon programIcon() {
    const QIcon icon = QApplication::windowIcon();
    // Without an application window icon, the drawn program mark at 64 pixels stands in, and the
    // caller scales it to 48.
    return icon.isNull() ? QIcon(about::programMark(64)) : icon;
}

}  // namespace

CUserAboutDlg::CUserAboutDlg(const FirmwareInfo& firmware, const std::string& distributorCode,
                             Language language, const about::ProgramVersion& version,
                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CUserAboutDlg"));
    setWindowTitle(QString::fromUtf8(t::kAboutTitle));
    applyTiledBackground(*this);

    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(48, 48));
    auto* heading = new QLabel(QString::fromUtf8(t::kHeading), this);
    QFont headingFont = heading->font();
    // The heading is 1.6 times the label's default size, so a 9-point font gives 14.4 points.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.6);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: rgb(21, 62, 122);"));
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addWidget(heading);
    top->addStretch();

    auto* firmwareBox = new QGroupBox(QString::fromUtf8(t::kFirmwareGroup), this);
    auto* firmwareGrid = new QGridLayout(firmwareBox);
    // Logical column col takes grid column col*2 for the label and col*2+1 for the edit, so the
    // two field pairs fill grid columns 0 to 3.
    auto addField = [&](int row, int col, const char* label, QLineEdit* edit) {
        firmwareGrid->addWidget(new QLabel(QString::fromUtf8(label), firmwareBox), row, col * 2);
        firmwareGrid->addWidget(edit, row, col * 2 + 1);
    };
    addField(0, 0, t::kType, field("1034", about::firmwareTypeText(firmware), firmwareBox));
    addField(0, 1, t::kVersion, field("1035", about::firmwareVersionText(firmware), firmwareBox));
    addField(1, 0, t::kMfd,
             field("1036", about::manufacturingDateText(firmware, language), firmwareBox));
    addField(1, 1, t::kBootloader,
             field("1037", about::bootloaderVersionText(firmware), firmwareBox));
    // Only the edit columns, 1 and 3, stretch, so the labels keep their natural width.
    firmwareGrid->setColumnStretch(1, 1);
    firmwareGrid->setColumnStretch(3, 1);
    firmwareGrid->setHorizontalSpacing(10);

    auto* softwareBox = new QGroupBox(QString::fromUtf8(t::kSoftwareGroup), this);
    auto* softwareLayout = new QVBoxLayout(softwareBox);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(QString::fromUtf8(t::kVersion), softwareBox));
    versionRow->addWidget(field(
        "1041",
        about::softwareVersionText(version.major, version.minor, version.patch, version.build),
        softwareBox));
    versionRow->addStretch();
    softwareLayout->addLayout(versionRow);
    softwareLayout->addWidget(releaseList(softwareBox), 1);

    auto* left = new QVBoxLayout;
    left->addWidget(firmwareBox);
    left->addWidget(softwareBox, 1);

    // Stored first so that logoBitmap() reports exactly the number the picture below is drawn
    // from.
    logoBitmap_ = about::logoBitmapFor(distributorCode);
    auto* logoBox = new QGroupBox(QString::fromUtf8(t::kLogoGroup), this);
    auto* logoLayout = new QVBoxLayout(logoBox);
    auto* logo = new QLabel(logoBox);
    logo->setObjectName(QStringLiteral("1042"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(QPixmap::fromImage(about::distributorLogo(logoBitmap_)));
    logo->setFixedSize(about::kLogoWidth, about::kLogoHeight);
    logoLayout->addWidget(logo, 0, Qt::AlignCenter);
    logoLayout->addStretch();

    auto* middle = new QHBoxLayout;
    // The left column takes all spare width, while the logo box keeps its natural width.
    middle->addLayout(left, 1);
    middle->addWidget(logoBox);

    auto* ok = new QPushButton(QString::fromUtf8(t::kOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(t::kCancel), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(1020, 640);
    // Focus starts on OK rather than on the first read-only field.
    ok->setFocus();
}

}  // namespace veltra
