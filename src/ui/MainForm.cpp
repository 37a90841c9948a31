/*
 * Builds the main window and connects it to the core flows. The constructor creates controls and
 * menu, attaches the window to the log and the context, and may then run the startup sequence; the
 * first show applies the language. Clicks go through Handle, which shows errors and the wait
 * cursor, while the flows report back through ApplyStackButtons, ApplyAuthRow, SetBusy and
 * OnAppend. Log text is collected and written to the memo by a queued call. Closing runs the
 * shutdown once, and minimizing moves the window to the tray where there is one.
 */
#include "ui/MainForm.h"

#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTextDocument>

#include "app/Settings.h"
#include "app/StackFlow.h"
#include "core/Format.h"
#include "database/Backup.h"
#include "database/MySqlPassword.h"
#include "serverconfig/Auth.h"
#include "services/ServiceControl.h"
#include "stack/Language.h"
#include "tools/MenuCommands.h"
#include "tools/Scripts.h"
#include "ui/AuthConfigDialog.h"
#include "ui/ClickableLabel.h"
#include "ui/ConfigPortDialog.h"
#include "ui/ErrorBox.h"
#include "ui/FlowLayout.h"
#include "ui/ProgramIcon.h"

namespace tv::ui {
namespace {

// Design values of the client area (pixels).
constexpr int kClientWidth = 551;
// Height without the menu bar, which the constructor adds. At this size the bottom row starts at
// 365 - 3 - 32 = 330 and the memo is 330 - 8 - 64 = 258 high.
constexpr int kClientHeight = 365;
constexpr int kMemoLeft = 8, kMemoTop = 64, kMemoRightGap = 12, kMemoToFlowGap = 8;
constexpr int kFlowLeft = 8, kFlowRightGap = 14, kFlowBottomGap = 3, kFlowHeight = 32;

const QColor kMaroon(128, 0, 0);
const QColor kGrey(128, 128, 128);

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Sets the active and inactive groups only, so a disabled widget keeps the greyed look of its
// style.
void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The callers step by 136 pixels, 112 for the button and 24 for the gap: 15, 151, 287, 423. The
// last one ends at 535, inside the 551 of the client area.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 11, 112, 40);
    return button;
}

}  // namespace

TMainForm::TMainForm(Context& ctx) : TMainForm(ctx, Options{}) {}

// The order matters: the memo must exist before the log's text goes into it, and both controls and
// menu must exist before FormCreate switches them.
TMainForm::TMainForm(Context& ctx, Options options) : ctx_(ctx), options_(std::move(options)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("塔沃集成运行环境"));
    setWindowIcon(ProgramIcon());
    CreateControls();
    CreateMenu();
    setMinimumSize(550, 130);
    // The size of a main window includes its menu bar, so the bar's height is added to keep the
    // client area at its design height.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

    // The memo shows the backlog, then every later append.
    OnAppend(ctx_.log.Text());
    // Attached after the backlog is taken over, so older text stands first in the memo, and before
    // FormCreate, so what the startup logs appears there too.
    ctx_.log.AttachSink(this);
    ctx_.MainView = this;

    // Without this option no startup sequence runs, and the menu entries that depend on the
    // product stay as CreateMenu left them.
    if (options_.runStartup) FormCreate();
}

// The log and the context must not keep a pointer to a window that is gone. MainView is cleared
// only while it still names this window, so another one registered since then stays.
TMainForm::~TMainForm() {
    if (ctx_.MainView == this) ctx_.MainView = nullptr;
    ctx_.log.AttachSink(nullptr);
}

// Either pointer may be null: the entry that opens that dialog then does nothing. A dialog passed
// here must live as long as its entry can be clicked.
void TMainForm::SetDialogs(TConfigPortDialog* portDialog, TAuthConfigDialogForm* authDialog) {
    portDialog_ = portDialog;
    authDialog_ = authDialog;
}

