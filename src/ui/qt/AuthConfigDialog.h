// The access account dialog: its controls, bound to the AuthDialogModel that
// decides what it shows and what a save does.
#pragma once

#include <QDialog>

#include "app/model/AuthDialogModel.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tv::ui {

class TAuthConfigDialogForm : public QDialog {
    Q_OBJECT
public:
    TAuthConfigDialogForm(model::AuthDialogModel& model, QWidget* parent = nullptr);

public slots:
    void ConfirmButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowTexts(const model::AuthDialogTexts& texts);

    model::AuthDialogModel& model_;
    QLabel* AccountLabel = nullptr;
    QLineEdit* authAccountInput = nullptr;
    QLabel* PasswordLabel = nullptr;
    QLineEdit* authPasswordInput = nullptr;
    QPushButton* ConfirmButton = nullptr;
    QPushButton* CancelButton = nullptr;  // closes without saving, as Esc does
};

}  // namespace tv::ui
