/*
 * Shows the main window and tray icon as a view of MainWindowModel. User actions reach the model
 * through Click and the event overrides; the model answers through Refresh, AppendLog and the
 * other view methods. controls_ joins the two sides: it is indexed by Control and holds widgets
 * and menu actions alike, so Apply can set either kind from a ControlState. Controls and menu must
 * exist before the constructor calls Bind, since Refresh writes to them, and the destructor
 * unbinds before anything is torn down.
 */
#include "ui/qt/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/qt/AuthConfigDialog.h"
#include "ui/qt/ClickableLabel.h"
#include "ui/qt/ConfigPortDialog.h"
#include "ui/qt/Design.h"
#include "ui/qt/RowLayout.h"
#include "ui/qt/ProgramIcon.h"

namespace tv::ui {
namespace {

using model::Control;
using C = model::Control;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Changes the active and inactive groups only, so a disabled widget keeps its disabled text
// colour.
void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    widget->setPalette(palette);
}

QPushButton* MakeButton(QWidget* parent, Control control) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(model::ControlName(control)));
    Place(button, design::StackButton(control));
    return button;
}

}  // namespace

TMainForm::TMainForm(model::MainWindowModel& model, model::PortDialogModel& portModel,
                     model::AuthDialogModel& authModel, ErrorBox& errorBox, Options options)
    : model_(model), errorBox_(errorBox), options_(std::move(options)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowIcon(ProgramIcon());
    CreateControls();
    CreateMenu();
    // Must come after CreateControls, which leaves TrayIcon1 null when there is no tray, and
    // before Bind, so the model knows the answer before it sends its first state.
    model_.SetTrayAvailable(TrayIcon1 != nullptr);
    // The state, the log's backlog, then every change.
    model_.Bind(this);
    setMinimumSize(design::kMinWidth, design::kMinHeight);
    // The design height covers the client area only. A QMainWindow holds its menu bar inside its
    // own height, so that height is added.
    resize(design::kClientWidth, design::kClientHeight + menuBar()->sizeHint().height());
    // Subtracting the window's own centre turns the screen's centre into a top-left corner. For a
    // 400 x 300 window on a 1920 x 1080 area at the origin, (959, 539) minus (199, 149) gives
    // (760, 390).
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

    // The dialogs are made after the main window, as the program has always done.
    portDialog_ = new TConfigPortDialog(portModel, this);
    authDialog_ = new TAuthConfigDialogForm(authModel, this);
}

TMainForm::~TMainForm() {
    // Unbinding comes first, so the model does not call into a half-destroyed window.
    model_.Bind(nullptr);
    // The override cursor belongs to the application and would outlive this window if it were not
    // taken back here.
    if (busyShown_) QApplication::restoreOverrideCursor();
}