void TMainForm::CreateControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client_);
    // No layout manages the client area; the filter sees its resize events and has LayoutClient
    // place the memo and the bottom row.
    client_->installEventFilter(this);

    ButtonRun = MakeButton(client_, "ButtonRun", QStringLiteral("启动"), 15);
    ButtonVisit = MakeButton(client_, "ButtonVisit", QStringLiteral("访问"), 151);
    // Visit and Stop start disabled, and ApplyStackButtons enables them once a flow reports the
    // state of the stack.
    ButtonVisit->setEnabled(false);
    ButtonStop = MakeButton(client_, "ButtonStop", QStringLiteral("已停止"), 287);
    ButtonStop->setEnabled(false);
    ButtonTvOffical = MakeButton(client_, "ButtonTvOffical", QStringLiteral("官网"), 423);
    connect(ButtonRun, &QPushButton::clicked, this, &TMainForm::ButtonRunClick);
    connect(ButtonVisit, &QPushButton::clicked, this, &TMainForm::ButtonVisitClick);
    connect(ButtonStop, &QPushButton::clicked, this, &TMainForm::ButtonStopClick);
    connect(ButtonTvOffical, &QPushButton::clicked, this, &TMainForm::ButtonTvOfficalClick);

    MemoMessager = new QPlainTextEdit(client_);
    MemoMessager->setObjectName(QStringLiteral("MemoMessager"));
    MemoMessager->setReadOnly(true);
    MemoMessager->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoMessager->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log only grows: no undo history to keep for it.
    MemoMessager->document()->setUndoRedoEnabled(false);
    QFont memoFont = MemoMessager->font();
    memoFont.setPixelSize(15);
    MemoMessager->setFont(memoFont);

    FlowPanel1 = new QWidget(client_);
    FlowPanel1->setObjectName(QStringLiteral("FlowPanel1"));
    FlowPanel1->installEventFilter(this);
    auto* flow = new FlowLayout(FlowPanel1);

    apacheAuthToggle = new QCheckBox(QStringLiteral("启用访问验证"), FlowPanel1);
    apacheAuthToggle->setObjectName(QStringLiteral("apacheAuthToggle"));
    // Ticked before the signal is connected, so this starting value does not run the handler as if
    // the user had clicked.
    apacheAuthToggle->setChecked(true);
    connect(apacheAuthToggle, &QCheckBox::toggled, this, &TMainForm::apacheAuthToggleChange);

    apacheAuthLabel = new ClickableLabel(QString(), FlowPanel1);
    apacheAuthLabel->setObjectName(QStringLiteral("apacheAuthLabel"));
    QFont bold = apacheAuthLabel->font();
    bold.setBold(true);
    apacheAuthLabel->setFont(bold);
    SetTextColor(apacheAuthLabel, kGrey);
    // The account text opens the same dialog as the link beside it.
    connect(apacheAuthLabel, &ClickableLabel::clicked, this, &TMainForm::apacheAuthChangeBtnClick);

    apacheAuthChangeBtn = new ClickableLabel(QStringLiteral("修改"), FlowPanel1);
    apacheAuthChangeBtn->setObjectName(QStringLiteral("apacheAuthChangeBtn"));
    apacheAuthChangeBtn->SetLinkStyle();
    connect(apacheAuthChangeBtn, &ClickableLabel::clicked, this, &TMainForm::apacheAuthChangeBtnClick);

    copyAuthPassword = new ClickableLabel(QStringLiteral("复制密码"), FlowPanel1);
    copyAuthPassword->setObjectName(QStringLiteral("copyAuthPassword"));
    copyAuthPassword->SetLinkStyle();
    connect(copyAuthPassword, &ClickableLabel::clicked, this, &TMainForm::copyAuthPasswordClick);
    // Once the pointer leaves, the caption "copied" goes back to "copy password".
    connect(copyAuthPassword, &ClickableLabel::mouseLeft, this, &TMainForm::copyAuthPasswordMouseLeave);

    flow->addWidget(apacheAuthToggle);
    for (ClickableLabel* label : {apacheAuthLabel, apacheAuthChangeBtn, copyAuthPassword}) {
        label->setContentsMargins(5, 4, 5, 2);
        flow->addWidget(label);
    }

    setTabOrder(ButtonRun, ButtonVisit);
    setTabOrder(ButtonVisit, ButtonStop);
    setTabOrder(ButtonStop, ButtonTvOffical);
    setTabOrder(ButtonTvOffical, MemoMessager);
    setTabOrder(MemoMessager, apacheAuthToggle);

    // The options may answer in place of Qt. With no tray TrayIcon1 stays null, and the minimizing
    // code tests for that before using it.
    const bool trayAvailable =
        options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    if (trayAvailable) {
        TrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
        TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
        TrayIcon1->setToolTip(QStringLiteral("打开塔沃集成运行环境"));
        // Creating the icon does not show it; FormWindowStateChange does so when the window is
        // minimized. Only a plain click restores the window, while other activations are ignored.
        connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) TrayIcon1Click();
        });
    }
    // Places everything once now; it needs the memo, the bottom row and the row's layout, so it
    // cannot run earlier.
    LayoutClient();
}

