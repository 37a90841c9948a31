/*
 * Edits the two default ports and the automatic port change. Each show reloads the fields from the
 * user settings; the button converts both texts with StrToInt, copies the numbers into the
 * settings and into the live Apache and MySQL records, and saves. The steps run inside Guarded, so
 * an error is shown and the dialog stays open.
 */
#include "ui/ConfigPortDialog.h"

#include <charconv>
#include <stdexcept>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/Settings.h"
#include "stack/Language.h"
#include "ui/ErrorBox.h"
#include "ui/UpDown.h"

namespace tv::ui {

// The whole text must be one number: "0080" gives 80, while "80x" stops before the end and is
// refused, as are an empty text and a value beyond the int range such as 99999999999.
int StrToInt(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;  // the sign that the conversion accepts besides '-'
    // from_chars skips no blanks and takes no '+', which is why the sign is stepped over first.
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last)
        throw std::invalid_argument("\"" + text + "\" is an invalid integer");
    return value;
}

TConfigPortDialog::TConfigPortDialog(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("ConfigPortDialog"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("配置默认端口"));
    setFixedSize(241, 254);

    // One validator serves both fields and belongs to the dialog. Its pattern also matches an
    // empty text, so an emptied field gets as far as StrToInt, which refuses it.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);

    Label1 = new QLabel(QStringLiteral("apache默认端口"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 16, 176, 24);
    Edit1 = new QLineEdit(QStringLiteral("80"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(24, 40, 176, 32);
    Edit1->setValidator(digits);
    // The Apache arrows reach every TCP port; the MySQL ones stop at 9999.
    UpDown1 = new UpDown(Edit1, 0, 65535, 80, this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setGeometry(200, 40, 17, 32);

    Label2 = new QLabel(QStringLiteral("mysql默认端口"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 80, 174, 24);
    Edit2 = new QLineEdit(QStringLiteral("3306"), this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(24, 104, 174, 32);
    Edit2->setValidator(digits);
    UpDown2 = new UpDown(Edit2, 1, 9999, 3306, this);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    UpDown2->setGeometry(198, 104, 17, 32);

    CheckBox1 = new QCheckBox(QStringLiteral("自动更改端口号"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(24, 152, 194, 28);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(23, 192, 192, 41);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TConfigPortDialog::Button1Click);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, CheckBox1);
}

void TConfigPortDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Reading the settings again at each show drops whatever was typed before a cancelled close. The
// numbers are set before the translation, so a failure there cannot leave old ones.
void TConfigPortDialog::FormShow() {
    const UserConfigurationRecord& user = ctx_.UserConfiguration;
    Edit1->setText(QString::number(user.ApachePort));
    Edit2->setText(QString::number(user.MysqlPort));
    CheckBox1->setChecked(user.AutoChangePort);
    Guarded([this] {
        setWindowTitle(QString::fromStdString(Translate(ctx_, "menu/configPort", "配置端口")));
        const QString port = QString::fromStdString(Translate(ctx_, "ui/port", "端口"));
        Label1->setText(QStringLiteral("apache ") + port);
        Label2->setText(QStringLiteral("mysql ") + port);
        Button1->setText(QString::fromStdString(Translate(ctx_, "ui/confirm", "确定")));
        CheckBox1->setText(QString::fromStdString(Translate(ctx_, "ui/autoChangePort", "自动更改端口号")));
    });
}

void TConfigPortDialog::Button1Click() {
    // Nothing inside returns early, so true means that conversion, storing and saving all went
    // through.
    const bool saved = Guarded([this] {
        // Both fields are converted before anything is stored, so a field that
        // is no number leaves every setting as it was.
        const int apachePort = StrToInt(Edit1->text().toStdString());
        const int mysqlPort = StrToInt(Edit2->text().toStdString());
        UserConfigurationRecord& user = ctx_.UserConfiguration;
        user.ApachePort = apachePort;
        user.MysqlPort = mysqlPort;
        // The live records change too, because code such as VisitAddress takes the port from
        // ApacheConfig and not from the user settings.
        ctx_.MysqlConfig.Port = mysqlPort;
        ctx_.ApacheConfig.Port = user.ApachePort;
        user.AutoChangePort = CheckBox1->isChecked();
        SaveConfig(ctx_, false);
    });
    if (saved) accept();
}

}  // namespace tv::ui
