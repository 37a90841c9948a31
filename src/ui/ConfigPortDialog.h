// The port settings dialog: the default ports of Apache and MySQL and the
// automatic port change, stored in the user settings on confirmation.
#pragma once

#include <QDialog>

#include "core/Context.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tv::ui {

class UpDown;

class TConfigPortDialog : public QDialog {
    Q_OBJECT
public:
    TConfigPortDialog(Context& ctx, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    UpDown* UpDown1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    UpDown* UpDown2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    Context& ctx_;
};

// The standard decimal conversion of a field (leading zeros allowed); raises
// an error naming the text when it is no 32-bit integer.
int StrToInt(const std::string& text);

}  // namespace tv::ui