// A null slot leaves the action unconnected. The language entries use that, because their handler
// needs to know which entry was clicked.
QAction* TMainForm::AddAction(QMenu* menu, const char* name, const QString& caption, void (TMainForm::*slot)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (slot) connect(action, &QAction::triggered, this, slot);
    return action;
}

void TMainForm::CreateMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    auto addMenu = [&](const char* name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        // A menu and the action that stands for it in the bar are two objects, so both get the
        // name.
        menu->menuAction()->setObjectName(QLatin1String(name));
        return menu;
    };

    MenuItemRunCommands = bar->addAction(QStringLiteral("执行命令"));
    MenuItemRunCommands->setObjectName(QStringLiteral("MenuItemRunCommands"));
    // Hidden until FormCreate finds a debug mode above 0.
    MenuItemRunCommands->setVisible(false);
    connect(MenuItemRunCommands, &QAction::triggered, this, &TMainForm::MenuItemRunCommandsClick);

    MenuItemService = addMenu("MenuItemService", QStringLiteral("服务"));
    MenuItem2 = AddAction(MenuItemService, "MenuItem2", QStringLiteral("配置端口"), &TMainForm::MenuItem2Click);
    MenuItem1 = MenuItemService->addSeparator();
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItemViewService = AddAction(MenuItemService, "MenuItemViewService", QStringLiteral("查看服务"),
                                    &TMainForm::MenuItemViewServiceClick);
    MenuItemViewService->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    MenuItemUninstallService = AddAction(MenuItemService, "MenuItemUninstallService", QStringLiteral("卸载服务"),
                                         &TMainForm::MenuItemUninstallServiceClick);
    MenuItemUninstallService->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));

    MenuItemPassword = addMenu("MenuItemPassword", QStringLiteral("密码"));
    MenuItemChangeAuthAccount = AddAction(MenuItemPassword, "MenuItemChangeAuthAccount",
                                          QStringLiteral("Apache 访问密码"), &TMainForm::MenuItemChangeAuthAccountClick);
    MenuItemConfirmMysqlPassword = AddAction(MenuItemPassword, "MenuItemConfirmMysqlPassword",
                                             QStringLiteral("数据库密码"), &TMainForm::MenuItemConfirmMysqlPasswordClick);

    MenuItemLog = addMenu("MenuItemLog", QStringLiteral("日志"));
    MenuItemProductLog =
        AddAction(MenuItemLog, "MenuItemProductLog", QStringLiteral("日志"), &TMainForm::MenuItemProductLogClick);
    MenuItemProductProLog = AddAction(MenuItemLog, "MenuItemProductProLog", QStringLiteral("专业版日志"),
                                      &TMainForm::MenuItemProductProLogClick);
    MenuItemApacheLog =
        AddAction(MenuItemLog, "MenuItemApacheLog", QStringLiteral("Apache 日志"), &TMainForm::MenuItemApacheLogClick);
    MenuItemMysqlLog =
        AddAction(MenuItemLog, "MenuItemMysqlLog", QStringLiteral("Mysql 日志"), &TMainForm::MenuItemMysqlLogClick);
    MenuItemPhpLog = AddAction(MenuItemLog, "MenuItemPhpLog", QStringLiteral("PHP 日志"), &TMainForm::MenuItemPhpLogClick);

    MenuItemTool = addMenu("MenuItemTool", QStringLiteral("工具"));
    MenuItemInitBat =
        AddAction(MenuItemTool, "MenuItemInitBat", QStringLiteral("生成脚本"), &TMainForm::MenuItemInitBatClick);
    MenuItemInitBat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    MenuItemDatabase =
        AddAction(MenuItemTool, "MenuItemDatabase", QStringLiteral("数 据 库"), &TMainForm::MenuItemDatabaseClick);
    MenuItemDatabase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    MenuItemBackup = AddAction(MenuItemTool, "MenuItemBackup", QStringLiteral("备份"), &TMainForm::MenuItemBackupClick);
    MenuItemBackup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));

    // Independent check items; the language code is the entry's hint.
    MenuItemLang = addMenu("MenuItemLang", QStringLiteral("语言"));
    // The tool tip is data as well as a hint: ChangeLangMenuItemClick passes it on as the language
    // code, and ApplyLanguage compares it with the current language to place the tick. A
    // translated tool tip would break both.
    auto addLanguage = [&](const char* name, const QString& caption, const char* code) {
        QAction* action = AddAction(MenuItemLang, name, caption, nullptr);
        action->setCheckable(true);
        action->setToolTip(QLatin1String(code));
        connect(action, &QAction::triggered, this, [this, action] { ChangeLangMenuItemClick(action); });
        return action;
    };
    MenuItemZhcn = addLanguage("MenuItemZhcn", QStringLiteral("中文简体"), "zh_cn");
    MenuItemZhtw = addLanguage("MenuItemZhtw", QStringLiteral("中文繁体"), "zh_tw");
    MenuItemEn = addLanguage("MenuItemEn", QStringLiteral("English"), "en");

    MenuItemHelp = addMenu("MenuItemHelp", QStringLiteral("帮助"));
    // Shares its slot with the button for the official site, so the two always open the same
    // address.
    MenuItemOfficialSite =
        AddAction(MenuItemHelp, "MenuItemOfficialSite", QStringLiteral("官方网站"), &TMainForm::ButtonTvOfficalClick);
    MenuItemOfficialSite->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MenuItemOfficialHelp = AddAction(MenuItemHelp, "MenuItemOfficialHelp", QStringLiteral("帮助文档"),
                                     &TMainForm::MenuItemOfficialHelpClick);
    MenuItemXampp = AddAction(MenuItemHelp, "MenuItemXampp", QStringLiteral("XAMPP"), &TMainForm::MenuItemXamppClick);
    MenuItem16 = MenuItemHelp->addSeparator();
    MenuItem16->setObjectName(QStringLiteral("MenuItem16"));
    MenuItemFlowChart =
        AddAction(MenuItemHelp, "MenuItemFlowChart", QStringLiteral("流 程 图"), &TMainForm::MenuItemFlowChartClick);
    MenuItemFaq = AddAction(MenuItemHelp, "MenuItemFaq", QStringLiteral("常见问题"), &TMainForm::MenuItemFaqClick);
    MenuItemFaq->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    MenuItemForum = AddAction(MenuItemHelp, "MenuItemForum", QStringLiteral("官方论坛"), &TMainForm::MenuItemForumClick);
    MenuItemForum->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    MenuItemExit = bar->addAction(QStringLiteral("退出"));
    MenuItemExit->setObjectName(QStringLiteral("MenuItemExit"));
    connect(MenuItemExit, &QAction::triggered, this, &TMainForm::MenuItemExitClick);
}