void TMainForm::CreateControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client_);
    // client_ has no layout of its own; through this filter its children are placed again whenever
    // it is resized.
    client_->installEventFilter(this);

    ButtonRun = MakeButton(client_, C::ButtonRun);
    ButtonVisit = MakeButton(client_, C::ButtonVisit);
    ButtonStop = MakeButton(client_, C::ButtonStop);
    ButtonTvOffical = MakeButton(client_, C::ButtonTvOffical);
    for (auto [button, control] : {std::pair{ButtonRun, C::ButtonRun}, std::pair{ButtonVisit, C::ButtonVisit},
                                   std::pair{ButtonStop, C::ButtonStop}, std::pair{ButtonTvOffical, C::ButtonTvOffical}}) {
        controls_[static_cast<std::size_t>(control)] = button;
        // control is captured by value, so each button reports its own identifier after the loop
        // variable is gone.
        connect(button, &QPushButton::clicked, this, [this, control] { Click(control); });
    }

    MemoMessager = new QPlainTextEdit(client_);
    MemoMessager->setObjectName(QStringLiteral("MemoMessager"));
    MemoMessager->setReadOnly(true);
    MemoMessager->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoMessager->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log only grows: no undo history to keep for it.
    MemoMessager->document()->setUndoRedoEnabled(false);
    QFont memoFont = MemoMessager->font();
    memoFont.setPixelSize(design::kMemoFontPixels);
    MemoMessager->setFont(memoFont);

    FlowPanel1 = new QWidget(client_);
    FlowPanel1->setObjectName(QStringLiteral("FlowPanel1"));
    FlowPanel1->installEventFilter(this);
    auto* flow = new RowLayout(FlowPanel1);

    apacheAuthToggle = new QCheckBox(FlowPanel1);
    apacheAuthToggle->setObjectName(QStringLiteral("apacheAuthToggle"));
    controls_[static_cast<std::size_t>(C::apacheAuthToggle)] = apacheAuthToggle;
    // toggled also fires on changes made in code, which is why Apply blocks the signals while it
    // sets the check mark; otherwise the model's own update would come back as a user's choice.
    connect(apacheAuthToggle, &QCheckBox::toggled, this, [this](bool checked) { model_.OnAuthToggle(checked); });

    apacheAuthLabel = new ClickableLabel(QString(), FlowPanel1);
    apacheAuthLabel->setObjectName(QStringLiteral("apacheAuthLabel"));
    QFont bold = apacheAuthLabel->font();
    bold.setBold(true);
    apacheAuthLabel->setFont(bold);
    // The row stays one line: the label gives way, shortened with an
    // ellipsis, its whole text in its tooltip.
    apacheAuthLabel->SetShortened(design::kAuthLabelMinWidth);
    flow->SetElastic(apacheAuthLabel);

    apacheAuthChangeBtn = new ClickableLabel(QString(), FlowPanel1);
    apacheAuthChangeBtn->setObjectName(QStringLiteral("apacheAuthChangeBtn"));
    apacheAuthChangeBtn->SetLinkStyle();

    copyAuthPassword = new ClickableLabel(QString(), FlowPanel1);
    copyAuthPassword->setObjectName(QStringLiteral("copyAuthPassword"));
    copyAuthPassword->SetLinkStyle();
    connect(copyAuthPassword, &ClickableLabel::mouseLeft, this, [this] { model_.OnCopyPasswordMouseLeave(); });

    flow->addWidget(apacheAuthToggle);
    for (auto [label, control] : {std::pair{apacheAuthLabel, C::apacheAuthLabel},
                                  std::pair{apacheAuthChangeBtn, C::apacheAuthChangeBtn},
                                  std::pair{copyAuthPassword, C::copyAuthPassword}}) {
        label->setContentsMargins(design::kLabelLeft, design::kLabelTop, design::kLabelRight, design::kLabelBottom);
        flow->addWidget(label);
        controls_[static_cast<std::size_t>(control)] = label;
        connect(label, &ClickableLabel::clicked, this, [this, control] { Click(control); });
    }

    setTabOrder(ButtonRun, ButtonVisit);
    setTabOrder(ButtonVisit, ButtonStop);
    setTabOrder(ButtonStop, ButtonTvOffical);
    setTabOrder(ButtonTvOffical, MemoMessager);
    setTabOrder(MemoMessager, apacheAuthToggle);
    // apacheAuthLabel is left out of the chain: without SetLinkStyle it takes no keyboard focus.
    setTabOrder(apacheAuthToggle, apacheAuthChangeBtn);
    setTabOrder(apacheAuthChangeBtn, copyAuthPassword);

    const bool trayAvailable =
        options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    // Without a tray the icon, its menu and its actions are not created, and Refresh skips them by
    // testing TrayIcon1.
    if (trayAvailable) {
        TrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
        TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
        connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Trigger is the plain click. Other reasons are ignored; the context menu opens by
            // itself through setContextMenu.
            if (reason == QSystemTrayIcon::Trigger) TrayIcon1Click();
        });
        trayMenu_ = new QMenu(this);
        trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
        // Position i joins three lists: the command from TrayRules, the action here and the entry
        // of state.trayMenu that Refresh applies. Their orders must agree, or a caption would run
        // another entry's command.
        for (std::size_t i = 0; i < model::kTrayEntryCount; ++i) {
            const model::TrayCommand command = model::TrayRules()[i].command;
            trayActions_[i] = trayMenu_->addAction(QString());
            connect(trayActions_[i], &QAction::triggered, this, [this, command] {
                model_.OnTrayCommand(command, windowState() & Qt::WindowMinimized);
            });
        }
        TrayIcon1->setContextMenu(trayMenu_);
    }
    // The first placement, made once the memo and the bottom row exist, as LayoutClient uses both.
    LayoutClient();
}

