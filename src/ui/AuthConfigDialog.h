// The access account dialog: account and password of the web access
// authentication, saved and applied at once.
#pragma once

#include <QDialog>

#include "core/Context.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tv::ui {

class TAuthConfigDialogForm : public QDialog {
    Q_OBJECT
public:
    TAuthConfigDialogForm(Context& ctx, QWidget* parent = nullptr);

    QLabel* AccountLabel = nullptr;
    QLineEdit* authAccountInput = nullptr;
    QLabel* PasswordLabel = nullptr;
    QLineEdit* authPasswordInput = nullptr;
    QPushButton* ConfirmButton = nullptr;

public slots:
    void ConfirmButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    Context& ctx_;
};

}  // namespace tv::ui