// Anchors: the buttons stay; the memo grows both ways; the bottom row stays
// at the bottom and stretches in width. When its texts need a second row
// (long captions in a narrow window) the row grows upwards rather than
// clipping them, and the memo gives way.
void TMainForm::LayoutClient() {
    const int width = client_->width();
    const int height = client_->height();
    const int flowWidth = qMax(0, width - kFlowLeft - kFlowRightGap);
    // The row is at least 32 high and takes more when its texts wrap. In a client height of 365, a
    // row of 56 would start at 365 - 3 - 56 = 306, leaving the memo 306 - 8 - 64 = 234.
    const int flowHeight = qMax(kFlowHeight, FlowPanel1->layout()->heightForWidth(flowWidth));
    const int flowTop = height - kFlowBottomGap - flowHeight;
    FlowPanel1->setGeometry(kFlowLeft, flowTop, flowWidth, flowHeight);
    // The lower bound of 0 keeps a very small window from asking for a negative size.
    MemoMessager->setGeometry(kMemoLeft, kMemoTop, qMax(0, width - kMemoLeft - kMemoRightGap),
                              qMax(0, flowTop - kMemoToFlowGap - kMemoTop));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Two events call for a new layout: the client area changed its size, or a text in the bottom
    // row changed, which makes Qt send that panel a layout request. The events are passed on, so
    // their normal handling still takes place.
    if ((watched == client_ && event->type() == QEvent::Resize) ||
        (watched == FlowPanel1 && event->type() == QEvent::LayoutRequest))
        LayoutClient();
    return QMainWindow::eventFilter(watched, event);
}

std::string TMainForm::T(const std::string& key, const std::string& defaultText) const {
    return Translate(ctx_, key, defaultText);
}

// ---------------------------------------------------------------- life

