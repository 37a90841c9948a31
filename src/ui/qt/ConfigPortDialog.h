// The port settings dialog: its controls, bound to the PortDialogModel that
// decides what it shows and what a confirmation does.
#pragma once

#include <QDialog>

#include "app/model/PortDialogModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tv::ui {

class UpDown;

class TConfigPortDialog : public QDialog {
    Q_OBJECT
public:
    TConfigPortDialog(model::PortDialogModel& model, QWidget* parent = nullptr);

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Show(const model::PortDialogState& state);

    model::PortDialogModel& model_;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    UpDown* UpDown1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    UpDown* UpDown2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* CancelButton = nullptr;  // closes without saving, as Esc does
};

using model::StrToInt;

}  // namespace tv::ui