void TMainForm::CreateMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    const auto& tree = model::MenuTree();
    std::array<QMenu*, model::kControlCount> menus{};
    // A parent must stand before its children in the tree, because a child looks up its parent's
    // menu in menus, which fills as the loop runs. Only top-level entries with children get a
    // menu, so nesting is one level deep; a top-level entry without children becomes a plain
    // action on the bar.
    for (const model::MenuEntry& entry : tree) {
        const QString name = QLatin1String(model::ControlName(entry.id));
        const auto index = static_cast<std::size_t>(entry.id);
        QAction* action = nullptr;
        if (!entry.parent) {
            const bool hasEntries =
                std::any_of(tree.begin(), tree.end(), [&](const model::MenuEntry& e) { return e.parent == entry.id; });
            if (hasEntries) {
                QMenu* menu = bar->addMenu(QString());
                menu->setObjectName(name);
                menus[index] = menu;
                // The action that stands for the menu in the bar, so Apply can caption and disable
                // a menu like any other entry.
                action = menu->menuAction();
            } else {
                action = bar->addAction(QString());
            }
        } else {
            QMenu* menu = menus[static_cast<std::size_t>(*entry.parent)];
            action = entry.separator ? menu->addSeparator() : menu->addAction(QString());
        }
        action->setObjectName(name);
        controls_[index] = action;
        // Separators and entries that open a menu are no commands, so they get no shortcut and no
        // click handler. They are already in controls_, so Apply still reaches them.
        if (entry.separator || menus[index]) continue;
        // Qt's codes for letter keys equal the upper-case ASCII letters, so a shortcut of 'C'
        // gives Ctrl+C.
        if (entry.shortcut) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(entry.shortcut)));
        if (entry.checkable) action->setCheckable(true);
        // The language code is the entry's hint.
        if (entry.languageCode) action->setToolTip(QLatin1String(entry.languageCode));
        const Control control = entry.id;
        connect(action, &QAction::triggered, this, [this, control] { Click(control); });
    }
}

// Anchors: the buttons stay; the memo grows both ways; the bottom row stays
// at the bottom on one line and stretches in width (in a narrow window the
// access label gives way, see RowLayout).
void TMainForm::LayoutClient() {
    using namespace design;
    const int width = client_->width();
    const int height = client_->height();
    const int flowWidth = qMax(0, width - kFlowLeft - kFlowRightGap);
    // The bottom row is measured first and the memo gets what remains above it. With a client
    // height of 400, a bottom gap of 10 and a row height of 30, flowTop is 360. The qMax calls
    // keep sizes from going negative in a very small window.
    const int flowHeight = qMax(kFlowHeight, FlowPanel1->layout()->heightForWidth(flowWidth));
    const int flowTop = height - kFlowBottomGap - flowHeight;
    FlowPanel1->setGeometry(kFlowLeft, flowTop, flowWidth, flowHeight);
    MemoMessager->setGeometry(kMemoLeft, kMemoTop, qMax(0, width - kMemoLeft - kMemoRightGap),
                              qMax(0, flowTop - kMemoToFlowGap - kMemoTop));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // LayoutRequest reaches the row when a child's size hint changes, for instance after a new
    // caption, and its height may then differ.
    if ((watched == client_ && event->type() == QEvent::Resize) ||
        (watched == FlowPanel1 && event->type() == QEvent::LayoutRequest))
        LayoutClient();
    // The event is only observed here; the base class's answer lets it go on to the widget.
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::Click(Control control) { model_.OnClick(control); }

// ---------------------------------------------------------------- the model's state

void TMainForm::Apply(Control control, const model::ControlState& state) {
    // A null entry fails both casts below, so a Control without an object is passed over.
    QObject* object = controls_[static_cast<std::size_t>(control)];
    if (auto* action = qobject_cast<QAction*>(object)) {
        if (!action->isSeparator()) action->setText(Q(state.caption));
        action->setEnabled(state.enabled);
        action->setVisible(state.visible);
        // No signal blocker is needed: setChecked on an action does not emit triggered, the signal
        // that Click is connected to.
        if (action->isCheckable()) action->setChecked(state.checked);
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(Q(state.caption));
            if (button->isCheckable()) {
                // A change made by the program is no click of the user.
                QSignalBlocker blocker(button);
                button->setChecked(state.checked);
            }
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(Q(state.caption));
            if (control == Control::apacheAuthLabel) label->setToolTip(Q(state.caption));
        }
        widget->setEnabled(state.enabled);
        // isHidden reports the widget's own flag, while isVisible would be false for every child
        // as long as the window is hidden. Equal values here mean a mismatch: hidden but wanted,
        // or shown but not wanted.
        if (widget->isHidden() == state.visible) widget->setVisible(state.visible);
    }
}