void TMainForm::FormCreate() {
    // Set outside the guarded part, so the first show is treated as such even when the startup
    // fails. An error inside skips the remaining steps and is shown in the error box.
    isFirstShow_ = true;
    Guarded([this] {
        if (RunStartupSequence(ctx_, progress_) == StartupOutcome::Terminate) {
            // The program ends without showing the window or saving the settings.
            terminateRequested_ = true;
            return;
        }
        const ProductSystemConfigRecord& product = ctx_.ProductSystemConfig;
        // An entry without its script or backup file configured is greyed out.
        MenuItemInitBat->setEnabled(!product.InitBat.empty());
        MenuItemBackup->setEnabled(!product.BackFile.empty());
        MenuItemFlowChart->setVisible(product.Id == "tarvo");
        if (ctx_.DebugMode > 0) MenuItemRunCommands->setVisible(true);
        // Both services have to be up before the window shows the running state; with only one of
        // them running, nothing is changed here.
        if (ctx_.ApacheConfig.Status == "running" && ctx_.MysqlConfig.Status == "running") {
            ShowStackState(ctx_, StackState::Running);
            UpdateApacheAuthInfo(ctx_);
        }
    });
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FormShow();
}

void TMainForm::FormShow() {
    // Show events come again, for instance when the window returns from the tray. The language is
    // applied on the first one only.
    if (!isFirstShow_) return;
    isFirstShow_ = false;
    // After a startup that ended before the catalogue was loaded, the window
    // keeps its design texts (asking for a language there only repeats the error).
    if (!progress_.languageLoaded) return;
    Guarded([this] { ApplyLanguage(ctx_.UserConfiguration.Language); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The flag is set before the shutdown starts, so a second close event, such as one arriving
    // while the tip is open, is accepted without running the shutdown again.
    if (!closed_) {
        closed_ = true;
        FormCloseQuery();
    }
    event->accept();
}

void TMainForm::FormCloseQuery() {
    // Takes the progress record that the startup sequence filled. It has a guard of its own, so an
    // error in it does not suppress the tip below.
    Guarded([this] { Shutdown(ctx_, progress_); });
    // A disabled Run button stands for a running stack; the tip says that the services go on after
    // the panel has closed.
    if (!ButtonRun->isEnabled())
        Guarded([this] {
            ctx_.prompts.ShowMessage(T("message/exitAppTip",
                                       "退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。"));
        });
}

void TMainForm::MenuItemExitClick() { close(); }

// ---------------------------------------------------------------- language

void TMainForm::ApplyLanguage(const std::string& code) {
    // Loading comes first: if it raises an error, captions and ticks stay as they were.
    LoadLanguage(ctx_, code, false, "");

    const ProductSystemConfigRecord& product = ctx_.ProductSystemConfig;
    // The product's name in the chosen language, or its configured title when the catalogue has
    // none. It goes into the window title and the backup, log, visit and site captions below.
    const std::string name = T("product/" + product.Id, product.Title);
    auto set = [this](QAction* item, const std::string& key, const std::string& defaultText) {
        item->setText(Q(T(key, defaultText)));
    };

    setWindowTitle(Q(FormatText(T("ui/titleFormat", "%s集成运行环境 %s"), {name, GetAppVersion("auto")})));
    set(MenuItemService->menuAction(), "menu/service", "服务");
    set(MenuItem2, "menu/configPort", "配置端口");
    set(MenuItemViewService, "menu/viewService", "查看服务");
    set(MenuItemUninstallService, "menu/uninstallService", "卸载服务");
    set(MenuItemPassword->menuAction(), "menu/password", "密码");
    set(MenuItemTool->menuAction(), "menu/tool", "工具");
    set(MenuItemInitBat, "menu/initBat", "生成脚本");
    set(MenuItemDatabase, "menu/database", "数 据 库");
    MenuItemBackup->setText(Q(T("menu/backup", "备份") + name));
    set(MenuItemLang->menuAction(), "menu/lang", "语言");
    set(MenuItemZhcn, "menu/zhcn", "中文简体");
    set(MenuItemZhtw, "menu/zhtw", "中文繁体");
    set(MenuItemEn, "menu/en", "English");
    set(MenuItemHelp->menuAction(), "menu/help", "帮助");
    set(MenuItemOfficialSite, "menu/officialSite", "官方网站");
    set(MenuItemOfficialHelp, "menu/officialHelp", "帮助文档");
    set(MenuItemFlowChart, "menu/flowChart", "流 程 图");
    set(MenuItemFaq, "menu/faq", "常见问题");
    set(MenuItemForum, "menu/forum", "官方论坛");
    set(MenuItemExit, "menu/exit", "退出");
    set(MenuItemRunCommands, "menu/runCommands", "执行命令");
    set(MenuItemConfirmMysqlPassword, "message/changeMySqlPassword", "数据库密码");
    set(MenuItemChangeAuthAccount, "message/changeAuthAccount", "Apache 访问密码");
    MenuItemProductLog->setText(Q(FormatText(T("menu/productLog", "%s日志"), {name})));
    // The professional log entry appears only for a product with such an edition, and its caption
    // is renewed only then.
    if (!product.ProVersion.empty()) {
        MenuItemProductProLog->setVisible(true);
        MenuItemProductProLog->setText(Q(FormatText(T("menu/productProLog", "%s专业版日志"), {name})));
    } else {
        MenuItemProductProLog->setVisible(false);
    }
    set(MenuItemMysqlLog, "menu/mysqlLog", "Mysql 日志");
    set(MenuItemPhpLog, "menu/phpLog", "PHP 日志");
    set(MenuItemApacheLog, "menu/apacheLog", "Apache 日志");
    set(MenuItemLog->menuAction(), "menu/log", "日志");
    ButtonVisit->setText(Q(FormatText(T("UI/visitProduct", "访问%s"), {name})));
    ButtonTvOffical->setText(Q(FormatText(T("UI/productOfficial", "%s官网"), {name})));
    // The stack buttons keep their caption when the catalogue lacks the key.
    ButtonStop->setText(
        Q(T(ButtonStop->isEnabled() ? "UI/stop" : "UI/stopped", ButtonStop->text().toStdString())));
    // Whether the button is enabled tells which text it needs: an enabled Run offers to start, a
    // disabled one says that the stack runs. Stop follows the same rule above.
    ButtonRun->setText(Q(T(ButtonRun->isEnabled() ? "UI/startTarvo" : "UI/runing", ButtonRun->text().toStdString())));
    apacheAuthToggle->setText(Q(T("ui/enableApacheAuth", "启用 Apache 用户访问验证")));
    apacheAuthLabel->setText(Q(ComputeAuthRow(ctx_).labelText));
    apacheAuthChangeBtn->setText(Q(T("ui/change", "修改")));
    copyAuthPassword->setText(Q(T("ui/copyPassword", "复制密码")));

    const std::string& current = ctx_.Language.CurrentLanguage;
    // The three entries are not an exclusive group, so all are cleared before the matching one is
    // ticked. A language that none of them carries leaves all three without a tick.
    for (QAction* item : {MenuItemZhcn, MenuItemZhtw, MenuItemEn}) item->setChecked(false);
    for (QAction* item : {MenuItemZhcn, MenuItemZhtw, MenuItemEn})
        if (item->toolTip().toStdString() == current) item->setChecked(true);
}

void TMainForm::ChangeLangMenuItemClick(QAction* item) {
    // A checkable entry ticks itself when clicked; the ticks are ApplyLanguage's
    // to set, and stay as they were when it fails.
    std::map<QAction*, bool> ticks;
    for (QAction* entry : {MenuItemZhcn, MenuItemZhtw, MenuItemEn}) ticks[entry] = entry->isChecked();
    // Qt has already flipped the clicked entry, so its earlier state is the opposite of what it
    // shows. With Chinese active and English clicked, both look ticked here; this records English
    // as unticked, and the loop below leaves Chinese alone ticked until ApplyLanguage succeeds.
    ticks[item] = !item->isChecked();
    for (auto& [entry, ticked] : ticks) entry->setChecked(ticked);
    Handle([this, item] { ApplyLanguage(item->toolTip().toStdString()); });
}

// ---------------------------------------------------------------- view

void TMainForm::ApplyStackButtons(const StackButtons& buttons) {
    // Other code reads the enabled states as the state of the stack: FormCloseQuery decides on its
    // tip by the Run button, and ApplyLanguage chooses the captions by Run and Stop. Changing what
    // they mean here changes both.
    ButtonRun->setEnabled(buttons.runEnabled);
    ButtonRun->setText(Q(buttons.runCaption));
    ButtonStop->setEnabled(buttons.stopEnabled);
    ButtonStop->setText(Q(buttons.stopCaption));
    ButtonVisit->setEnabled(buttons.visitEnabled);
}

void TMainForm::ApplyAuthRow(const AuthRow& row) {
    {
        // A change made by the program is no click of the user.
        QSignalBlocker blocker(apacheAuthToggle);
        apacheAuthToggle->setChecked(row.enabled);
    }
    apacheAuthLabel->setText(Q(row.labelText));
    // The label is redrawn in maroon or grey as the row asks; whoever computes the row decides
    // which.
    SetTextColor(apacheAuthLabel, row.maroon ? kMaroon : kGrey);
    apacheAuthChangeBtn->setEnabled(row.changeEnabled);
}

void TMainForm::SetBusy(bool busy) {
    coreBusy_ = busy;
    UpdateCursor();
}

// Two sources can ask for the hourglass: handlers in progress, counted in busyDepth_, and a core
// flow through SetBusy. The normal cursor returns only when neither does.
void TMainForm::UpdateCursor() {
    if (busyDepth_ > 0 || coreBusy_)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void TMainForm::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(Q(text)); }

void TMainForm::OnAppend(const std::string& text) {
    // Log texts carry CR LF; the document wants one line feed per line. A CR
    // that ends one append may meet its LF at the start of the next.
    const QString decoded = Q(text);
    // Line ends are unified one character at a time: CR LF, a lone CR and a lone LF each become
    // one line feed. If "a\r" is followed by an append of "\nb", the first call yields "a" and a
    // line feed, and the second drops its LF and adds "b".
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded[i];
        if (c == u'\n') {
            if (pendingLineFeed_) {
                pendingLineFeed_ = false;
                continue;
            }
            pendingLog_ += u'\n';
        } else if (c == u'\r') {
            pendingLog_ += u'\n';
            if (i + 1 < decoded.size()) {
                if (decoded[i + 1] == u'\n') ++i;
            } else {
                // The continue keeps this mark from being cleared at the end of the loop body; any
                // other character clears it there.
                pendingLineFeed_ = true;
                continue;
            }
        } else {
            pendingLog_ += c;
        }
        pendingLineFeed_ = false;
    }
    // The memo takes the texts when the event loop next runs (it cannot paint
    // before that anyway): one insertion for a whole burst of lines, because
    // every insertion lays out the last line again.
    if (!pendingLog_.isEmpty() && !flushQueued_) {
        // While a flush is waiting, later appends only add to pendingLog_ and queue no further
        // call.
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &TMainForm::FlushLog, Qt::QueuedConnection);
    }
}

