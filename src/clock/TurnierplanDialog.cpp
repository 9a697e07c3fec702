// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/TurnierplanDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TurnierplanDialog::TurnierplanDialog(const TurnierplanTyp& plan, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(u"Turnierplan"_s);
    auto* form = new QFormLayout;
    auto field = [&](const QString& caption, const QString& text) {
        auto* ed = new QLineEdit(text, this);
        auto* label = new QLabel(caption, this);
        label->setBuddy(ed);
        form->addRow(label, ed);
        return ed;
    };
    edRunden = field(u"&Runden (0 = endlos):"_s, QString::number(plan.Runden));
    edErsteRundeZusatz =
        field(u"&Erste Runde länger um (Sek.):"_s, QString::number(plan.ErsteRundeZusatzSek));
    edPauseNachRunde =
        field(u"&Pause nach Runde (0 = keine):"_s, QString::number(plan.PauseNachRunde));
    edPauseSek = field(u"&Länge der Pause (Sek.):"_s, QString::number(plan.PauseSek));
    edPauseText = field(u"Be&zeichnung der Pause:"_s, plan.PauseText);
    edPauseText->setMaxLength(MaxPauseTextLength);

    lblFehler = new QLabel(this);
    lblFehler->setWordWrap(true);
    QPalette red = lblFehler->palette();
    red.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lblFehler->setPalette(red);
    lblFehler->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u"OK"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Abbrechen"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &TurnierplanDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TurnierplanDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblFehler);
    layout->addWidget(buttons);
    edRunden->setFocus();
    edRunden->selectAll();
}

void TurnierplanDialog::accept() {
    // Runden first: whether the break lies beyond the last round depends on it.
    const QList<std::pair<QString, QLineEdit*>> fields = {
        {u"Runden"_s, edRunden},
        {u"ErsteRundeZusatzSek"_s, edErsteRundeZusatz},
        {u"PauseNachRunde"_s, edPauseNachRunde},
        {u"PauseSek"_s, edPauseSek},
        {u"PauseText"_s, edPauseText},
    };
    const qint32 runden = edRunden->text().trimmed().toInt();
    for (const auto& [key, ed] : fields) {
        const QString text = key == u"PauseText" ? ed->text() : ed->text().trimmed();
        if (const QString problem = turnierplanValueProblem(key, text, runden);
            !problem.isEmpty()) {
            lblFehler->setText(problem + u'.');
            lblFehler->show();
            ed->setFocus();
            ed->selectAll();
            return;
        }
    }
    TurnierplanTyp plan;
    plan.Runden = runden;
    plan.ErsteRundeZusatzSek = edErsteRundeZusatz->text().trimmed().toInt();
    plan.PauseNachRunde = edPauseNachRunde->text().trimmed().toInt();
    plan.PauseSek = edPauseSek->text().trimmed().toInt();
    plan.PauseText = edPauseText->text();
    if (OnAccept) {
        if (const QString problem = OnAccept(plan); !problem.isEmpty()) {
            lblFehler->setText(problem);
            lblFehler->show();
            return;
        }
    }
    QDialog::accept();
}
