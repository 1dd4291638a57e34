/*
 * Shows the delay counter setting in a dialog: a check box switches the counter and a line edit
 * holds the count, editable only while the box is checked. OK parses the count, writes the setting
 * to the tester and closes only when that write was answered; otherwise it warns and stays open,
 * so the user can try again or cancel.
 */
#include "dialogs/delay_counter_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/commands/command_context.h"
#include "app/commands/language_text.h"
#include "app/prompts.h"
#include "dialogs/expand_texts.h"

namespace veltra {

namespace t = expand_texts;

CDelayCounterDlg::CDelayCounterDlg(CommandContext& context, const delay_counter::Setting& setting,
                                   QWidget* parent)
    : QDialog(parent), context_(context), stored_(setting) {
    setObjectName(QStringLiteral("CDelayCounterDlg"));
    setWindowTitle(QString::fromUtf8(t::kDelayTitle));
    switch_ = new QCheckBox(QString::fromUtf8(t::kDelaySwitch), this);
    switch_->setObjectName(QStringLiteral("1060"));
    count_ = new QLineEdit(this);
    count_->setObjectName(QStringLiteral("1044"));
    auto* ok = new QPushButton(QString::fromUtf8(t::kDelayOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(t::kDelayCancel), this);
    cancel->setObjectName(QStringLiteral("2"));

    auto* top = new QHBoxLayout;
    top->addWidget(switch_);
    top->addWidget(count_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    count_->setText(QString::number(setting.count));
    switch_->setChecked(setting.on);
    // The count field follows the switch from the start, and the toggled connection below keeps it
    // that way afterwards.
    count_->setEnabled(setting.on);
    connect(switch_, &QCheckBox::toggled, count_, &QLineEdit::setEnabled);
    connect(ok, &QPushButton::clicked, this, &CDelayCounterDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CDelayCounterDlg::reject);
}

void CDelayCounterDlg::accept() {
    const delay_counter::Setting setting{
        switch_->isChecked(), delay_counter::countFromText(count_->text().toStdString())};
    // False means the read went unanswered and nothing was written, so stored_ keeps the previous
    // setting and the dialog stays open.
    if (!delay_counter::Write(context_.device, setting)) {
        context_.prompts.message(this, textIn(t::kNoAnswer, context_.language),
                                 QApplication::applicationName(), Prompts::Icon::Warning);
        return;
    }
    stored_ = setting;
    // Shows the count as it was written: typed text "300" turns into 44, the lowest 8 bits that
    // the tester received.
    count_->setText(QString::number(setting.count));
    QDialog::accept();
}

}  // namespace veltra