void TMainForm::Refresh(const model::MainWindowState& state) {
    setWindowTitle(Q(state.caption));
    for (std::size_t i = 0; i < model::kControlCount; ++i) Apply(static_cast<Control>(i), state.controls[i]);
    SetTextColor(apacheAuthLabel, Colour(state.authLabelMaroon ? design::kAuthOn : design::kAuthOff));
    // Counts bytes at the end of the caption that Apply has just set, so it follows the loop.
    apacheAuthLabel->SetKeptEnd(state.authLabelKeep);

    // The hourglass over the whole application, the log and the links included.
    if (state.busy != busyShown_) {
        // Qt stacks override cursors, so each set needs exactly one restore. Remembering the shown
        // state keeps repeated refreshes from stacking a second one.
        busyShown_ = state.busy;
        if (busyShown_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    if (TrayIcon1) {
        TrayIcon1->setToolTip(Q(state.trayHint));
        for (std::size_t i = 0; i < model::kTrayEntryCount; ++i) {
            const model::TrayEntry& entry = state.trayMenu[i];
            trayActions_[i]->setText(Q(model::WithAccessKey(entry.caption, entry.accessKey, state.accessKeys)));
            trayActions_[i]->setEnabled(entry.enabled);
        }
        TrayIcon1->setVisible(state.trayIconVisible);
    }
    // True only on the change to Never, so later refreshes in the same state do not hide the
    // window again. The comparison has to come before the next line overwrites the old value.
    const bool toTray = state.taskBar == model::TaskBarPresence::Never && taskBarPresence_ != state.taskBar;
    taskBarPresence_ = state.taskBar;
    // Without a taskbar button the window lives in the tray: hidden, after the
    // state change has been handled.
    if (toTray)
        QMetaObject::invokeMethod(this, [this] {
            // Checked again because another refresh may have brought the taskbar button back
            // before this queued call runs.
            if (taskBarPresence_ == model::TaskBarPresence::Never) hide();
        }, Qt::QueuedConnection);
}

void TMainForm::AppendLog(const std::string& text) {
    // Insert at the end only: the cost does not grow with the log's length.
    QTextCursor cursor(MemoMessager->document());
    // A new cursor on a document starts at its beginning, so it must be moved first.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(Q(text));
    // The inserting cursor is separate from the memo's own. Handing it over puts the memo's cursor
    // at the end, so the next call scrolls to the new text.
    MemoMessager->setTextCursor(cursor);
    MemoMessager->ensureCursorVisible();
}

// ---------------------------------------------------------------- what only the toolkit does

void TMainForm::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(Q(text)); }

// exec blocks in a nested event loop until the dialog closes. Its result is not needed, since the
// dialog passes the input to its own model.
void TMainForm::ShowPortDialog() { portDialog_->exec(); }

void TMainForm::ShowAuthDialog() { authDialog_->exec(); }

void TMainForm::ShowError(const std::string& text) { errorBox_.Show(text); }

void TMainForm::RestoreFromTray() {
    show();
    raise();
    activateWindow();
    // Clearing both flags brings the window back at its normal size, even if it was maximised
    // before.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void TMainForm::CloseWindow() { close(); }

void TMainForm::PostToUiThread(std::function<void()> task) {
    // Queued even when called on the UI thread, so the task runs from the event loop and not
    // inside the caller. Tasks still waiting when the window is destroyed are dropped with it.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

// ---------------------------------------------------------------- window events

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs on every show, including a return from the tray, not just the first.
    model_.OnShow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The model decides whether closing goes ahead. CloseWindow passes through here too, because
    // close() sends this event.
    if (model_.OnCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Other changes, such as fonts or activation, arrive here as well and are not passed to the
    // model. By now windowState() holds the new state.
    if (event->type() == QEvent::WindowStateChange) model_.OnWindowStateChange(windowState() & Qt::WindowMinimized);
}

void TMainForm::TrayIcon1Click() { model_.OnTrayClick(windowState() & Qt::WindowMinimized); }

void TMainForm::BringToFront() {
    // Minimised (and perhaps hidden into the tray): restored as the tray's click does.
    if (windowState() & Qt::WindowMinimized) {
        TrayIcon1Click();
        return;
    }
    // The state flags are left alone, so a maximised window stays maximised, unlike in
    // RestoreFromTray.
    show();
    raise();
    activateWindow();
}

}  // namespace tv::ui
