// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TurnierplanDialog: the operator enters the session plan ("Turnierplan"): the number of
// rounds, the first round's extra time, the break and its label. An entry that does not read
// is named in the dialog, which stays open, and nothing changes.

#include "settings/SessionPlanSettings.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

class TurnierplanDialog : public QDialog {
    Q_OBJECT
public:
    TurnierplanDialog(const TurnierplanTyp& plan, QWidget* parent);

    QLineEdit* edRunden;
    QLineEdit* edErsteRundeZusatz;
    QLineEdit* edPauseNachRunde;
    QLineEdit* edPauseSek;
    QLineEdit* edPauseText;
    QLabel* lblFehler; // why the entry was refused

    // Takes the plan that was entered; returns the message of an error that keeps the dialog
    // open (the plan could not be stored), or an empty text.
    std::function<QString(const TurnierplanTyp&)> OnAccept;

    void accept() override;
};