void TMainForm::FlushLog() {
    // Cleared first, so that text appended from now on queues a new flush.
    flushQueued_ = false;
    if (pendingLog_.isEmpty()) return;
    // Insert at the end only: the cost does not grow with the log's length.
    QTextCursor cursor(MemoMessager->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pendingLog_);
    pendingLog_.clear();
    // The memo takes over the cursor at the end of the text, so each flush scrolls to the newest
    // line and drops a selection the user had made.
    MemoMessager->setTextCursor(cursor);
    MemoMessager->ensureCursorVisible();
}

// ---------------------------------------------------------------- handlers

void TMainForm::Handle(const std::function<void()>& action, bool longRunning) {
    // A counter and not a flag, so a handler that runs inside another does not end the outer one's
    // wait cursor. Guarded turns an exception into false, which is why the count goes down again
    // after a failed action as well.
    if (longRunning) {
        ++busyDepth_;
        UpdateCursor();
    }
    const bool ok = Guarded(action);
    if (longRunning) --busyDepth_;
    if (!ok) coreBusy_ = false;  // a flow that ended by an error leaves no hourglass behind
    UpdateCursor();
}

// The flows set the busy cursor and the button states themselves, also when
// they end by an error.
void TMainForm::ButtonRunClick() { Handle([this] { tv::ButtonRunClick(ctx_); }, true); }
void TMainForm::ButtonStopClick() { Handle([this] { tv::ButtonStopClick(ctx_); }, true); }

