// The windows' controls for the tests, found by their object names (the
// names the window model gives them), so tests see the windows as a user's
// tools would and need no access to their members.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtGlobal>

#include "ui/qt/ClickableLabel.h"
#include "ui/qt/UpDown.h"

namespace tv::test {

// The named child of a window; fails the test when it is missing.
template <typename T>
T* Find(const QObject& window, const char* name) {
    // findChild searches the whole tree below the window, so a control nested in a panel is found
    // too. Both the name and the type must match: a control with the right name but another class
    // gives null here, just like a missing one.
    T* child = window.findChild<T*>(QLatin1String(name));
    // qFatal ends the whole test program, not just the running test, so the tests after it do not
    // run. In return a caller never gets a null pointer and the structs below need no checks of
    // their own.
    if (!child) qFatal("no control named %s", name);
    return child;
}

// Looks up all controls once, in the constructor, and keeps plain pointers to them. The form owns
// the controls, so this object must not be used after the form is gone, and a control created
// later under the same name is not picked up.
struct MainControls {
    // A new control needs two entries, a field and its line in this list: a field left out of the
    // list would hold an indeterminate pointer instead of failing in Find.
    explicit MainControls(const QObject& form)
        : ButtonRun(Find<QPushButton>(form, "ButtonRun")),
          ButtonVisit(Find<QPushButton>(form, "ButtonVisit")),
          ButtonStop(Find<QPushButton>(form, "ButtonStop")),
          ButtonTvOffical(Find<QPushButton>(form, "ButtonTvOffical")),
          MemoMessager(Find<QPlainTextEdit>(form, "MemoMessager")),
          FlowPanel1(Find<QWidget>(form, "FlowPanel1")),
          apacheAuthToggle(Find<QCheckBox>(form, "apacheAuthToggle")),
          apacheAuthLabel(Find<ui::ClickableLabel>(form, "apacheAuthLabel")),
          apacheAuthChangeBtn(Find<ui::ClickableLabel>(form, "apacheAuthChangeBtn")),
          copyAuthPassword(Find<ui::ClickableLabel>(form, "copyAuthPassword")),
          MenuItemRunCommands(Find<QAction>(form, "MenuItemRunCommands")),
          MenuItemService(Find<QMenu>(form, "MenuItemService")),
          MenuItem2(Find<QAction>(form, "MenuItem2")),
          MenuItem1(Find<QAction>(form, "MenuItem1")),
          MenuItemViewService(Find<QAction>(form, "MenuItemViewService")),
          MenuItemUninstallService(Find<QAction>(form, "MenuItemUninstallService")),
          MenuItemPassword(Find<QMenu>(form, "MenuItemPassword")),
          MenuItemChangeAuthAccount(Find<QAction>(form, "MenuItemChangeAuthAccount")),
          MenuItemConfirmMysqlPassword(Find<QAction>(form, "MenuItemConfirmMysqlPassword")),
          MenuItemLog(Find<QMenu>(form, "MenuItemLog")),
          MenuItemProductLog(Find<QAction>(form, "MenuItemProductLog")),
          MenuItemProductProLog(Find<QAction>(form, "MenuItemProductProLog")),
          MenuItemApacheLog(Find<QAction>(form, "MenuItemApacheLog")),
          MenuItemMysqlLog(Find<QAction>(form, "MenuItemMysqlLog")),
          MenuItemPhpLog(Find<QAction>(form, "MenuItemPhpLog")),
          MenuItemTool(Find<QMenu>(form, "MenuItemTool")),
          MenuItemInitBat(Find<QAction>(form, "MenuItemInitBat")),
          MenuItemDatabase(Find<QAction>(form, "MenuItemDatabase")),
          MenuItemBackup(Find<QAction>(form, "MenuItemBackup")),
          MenuItemLang(Find<QMenu>(form, "MenuItemLang")),
          MenuItemZhcn(Find<QAction>(form, "MenuItemZhcn")),
          MenuItemZhtw(Find<QAction>(form, "MenuItemZhtw")),
          MenuItemEn(Find<QAction>(form, "MenuItemEn")),
          MenuItemHelp(Find<QMenu>(form, "MenuItemHelp")),
          MenuItemOfficialSite(Find<QAction>(form, "MenuItemOfficialSite")),
          MenuItemOfficialHelp(Find<QAction>(form, "MenuItemOfficialHelp")),
          MenuItemXampp(Find<QAction>(form, "MenuItemXampp")),
          MenuItem16(Find<QAction>(form, "MenuItem16")),
          MenuItemFlowChart(Find<QAction>(form, "MenuItemFlowChart")),
          MenuItemFaq(Find<QAction>(form, "MenuItemFaq")),
          MenuItemForum(Find<QAction>(form, "MenuItemForum")),
          MenuItemExit(Find<QAction>(form, "MenuItemExit")) {}

