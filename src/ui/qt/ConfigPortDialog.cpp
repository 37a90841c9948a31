#include "ui/qt/ConfigPortDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QShowEvent>

#include "ui/qt/Design.h"
#include "ui/qt/UpDown.h"

namespace tv::ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The port fields take what the model's rule takes; other input is refused
// as it is typed or pasted.
class PortFieldValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return model::PortDialogModel::FieldAccepts(input.toStdString()) ? Acceptable : Invalid;
    }
};

}  // namespace

TConfigPortDialog::TConfigPortDialog(model::PortDialogModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("ConfigPortDialog"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const design::PortDialogPlaces& places = design::kPortDialog;
    setFixedSize(design::kPortDialogWidth, design::kPortDialogHeight);

    auto* digits = new PortFieldValidator(this);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Place(Label1, places.Label1);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Place(Edit1, places.Edit1);
    Edit1->setValidator(digits);
    UpDown1 = new UpDown(Edit1, model::kUpDown1.minimum, model::kUpDown1.maximum, model::kUpDown1.position, this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    Place(UpDown1, places.UpDown1);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Place(Label2, places.Label2);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Place(Edit2, places.Edit2);
    Edit2->setValidator(digits);
    UpDown2 = new UpDown(Edit2, model::kUpDown2.minimum, model::kUpDown2.maximum, model::kUpDown2.position, this);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    Place(UpDown2, places.UpDown2);

    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Place(CheckBox1, places.CheckBox1);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Place(Button1, places.Button1);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TConfigPortDialog::Button1Click);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    Place(CancelButton, places.CancelButton);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // As laid out: the fields, the check box under them, then OK and Cancel.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, CheckBox1);
    setTabOrder(CheckBox1, Button1);
    setTabOrder(Button1, CancelButton);
    Show(model::PortDialogModel::DesignState());
}

void TConfigPortDialog::Show(const model::PortDialogState& state) {
    setWindowTitle(Q(state.caption));
    Label1->setText(Q(state.label1));
    Label2->setText(Q(state.label2));
    CheckBox1->setText(Q(state.checkBox1));
    Button1->setText(Q(state.button1));
    CancelButton->setText(Q(state.cancelButton));
    Edit1->setText(Q(state.edit1));
    Edit2->setText(Q(state.edit2));
    CheckBox1->setChecked(state.autoChangePort);
}

void TConfigPortDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show of the window system's own (the program restored from the tray,
    // a desktop switch) is no opening of the dialog: the typed ports stay.
    if (event->spontaneous()) return;
    Show(model_.OnShow());
    // The keyboard in the first field, its text selected: typing replaces it.
    Edit1->setFocus(Qt::OtherFocusReason);
    Edit1->selectAll();
}

void TConfigPortDialog::Button1Click() {
    if (model_.OnConfirm(Edit1->text().toStdString(), Edit2->text().toStdString(), CheckBox1->isChecked())) accept();
}

}  // namespace tv::ui