// The tv:: prefix is needed: inside the class the plain name would find the member of the same
// name, not the free function that takes the context.
void TMainForm::ButtonVisitClick() { Handle([this] { tv::ButtonVisitClick(ctx_); }); }
void TMainForm::ButtonTvOfficalClick() { Handle([this] { OpenLink(ctx_, LinkKind::Official); }); }
void TMainForm::MenuItemOfficialHelpClick() { Handle([this] { OpenLink(ctx_, LinkKind::HelpDocument); }); }
void TMainForm::MenuItemXamppClick() { Handle([this] { OpenLink(ctx_, LinkKind::Xampp); }); }
void TMainForm::MenuItemFlowChartClick() { Handle([this] { OpenLink(ctx_, LinkKind::FlowChart); }); }
void TMainForm::MenuItemFaqClick() { Handle([this] { OpenLink(ctx_, LinkKind::Faq); }); }
void TMainForm::MenuItemForumClick() { Handle([this] { OpenLink(ctx_, LinkKind::Forum); }); }
void TMainForm::MenuItemDatabaseClick() { Handle([this] { tv::MenuItemDatabaseClick(ctx_); }); }

// Handlers that pass true show the wait cursor from start to end, whether or not the flow calls
// SetBusy.
void TMainForm::MenuItemRunCommandsClick() { Handle([this] { tv::MenuItemRunCommandsClick(ctx_); }, true); }
void TMainForm::MenuItemViewServiceClick() { Handle([this] { tv::MenuItemViewServiceClick(ctx_); }); }
void TMainForm::MenuItemUninstallServiceClick() { Handle([this] { UninstallServicesCommand(ctx_); }, true); }
void TMainForm::MenuItemConfirmMysqlPasswordClick() { Handle([this] { ConfirmMySqlPassword(ctx_); }, true); }
void TMainForm::MenuItemInitBatClick() { Handle([this] { tv::MenuItemInitBatClick(ctx_); }, true); }
void TMainForm::MenuItemBackupClick() { Handle([this] { tv::MenuItemBackupClick(ctx_); }, true); }