    QPushButton* ButtonRun;
    QPushButton* ButtonVisit;
    QPushButton* ButtonStop;
    QPushButton* ButtonTvOffical;
    QPlainTextEdit* MemoMessager;
    // Looked up as plain QWidget, so a panel of whatever widget class matches and only the name is
    // checked.
    QWidget* FlowPanel1;
    QCheckBox* apacheAuthToggle;
    ui::ClickableLabel* apacheAuthLabel;
    ui::ClickableLabel* apacheAuthChangeBtn;
    ui::ClickableLabel* copyAuthPassword;
    // An action is no widget, but it is a QObject, so findChild reaches it as long as its chain of
    // parents leads up to the form.
    QAction* MenuItemRunCommands;
    // The submenus are looked up as QMenu: the object name has to be on the menu itself, not on
    // the action that opens it.
    QMenu* MenuItemService;
    QAction* MenuItem2;
    QAction* MenuItem1;
    QAction* MenuItemViewService;
    QAction* MenuItemUninstallService;
    QMenu* MenuItemPassword;
    QAction* MenuItemChangeAuthAccount;
    QAction* MenuItemConfirmMysqlPassword;
    QMenu* MenuItemLog;
    QAction* MenuItemProductLog;
    QAction* MenuItemProductProLog;
    QAction* MenuItemApacheLog;
    QAction* MenuItemMysqlLog;
    QAction* MenuItemPhpLog;
    QMenu* MenuItemTool;
    QAction* MenuItemInitBat;
    QAction* MenuItemDatabase;
    QAction* MenuItemBackup;
    QMenu* MenuItemLang;
    QAction* MenuItemZhcn;
    QAction* MenuItemZhtw;
    QAction* MenuItemEn;
    QMenu* MenuItemHelp;
    QAction* MenuItemOfficialSite;
    QAction* MenuItemOfficialHelp;
    QAction* MenuItemXampp;
    QAction* MenuItem16;
    QAction* MenuItemFlowChart;
    QAction* MenuItemFaq;
    QAction* MenuItemForum;
    QAction* MenuItemExit;
};

// The numbers pair the controls: Label1, Edit1 and UpDown1 belong to the Apache port, Label2,
// Edit2 and UpDown2 to the MySQL port. As with the main window, the dialog owns the controls and
// must outlive this object.
struct PortControls {
    explicit PortControls(const QObject& dialog)
        : Label1(Find<QLabel>(dialog, "Label1")),
          Edit1(Find<QLineEdit>(dialog, "Edit1")),
          UpDown1(Find<ui::UpDown>(dialog, "UpDown1")),
          Label2(Find<QLabel>(dialog, "Label2")),
          Edit2(Find<QLineEdit>(dialog, "Edit2")),
          UpDown2(Find<ui::UpDown>(dialog, "UpDown2")),
          CheckBox1(Find<QCheckBox>(dialog, "CheckBox1")),
          Button1(Find<QPushButton>(dialog, "Button1")),
          CancelButton(Find<QPushButton>(dialog, "CancelButton")) {}
    QLabel* Label1;
    QLineEdit* Edit1;
    // Steps the number in Edit1; tests click its two halves through UpButton() and DownButton().
    ui::UpDown* UpDown1;
    QLabel* Label2;
    QLineEdit* Edit2;
    ui::UpDown* UpDown2;
    // The option to change the port automatically, stored as AutoChangePort.
    QCheckBox* CheckBox1;
    // The confirming button, labelled OK in English; it has no telling name of its own.
    QPushButton* Button1;
    QPushButton* CancelButton;
};

// The name CancelButton occurs in the port dialog as well. That is no conflict, since the search
// starts at the dialog passed in and a name needs to be unique only within one window.
struct AuthControls {
    explicit AuthControls(const QObject& dialog)
        : AccountLabel(Find<QLabel>(dialog, "AccountLabel")),
          authAccountInput(Find<QLineEdit>(dialog, "authAccountInput")),
          PasswordLabel(Find<QLabel>(dialog, "PasswordLabel")),
          authPasswordInput(Find<QLineEdit>(dialog, "authPasswordInput")),
          ConfirmButton(Find<QPushButton>(dialog, "ConfirmButton")),
          CancelButton(Find<QPushButton>(dialog, "CancelButton")) {}
    QLabel* AccountLabel;
    // The dialog fills this field and the password field when it is constructed, so tests can read
    // them before the first show.
    QLineEdit* authAccountInput;
    QLabel* PasswordLabel;
    QLineEdit* authPasswordInput;
    QPushButton* ConfirmButton;
    QPushButton* CancelButton;
};

}  // namespace tv::test