void TMainForm::MenuItemProductLogClick() { Handle([this] { OpenLogFolder(ctx_, LogFolder::Product); }); }
void TMainForm::MenuItemProductProLogClick() { Handle([this] { OpenLogFolder(ctx_, LogFolder::ProductPro); }); }
void TMainForm::MenuItemApacheLogClick() { Handle([this] { OpenLogFolder(ctx_, LogFolder::Apache); }); }
void TMainForm::MenuItemMysqlLogClick() { Handle([this] { OpenLogFolder(ctx_, LogFolder::Mysql); }); }
void TMainForm::MenuItemPhpLogClick() { Handle([this] { OpenLogFolder(ctx_, LogFolder::Php); }); }

void TMainForm::MenuItem2Click() {
    // exec blocks until the dialog closes. The dialog guards its own handlers and saves by itself,
    // so its result is not needed here.
    if (portDialog_) portDialog_->exec();
}

void TMainForm::MenuItemChangeAuthAccountClick() { apacheAuthChangeBtnClick(); }

void TMainForm::apacheAuthChangeBtnClick() {
    if (authDialog_) authDialog_->exec();
}

void TMainForm::apacheAuthToggleChange(bool checked) {
    // Runs whenever the tick changes, not only on a click; ApplyAuthRow therefore blocks the
    // signal when it sets the box to match the settings.
    Handle([this, checked] { tv::apacheAuthToggleChange(ctx_, checked); }, true);
}

void TMainForm::copyAuthPasswordClick() {
    Handle([this] {
        // The password itself goes to the clipboard, exactly as stored. The caption changes only
        // after that, so it reports a copy that was made.
        SetClipboardText(ctx_.UserConfiguration.ApacheAuthPassword);
        copyAuthPassword->setText(Q(T("ui/copied", "已复制")));
    });
}

void TMainForm::copyAuthPasswordMouseLeave() {
    Handle([this] { copyAuthPassword->setText(Q(T("ui/copyPassword", "复制密码"))); });
}

// ---------------------------------------------------------------- tray

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimizing and restoring both arrive here as a change of the window state.
    if (event->type() == QEvent::WindowStateChange) FormWindowStateChange();
}

void TMainForm::FormWindowStateChange() {
    // Maximizing takes the other branch too, as any state without the minimized bit does: the
    // taskbar button is wanted and the tray icon goes away.
    if (windowState() & Qt::WindowMinimized) {
        SetShowInTaskBar(TaskBarPresence::Never);
        if (TrayIcon1) TrayIcon1->show();
    } else {
        SetShowInTaskBar(TaskBarPresence::Default);
        if (TrayIcon1) TrayIcon1->hide();
    }
}

void TMainForm::SetShowInTaskBar(TaskBarPresence presence) {
    // Stored before the queued call below, which reads it again when it runs.
    taskBarPresence_ = presence;
    // Without a taskbar button the window lives in the tray: hidden, after the
    // state change has been handled. Without a tray the button stays, so the
    // window can always be reached.
    if (presence == TaskBarPresence::Never && TrayIcon1)
        QMetaObject::invokeMethod(this, [this] {
            // If the window was restored before this call ran, the value is no longer Never and
            // the window stays visible.
            if (taskBarPresence_ == TaskBarPresence::Never) hide();
        }, Qt::QueuedConnection);
}

void TMainForm::TrayIcon1Click() {
    // A click on the icon while the window is not minimized changes nothing.
    if (!(windowState() & Qt::WindowMinimized)) return;
    show();
    raise();
    activateWindow();
    // Both bits are cleared, so a window that was maximized before it was minimized comes back in
    // its normal size.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // Comes after the state change, whose own handling sets Default and hides the tray icon; a
    // hide still queued then finds a value other than Never and does nothing.
    SetShowInTaskBar(TaskBarPresence::Always);
}

}  // namespace tv::ui
