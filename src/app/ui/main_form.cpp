#include "app/ui/main_form.h"

#include <cstdio>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <stdexcept>

#include "app/application_startup.h"
#include "app/settings_file_io.h"
#include "app/command_line.h"
#include "app/main_form_rules.h"
#include "app/main_form_state.h"
#include "app/questions_in_turn.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "app/update_check.h"
#include "app/ui/sleep_commands.h"
#include "app/ui/support_ticket_forms.h"
#include "app/ui/new_rec_form.h"
#include "app/ui/nms_template_list_binding.h"
#include "conversion/ui/small_setting_forms.h"
#include "data/meta_template.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/program_end.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/veltara_utils.h"
#include "foundation/ui/windows_utils_ui.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/link_owner.h"
#include "link/program_workers.h"
#include "online/ui/controler_frames.h"
#include "satellite/ui/argos_controller_frame.h"
#include "online/ui/online_windows.h"

namespace {

TMainForm*& mainFormInstance()
{
    static TMainForm* form = nullptr;
    return form;
}

const QString RecorderNrKey = QStringLiteral("Recorder/Nr");
const QString RecorderTypeKey = QStringLiteral("Recorder/Type");
const QString WizardStartupKey = QStringLiteral("Connection Wizard/Startup");
// Often enough to follow a connect, rarely enough to cost nothing.
constexpr int BatteryRemainingTimerMs = 1000;

}  // namespace

TMainForm* MainForm()
{
    return mainFormInstance();
}

QSize ReadableChildSize(const QSize& AArea, const QSize& AHint)
{
    const QSize wanted = (AArea * 2 / 3).expandedTo(QSize(640, 420)).expandedTo(AHint);
    return AArea.isValid() && !AArea.isEmpty() ? wanted.boundedTo(AArea) : wanted;
}

TMainForm::TMainForm(const TMainFormOptions& options, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    const TApplicationType app = ApplicationType();
    const QString appName = ApplicationName(app);

    FMdiArea = new QMdiArea(this);
    FMdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(FMdiArea);
    BuildMenus();
    BuildStatusBar();
    BindOwnActions();
    resize(1024, 700);

    // The program folder; the import starts there.
    TMainFormState& mf = MainFormState();
    mf.Dir = ProgramFolder();
    mf.ImportPath = mf.Dir;
    EventLog::RegisterEvent(QStringLiteral("Started ") + appName + QLatin1Char(' ') + ::ApplicationVersion());
    InitDefaultChannels();
    CurrentLogger().RecorderNotSelected = true;
    mf.TypeIniFileName.clear();
    mf.RecentRecorders.clear();
    mf.RecentMeasurements.clear();
    mf.RecentImportFiles.clear();
    RefreshRecentMenus();

    NMSPath = mf.Dir + QStringLiteral("/NMS");
    mf.RBDPath = mf.Dir + QStringLiteral("/RBD");
    if (app != atKestrova) {
        // Failures here show later, where the folders are used.
        QDir().mkpath(NMSPath);
        QDir().mkpath(mf.RBDPath);
        if (app == atMarivox)
            QDir().mkpath(mf.Dir + QStringLiteral("/Artic"));
        if (app == atOrbanel)
            QDir().mkpath(mf.Dir + QStringLiteral("/Filters"));
    }

    mf.TemplateListFileName = mf.Dir + QStringLiteral("/Templets.INI");
    BindNmsTemplateList();
    mf.PriTypeDir = mf.Dir;
    TypePath() = mf.Dir;
    SetDataPath(mf.Dir);
    CurrentLogger().RecorderName.clear();
    CurrentLogger().SetSequenceNumber(-1);
    mf.LastUplMeasNr = 0;
    mf.UserDataPath = DataPath();
    // The per-type settings file keeps it with the last sequence definition.
    mf.ProgramStartTime = Now();
    ResetNewSequenceSettings();

    IniFile = std::make_unique<QSettings>(QStringLiteral("Veltara"), appName);
    bool nrOk = false;
    int nr = IniFile->value(RecorderNrKey, DefaultRecorderNr(app)).toInt(&nrOk);
    if (!nrOk || !IsLoggerTypeOrdinal(nr - 1))
        nr = DefaultRecorderNr(app);
    CurrentLogger().SetTypeNr(static_cast<TLoggerType>(nr - 1));

    bool modeOk = false;
    int mode = IniFile->value(QLatin1String(ModeSettingKey), DefaultModeValue).toInt(&modeOk);
    if (!modeOk)
        mode = DefaultModeValue;
    ProductionMode() = ResolveProductionMode(options.ProductionFlag,
                                             IniFile->value(QLatin1String(ProductionModeSettingKey), false).toBool(),
                                             mode);
    if (ProductionMode())
        EventLog::RegisterEvent(QStringLiteral("Production mode on"));

    // The first type selection: folders and settings file of the type. The
    // window's hooks are not set yet (a window that fails here must leave
    // none behind), so its own steps follow directly.
    ResetSequenceFeatureState();
    QString setupError;
    if (!SetupTypeFoldersAndSettings(&setupError)) {
        // Without its type folder the program cannot work.
        if (!QFileInfo(TypePath()).isDir())
            throw std::runtime_error(setupError.toStdString());
        ShowSettingsError(setupError);
    }
    RefreshRecentMenus();
    MemoryCapacity() = LoggerTypeTable[CurrentLogger().TypeNr()].MaxData;
    MaxMeasurements() = static_cast<int32_t>(LoggerTypeTable[CurrentLogger().TypeNr()].MaxMeas);

    if (app != atKestrova) {
        ApplyRules(ApplicationMenuRules(app));
        setWindowState(windowState() | Qt::WindowMaximized);
        show();
        SetStatusPanel(spWorkflow, QString());
        SetStatusPanel(spSequence, QString());
        SetStatusPanel(spLinkState, QString());
        UpdateStatusBarConnectionInfo(false);
        SetStatusPanel(spBattery, QString());
    }
    SelectDefaultRecordVersion();
    // A recorder identified from a file sizes the buffers for its type.
    AllocateRecorderBuffersHandler() = AllocateRecorderBuffers;
    AllocateRecorderBuffers();
    RIDImage()[1] = 1;
    BaudRate() = LoggerTypeTable[CurrentLogger().TypeNr()].Baud;

    if (app != atKestrova) {
        ApplyTypeMenuRules(TTypeRuleMoment::Creation);
        UpdateCaption();
    }
    SetDefaultFPS();
    IntervalState() = -1;
    SelectDefaultRecordVersion();

    // Workers and the link reach the window only through posted messages.
    TMainFormHandlers handlers;
    handlers.SetStatusBarFromWorker = [this](const RMainForm_StatusBar& r) { SetStatusBarFromWorker(r); };
    handlers.OtherTypeDetected = [this](TLoggerType type) { SwitchRecorderType(type, true); };
    InstallMainFormHandlers(this, handlers);
    InstallTypeSwitchHooks();
    LinkUiHooks().SetStatusPanel = [](int panel, const QString& text) { MainForm_SetStatusBar(panel, text); };
    LinkUiHooks().UpdateConnectionInfo = [] { MainForm_SetStatusBar(spConnection, QString()); };
    // While a job holds the recorder link the menus that would start a
    // second one wait.
    LinkHolderListener() = [this](bool AHeld) {
        QMetaObject::invokeMethod(this, [this, AHeld] { EnableLinkMenus(!AHeld); }, Qt::AutoConnection);
    };
    EnableLinkMenus(!LinkHeld());
    TLogger::SetDisconnectHandler([this] {
        QMetaObject::invokeMethod(this, [this] { OnRecorderDisconnected(); }, Qt::AutoConnection);
    });
    // The desktop session's end closes the window as its close box does; a
    // running job keeps the program (the session is asked to wait).
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& AManager) {
        const bool interaction = AManager.allowsInteraction();
        if (!EndForSession(interaction))
            AManager.cancel();
        else if (interaction)
            AManager.release();
    }, Qt::DirectConnection);
    // The battery panel follows the connected recorder from now on.
    FBatteryRemainingTimer = new QTimer(this);
    FBatteryRemainingTimer->setObjectName(QStringLiteral("BatteryRemainingTimer"));
    FBatteryRemainingTimer->setInterval(BatteryRemainingTimerMs);
    connect(FBatteryRemainingTimer, &QTimer::timeout, this, &TMainForm::BatteryRemainingTimerTimer);
    if (app != atKestrova)
        FBatteryRemainingTimer->start();
    // Only a window that came to life whole is the program's main window.
    mainFormInstance() = this;
}

TMainForm::~TMainForm()
{
    // A worker must not outlive the window whose state it reports to.
    StopWorkers();
    TArgosControllerFrame::Kill();
    TTxControlerFrame::Kill();
    TRxControlerFrame::Kill();
    RemoveMainFormHandlers(this);
    RecorderTypeSwitchHooks() = TRecorderTypeSwitchHooks();
    AllocateRecorderBuffersHandler() = nullptr;
    LinkUiHooks().SetStatusPanel = nullptr;
    LinkUiHooks().UpdateConnectionInfo = nullptr;
    TLogger::SetDisconnectHandler(nullptr);
    LinkHolderListener() = nullptr;
    if (mainFormInstance() == this)
        mainFormInstance() = nullptr;
    // A sync refused at the end (another program taking the settings' lock
    // between the check and the sync) may leave changes pending in the
    // object: its own end would write them unchecked, waiting without bound
    // for that lock. The program is ending: the object is let go of instead.
    if (FSettingsNotKept)
        (void)IniFile.release();
}

// --- Menus ---------------------------------------------------------------------

void TMainForm::BuildMenus()
{
    for (const TMenuItemDef& d : MainMenuTree()) {
        QAction* action = nullptr;
        if (d.Submenu) {
            QMenu* menu = nullptr;
            if (d.Parent.isEmpty()) {
                menu = menuBar()->addMenu(d.Caption);
            } else if (d.Parent.startsWith(QLatin1Char('#'))) {
                menu = new QMenu(d.Caption, this);
            } else {
                QMenu* parentMenu = FMenus.value(d.Parent);
                menu = parentMenu->addMenu(d.Caption);
            }
            menu->setObjectName(d.Name);
            FMenus.insert(d.Name, menu);
            action = menu->menuAction();
            // The rules of a menu run each time it opens.
            const QString name = d.Name;
            connect(menu, &QMenu::aboutToShow, this, [this, name] { ApplyMenuOpenRules(name); });
        } else if (d.Separator) {
            action = FMenus.value(d.Parent)->addSeparator();
            action->setEnabled(false);
        } else {
            action = new QAction(d.Caption, this);
            if (d.Parent.isEmpty())
                menuBar()->addAction(action);
            else if (QMenu* parentMenu = FMenus.value(d.Parent))
                parentMenu->addAction(action);
            if (d.Parent == QLatin1String("HiddenActions"))
                addAction(action);  // reachable by its shortcut only
            if (!d.Shortcut.isEmpty())
                action->setShortcut(QKeySequence(d.Shortcut));
            if (!d.Hint.isEmpty()) {
                action->setToolTip(ShortHint(d.Hint));
                action->setStatusTip(LongHint(d.Hint));
            }
            action->setEnabled(false);  // until its operation is bound
        }
        action->setObjectName(d.Name);
        if (d.HiddenAtDesign)
            action->setVisible(false);
        FActions.insert(d.Name, action);
    }
    // The pop-up menu of the window's work area.
    FMdiArea->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FMdiArea, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FMenus.value(QStringLiteral("PopupMenu1"))->popup(FMdiArea->mapToGlobal(pos)); });
}

QAction* TMainForm::Action(const QString& name) const
{
    return FActions.value(name);
}

QMenu* TMainForm::Menu(const QString& name) const
{
    return FMenus.value(name);
}

QStringList TMainForm::ActionNames() const
{
    QStringList names;
    for (const TMenuItemDef& d : MainMenuTree())
        names << d.Name;
    return names;
}

bool TMainForm::BindAction(const QString& name, std::function<void()> operation)
{
    QAction* action = Action(name);
    const TMenuItemDef* def = FindMenuItem(name);
    if (!action || !def || def->Submenu || !operation)
        return false;
    const bool linkEntry = IsLinkEntry(name);
    if (linkEntry) {
        // While a job holds the recorder link this entry starts nothing; it
        // says what holds the link.
        const QString caption = def->Caption;
        operation = [operation, caption] {
            if (!RefuseWhileLinkHeld(caption))
                operation();
        };
    } else if (!JobsEntryWaitsFor(name).isEmpty()) {
        // It would change what the running job reads: it waits for its end.
        operation = [operation, name] {
            if (!RefuseWhileJobReads(name))
                operation();
        };
    }
    const QString caption = def->Caption;
    if (IsDestructiveProductionCommand(name)) {
        // A held link or a job the entry waits for refuses before the
        // question is asked.
        connect(action, &QAction::triggered, this, [operation, caption, linkEntry, name] {
            const TEntryRun entry(caption);
            if (!ProductionMode() || (linkEntry ? RefuseWhileLinkHeld(caption) : RefuseWhileJobReads(name)))
                return;
            if (ThreadSafeMessageBox(QStringLiteral("Production"), ProductionCommandConfirmation(caption),
                                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
                == IDYES)
                operation();
        });
    } else {
        // Known as running for its whole length: its questions come before
        // its job holds the link, and the program's end waits for it.
        connect(action, &QAction::triggered, this, [operation, caption] {
            const TEntryRun entry(caption);
            operation();
        });
    }
    FBound.insert(name);
    RefreshEnabled(name);
    return true;
}

void TMainForm::RefreshEnabled(const QString& name)
{
    QAction* action = Action(name);
    const TMenuItemDef* def = FindMenuItem(name);
    if (!action || !def)
        return;
    const bool rule = FRuleEnabled.value(name, true);
    action->setEnabled(rule && (def->Submenu || FBound.contains(name)));
}

void TMainForm::ApplyRules(const TMenuRules& rules)
{
    for (const TMenuItemRule& r : rules) {
        QAction* action = Action(r.Name);
        if (!action)
            continue;
        if (r.Visible)
            action->setVisible(*r.Visible);
        if (r.Caption) {
            action->setText(*r.Caption);
            if (QMenu* menu = Menu(r.Name))
                menu->setTitle(*r.Caption);
        }
        if (r.Enabled) {
            FRuleEnabled.insert(r.Name, *r.Enabled);
            RefreshEnabled(r.Name);
        }
    }
}

void TMainForm::EnableLinkMenus(bool AEnabled)
{
    for (const char* menu : {"Recorder1", "Wizards1"})
        if (QMenu* m = Menu(QString::fromLatin1(menu)))
            m->menuAction()->setEnabled(AEnabled);
}

void TMainForm::ApplyMenuOpenRules(const QString& menuName)
{
    ApplyRules(MenuOpenRules(menuName, CurrentMainMenuState(HasChildWindows())));
}

void TMainForm::ApplyTypeMenuRules(TTypeRuleMoment moment)
{
    ApplyRules(TypeMenuRules(CurrentMainMenuState(HasChildWindows()), moment));
}

void TMainForm::RefreshRecentMenus()
{
    const TMainFormState& mf = MainFormState();
    const struct {
        const char* prefix;
        const QStringList* list;
    } lists[] = {{"LF", &mf.RecentRecorders}, {"LM", &mf.RecentMeasurements}, {"LI", &mf.RecentImportFiles}};
    for (const auto& l : lists) {
        const bool measurements = qstrcmp(l.prefix, "LM") == 0;
        for (int i = 1; i <= RecentItemCount; ++i) {
            QAction* a = Action(QString::fromLatin1(l.prefix) + QString::number(i));
            if (!a)
                continue;
            const bool used = i <= l.list->size();
            a->setVisible(used);
            if (used) {
                // A "&" of the path is shown, not taken as a shortcut mark.
                QString entry = l.list->at(i - 1);
                entry.replace(QLatin1Char('&'), QStringLiteral("&&"));
                a->setText(RecentItemCaption(i, measurements) + QLatin1Char(' ') + entry);
            }
        }
    }
}

void TMainForm::BindOwnActions()
{
    BindAction(QStringLiteral("NewType1"), [this] { FileNewRecorderTypeExecute(); });
    BindAction(QStringLiteral("FileExitItem"), [this] { close(); });
    BindAction(QStringLiteral("WindowCascadeItem"), [this] {
        // Cascaded windows stay inside the work area, each at a size one
        // can read.
        FMdiArea->cascadeSubWindows();
        const QRect area = FMdiArea->viewport()->rect();
        for (QMdiSubWindow* w : FMdiArea->subWindowList()) {
            if (w->isMinimized())
                continue;
            QRect r = w->geometry();
            r.setSize(r.size().boundedTo(area.size() - QSize(r.left(), r.top())).expandedTo(QSize(200, 120)));
            w->setGeometry(r);
        }
    });
    BindAction(QStringLiteral("WindowTileItem"), [this] { TileWindows(Qt::Horizontal); });
    BindAction(QStringLiteral("WindowTileItem2"), [this] { TileWindows(Qt::Vertical); });
    BindAction(QStringLiteral("WindowMinimizeItem"), [this] {
        for (QMdiSubWindow* w : FMdiArea->subWindowList())
            w->showMinimized();
    });
    BindAction(QStringLiteral("WindowArrangeItem"), [this] { FMdiArea->tileSubWindows(); });
    BindAction(QStringLiteral("Close1"), [this] { FMdiArea->closeActiveSubWindow(); });
    BindAction(QStringLiteral("CloseAll1"), [this] { TWindowsUtilsUI::CloseAllMDIWindows(FMdiArea); });
    BindSleepCommands(*this);
}

void TMainForm::TileWindows(Qt::Orientation orientation)
{
    // Horizontally: one above the other, full width; vertically: side by side.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : FMdiArea->subWindowList())
        if (!w->isMinimized())
            windows << w;
    if (windows.isEmpty())
        return;
    const QRect area = FMdiArea->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QRect r;
        if (orientation == Qt::Horizontal) {
            const int h = area.height() / n;
            r = QRect(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            r = QRect(i * w, 0, w, area.height());
        }
        windows[i]->showNormal();
        windows[i]->setGeometry(r);
    }
}

bool TMainForm::HasChildWindows() const
{
    return FMdiArea && !FMdiArea->subWindowList().isEmpty();
}

// --- Status bar ------------------------------------------------------------------

void TMainForm::BuildStatusBar()
{
    static const int widths[StatusPanelCount] = {0, 130, 90, 60, 170};
    for (int i = 0; i < StatusPanelCount; ++i) {
        auto* label = new QLabel(statusBar());
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0)
            label->setMinimumWidth(widths[i]);
        statusBar()->addWidget(label, i == 0 ? 1 : 0);
        FPanels[i] = label;
    }
}

void TMainForm::SetStatusPanel(int index, const QString& text)
{
    if (index >= 0 && index < StatusPanelCount)
        FPanels[index]->setText(text);
}

QString TMainForm::StatusPanelText(int index) const
{
    if (index >= 0 && index < StatusPanelCount)
        return FPanels[index]->text();
    return QString();
}

void TMainForm::UpdateStatusBarConnectionInfo(bool ShowBattInfo)
{
    SetStatusPanel(spConnection, ConnectionPanelText(CurrentLogger().TypeNr(), ProductionMode(),
                                                     Form2().ComPort().IsOpen(), ComPortNumber()));
    // The remaining battery is the connect's estimate.
    if (ShowBattInfo)
        FBatteryRemaining = BatteryCalcResult().BNP;
    SetStatusPanel(spBattery, BatteryPanelText(ShowBattInfo, RecorderConnected(), FBatteryRemaining));
}

void TMainForm::BatteryRemainingTimerTimer()
{
    const TBatteryTimerPanels p =
        BatteryTimerPanels(RecorderConnected(), ShowComErrors().load(), Form2().UsbActive(), FBatteryRemaining);
    SetStatusPanel(spBattery, p.Battery);
    if (p.SetConnection)
        SetStatusPanel(spConnection, p.Connection);
}

void TMainForm::SetStatusBarFromWorker(const RMainForm_StatusBar& record)
{
    if (record.FIndex == spConnection)
        UpdateStatusBarConnectionInfo(false);
    else
        SetStatusPanel(record.FIndex, record.FText);
}

// --- Type and folders --------------------------------------------------------------

QString TMainForm::DataPath() const
{
    return MainFormState().DataPath;
}

void TMainForm::SetDataPath(const QString& AValue)
{
    MainFormState().DataPath = AddTrailingBackslash(AValue);
}

void TMainForm::ShowSettingsError(const QString& AError)
{
    ThreadSafeMessageBox(ApplicationName(ApplicationType()), AError, MB_OK | MB_ICONERROR);
}

bool TMainForm::SetupRecorderTypeFolders()
{
    QString error;
    if (SetupTypeFoldersAndSettings(&error))
        return true;
    ShowSettingsError(error);
    return false;
}

bool TMainForm::UseUserDataPath()
{
    const QString& userPath = MainFormState().UserDataPath;
    if (!userPath.isEmpty() && QDir().mkpath(userPath)) {
        SetDataPath(userPath);
        return true;
    }
    CurrentLogger().SetUserDefOn(false);
    return false;
}

bool TMainForm::TestPath(const QString& APath)
{
    if (!APath.isEmpty() && QDir().mkpath(APath))
        return true;
    ThreadSafeMessageBox(QString(), QStringLiteral("There was an error creating the path:\r") + APath,
                         MB_OK | MB_ICONERROR);
    return false;
}

void TMainForm::Settings2Last()
{
    const TMainFormState& mf = MainFormState();
    FLastLastRecorderName = LastRecorderName;
    FLastRecorderName = CurrentLogger().RecorderName;
    FLastRecorderFileName = mf.RecorderFileName;
    FLastLastUplMeasNr = mf.LastUplMeasNr;
    FLastPriTypeDir = mf.PriTypeDir;
    FLastTypeDir = TypePath();
    FLastDataPath = mf.DataPath;
    FLastUserDataPath = mf.UserDataPath;
    FLastRecentMeasurements = mf.RecentMeasurements;
}

void TMainForm::Last2Settings()
{
    TMainFormState& mf = MainFormState();
    LastRecorderName = FLastLastRecorderName;
    CurrentLogger().RecorderName = FLastRecorderName;
    mf.RecorderFileName = FLastRecorderFileName;
    mf.LastUplMeasNr = FLastLastUplMeasNr;
    mf.PriTypeDir = FLastPriTypeDir;
    TypePath() = FLastTypeDir;
    SetDataPath(FLastDataPath);
    mf.UserDataPath = FLastUserDataPath;
    mf.RecentMeasurements = FLastRecentMeasurements;
    RefreshRecentMenus();
}

bool TMainForm::ReadTypeIniFile()
{
    QString error;
    const bool ok = ::ReadTypeIniFile(&error);
    // The recent lists come from the file.
    RefreshRecentMenus();
    if (!ok)
        ShowSettingsError(error);
    return ok;
}

bool TMainForm::WriteTypeIniFile()
{
    QString error;
    if (::WriteTypeIniFile(&error))
        return true;
    ShowSettingsError(error);
    return false;
}

void TMainForm::UpdateCaption()
{
    setWindowTitle(MainFormCaption(ApplicationTitle(), CurrentLogger().LoggerTypeName(), DataPath()));
}

QString TMainForm::ApplicationTitle() const
{
    const QString title = ApplicationTitleText();
    return title.isEmpty() ? ApplicationName(ApplicationType()) : title;
}

bool TMainForm::SelectRecorderType()
{
    TLoggerType type = CurrentLogger().TypeNr();
    if (!TNewRecForm::GetRecorderType(type))
        return false;
    QString error;
    if (!ApplyChosenRecorderType(type, &error))
        ShowSettingsError(error);
    UpdateStatusBarConnectionInfo(false);
    return true;
}

void TMainForm::FileNewRecorderTypeExecute()
{
    if (SelectRecorderType())
        ApplyTypeMenuRules(TTypeRuleMoment::NewTypeCommand);
}

bool TMainForm::SwitchRecorderType(TLoggerType AType, bool ACloseWindows)
{
    QString error;
    const bool ok = ::SwitchRecorderType(AType, ACloseWindows, &error);
    // The port panel follows the type (USB for the stationary recorders)
    // and the dropped link.
    UpdateStatusBarConnectionInfo(false);
    if (!ok)
        ShowSettingsError(error);
    return ok;
}

void TMainForm::InstallTypeSwitchHooks()
{
    TRecorderTypeSwitchHooks& hooks = RecorderTypeSwitchHooks();
    hooks.CloseAllWindows = [this] { TWindowsUtilsUI::CloseAllMDIWindows(FMdiArea); };
    hooks.SetConnectionWizardCaption = [this](const QString& caption) {
        if (QAction* wizard = Action(QStringLiteral("Wizard_HarnelConnection")))
            wizard->setText(caption);
    };
    hooks.SetStatusPanel = [this](int panel, const QString& text) { SetStatusPanel(panel, text); };
    hooks.RefreshRecentMenus = [this] { RefreshRecentMenus(); };
    hooks.UpdateCaption = [this] { UpdateCaption(); };
    hooks.ApplyMenuRules = [this] { ApplyTypeMenuRules(TTypeRuleMoment::TypeChange); };
}

void TMainForm::ActivateComPort()
{
    // Opening the port powers the interface: a job of its own, unless the
    // entry that asks for it holds the link already.
    const TLinkHold linkHold(TLinkJob::PortSetup);
    if (ConnectRecorder(CurrentLogger().TypeNr())) {
        SetStatusPanel(spLinkState, QStringLiteral("PowOn"));
        UpdateStatusBarConnectionInfo(false);
        return;
    }
    // A port that cannot be opened now (an adapter not plugged in) stays the
    // stored port: Connect says why and searches for the recorder's port.
    if (LastComError() != lecDeviceError)
        Form2().ComErrorInfo(QStringLiteral("Port disable /Power off!"));
    SetStatusPanel(spLinkState, QStringLiteral("-Off-"));
    UpdateStatusBarConnectionInfo(false);
}

void TMainForm::OnRecorderDisconnected()
{
    for (const char* name : {"Connect1", "NewType1", "RID1"}) {
        FRuleEnabled.insert(QString::fromLatin1(name), true);
        RefreshEnabled(QString::fromLatin1(name));
    }
}

// --- Life cycle ------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FShown || ApplicationType() == atKestrova)
        return;
    FShown = true;
    // Both run once the start-up has finished, in this order.
    QTimer::singleShot(0, this, [this] { StartupWizardPrompt(); });
    QTimer::singleShot(0, this, [this] { StartupUpdateCheck(); });
}

void TMainForm::StartupWizardPrompt()
{
    // The update check and the manuals' question wait until this question
    // (and the wizard it may start) is done.
    AskInTurn(this, [this] { AskStartupWizard(); });
}

void TMainForm::AskStartupWizard()
{
    // Once the program ends nothing is asked, and nothing started.
    if (ProgramEndUnderWay())
        return;
    const int choice = IniFile->value(WizardStartupKey, 0).toInt();
    QAction* wizard = Action(QStringLiteral("SimpleWizard1"));
    // A remembered answer is kept at once, checked, and a failure told.
    const auto keep = [this](int AChoice) {
        QString told;
        if (!ChangeSettingsLogged(*IniFile, [AChoice](QSettings& ASettings) {
                ASettings.setValue(WizardStartupKey, AChoice);
            }, &told))
            ShowSettingsError(told);
    };
    switch (choice) {
    case 0: {
        TRememberedQuestionBox box(ApplicationName(ApplicationType()), QStringLiteral("Run recorder connection wizard?"),
                                   this);
        box.setObjectName(QStringLiteral("StartupWizardPrompt"));
        // The keyboard goes to the question, not to the window behind it.
        TWindowsUtilsUI::BringToFrontWhenShown(&box);
        // Escape or the close box answer nothing: nothing is remembered and
        // nothing started, as after an unremembered No.
        bool remember = false;
        const bool yes = box.Ask(remember);
        // Closed by the program's end, not answered: nothing is remembered,
        // and neither the wizard nor the port is started.
        if (ProgramEndUnderWay())
            break;
        if (yes) {
            if (remember)
                keep(2);
            if (wizard && wizard->isEnabled())
                wizard->trigger();
        } else if (remember) {
            keep(1);
            ActivateComPort();
        }
        break;
    }
    case 1:
        ActivateComPort();
        break;
    case 2:
        if (wizard && wizard->isEnabled())
            wizard->trigger();
        break;
    default:
        break;
    }
}

void TMainForm::StartupUpdateCheck()
{
    CheckForUpdates(false, this);
}

void TMainForm::TrackWorker(QThread* worker)
{
    TrackProgramWorker(worker);
}

bool TMainForm::WorkerRunning() const
{
    return ProgramWorkerRunning();
}

void TMainForm::StopWorkers()
{
    StopProgramWorkers();
}

void TMainForm::EndTestControllers()
{
    TArgosControllerFrame::Kill();
    TRxControlerFrame::Kill();
    TTxControlerFrame::Kill();
}

bool TMainForm::JobKeepsProgram() const
{
    const TLinkJob job = LinkHolder();
    return job != TLinkJob::None && !CloseEndsLinkJob(job) && !LinkJobStopped();
}

bool TMainForm::RefuseCloseWhileJobRuns(bool AAfterEnding)
{
    const TLinkJob job = LinkHolder();
    if (job == TLinkJob::None || (!AAfterEnding && CloseEndsLinkJob(job)))
        return false;
    // A stopped job has nothing left to cancel: the close ends what is left
    // of it (EndProgram).
    if (!AAfterEnding && LinkJobStopped())
        return false;
    const TCloseQuery r = CloseRefusedWhileJobRuns(ApplicationName(ApplicationType()), job);
    ThreadSafeMessageBox(r.Caption, r.Text, r.BoxType);
    return true;
}

TCloseQuery TMainForm::CurrentCloseQuery() const
{
    return CloseQueryFor(ApplicationName(ApplicationType()), CurrentLogger().TypeNr(), RecorderConnected(),
                         OldIdentity(), PortLinesOn());
}

bool TMainForm::FormCloseQuery()
{
    const TCloseQuery q = CurrentCloseQuery();
    if (q.Kind == TCloseQueryKind::Refuse) {
        ThreadSafeMessageBox(q.Caption, q.Text, q.BoxType);
        return false;
    }
    // A job the close cannot end keeps the program, the recorder and the
    // port as they are; no question is asked first.
    if (RefuseCloseWhileJobRuns(false))
        return false;
    if (ThreadSafeMessageBox(q.Caption, q.Text, q.BoxType) != IDOK)
        return false;
    return EndProgram(q.ReleaseLinkOnOk, true);
}

bool TMainForm::EndProgram(bool AReleaseLink, bool AAsk)
{
    // An online run ends while the link is still there to release the recorder.
    StopOnlineMeasurements();
    EndTestControllers();
    // A stopped job waits, at most, for an answer the closed port could
    // not hand to any later job: the wait ends here.
    EndStoppedLinkJob();
    // Whatever still holds the link was not the close's to end.
    if (AAsk ? RefuseCloseWhileJobRuns(true) : LinkHolder() != TLinkJob::None)
        return false;
    if (AReleaseLink) {
        StopWorkers();
        // The program's end, with no job left running.
        const TLinkTeardown teardown;
        DisconnectRecorder();
        EventLog::RegisterEvent(QStringLiteral("Closed ") + ApplicationName(ApplicationType()) + QLatin1Char(' ') +
                                ::ApplicationVersion());
    }
    return true;
}

// While this close asks and takes its steps, a second request (File >
// Exit, the close box, the session's end) must not reach the window:
// Qt takes a widget that is closing as closed and would take its
// window down without the closing steps, and the program would end
// with the boxes. It is stopped at the window (eventFilter).
struct TMainForm::TCloseUnderWay {
    explicit TCloseUnderWay(TMainForm& AForm) : Form(AForm), Window(AForm.windowHandle())
    {
        Form.FInClose = true;
        if (Window)
            Window->installEventFilter(&Form);
    }
    ~TCloseUnderWay()
    {
        if (Window)
            Window->removeEventFilter(&Form);
        Form.FInClose = false;
    }
    TMainForm& Form;
    QPointer<QWindow> Window;
};

bool TMainForm::EndForSession(bool AInteractionAllowed)
{
    // A close already under way (asking, or refusing with its box up)
    // answers for the session too once it is done; until then the
    // program stays.
    if (FInClose)
        return false;
    // An entry still running (its question up, or a wait of its own under
    // way) would go on after the closing steps, with what they ended: it
    // keeps the program, whether the session lets the program ask or not.
    // A user who can be asked hears of a job that keeps it, as at the close.
    if (EntryRunning()) {
        if (AInteractionAllowed)
            RefuseCloseWhileJobRuns(false);
        return false;
    }
    if (AInteractionAllowed)
        return close();
    // Nothing may be asked: a job the close cannot end, or a recorder the
    // close would not leave, keeps the program.
    if (JobKeepsProgram())
        return false;
    const TCloseQuery q = CurrentCloseQuery();
    if (q.Kind == TCloseQueryKind::Refuse)
        return false;
    // Else the program ends as by the close, its steps in the same order,
    // with nothing asked: the session would end it without them. A box
    // still up goes with the program's event loops: that is no answer.
    const bool ends = EndWithoutQuestions(q.ReleaseLinkOnOk);
    if (ends)
        SetProgramEndUnderWay();
    return ends;
}

bool TMainForm::EndForSignal()
{
    // An entry still running (its question up, or winding down after it)
    // would go on after the closing steps: it ends first, as a job the
    // close can neither end nor finish does (the signal cancels it).
    if (FInClose || EntryRunning() || JobKeepsProgram())
        return false;
    // A recorder the close would keep the program for cannot keep it now:
    // it is left as a close that releases the link leaves it.
    const TCloseQuery q = CurrentCloseQuery();
    return EndWithoutQuestions(q.Kind == TCloseQueryKind::Refuse || q.ReleaseLinkOnOk);
}

bool TMainForm::EndWithoutQuestions(bool AReleaseLink)
{
    bool ends = false;
    {
        const TCloseUnderWay underWay(*this);
        ends = EndProgram(AReleaseLink, false);
        if (ends)
            FormClose();
    }
    if (ends)
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    return ends;
}

void TMainForm::FormClose()
{
    FClosing = true;
    StopOnlineMeasurements();
    EndTestControllers();
    StopWorkers();
    // Nothing may keep the port after the program ends. No job runs now:
    // the close is the program's end, not a use of the link.
    if (Form2().ComPort().IsOpen()) {
        const TLinkTeardown teardown;
        DisconnectRecorder();
    }
    // Written only when a setting differs from the file. At the end the
    // user may no longer see a box: a failure is also logged and told on
    // standard error, with what became of the earlier file.
    QString settingsError;
    TEarlierSettingsFile earlierTypeFile = TEarlierSettingsFile::NoneWasThere;
    if (!::WriteTypeIniFile(&settingsError, &earlierTypeFile)) {
        const QString told = SettingsFileNotWrittenText(settingsError, earlierTypeFile);
        EventLog::RegisterEvent(told);
        std::fprintf(stderr, "%s\n", told.toLocal8Bit().constData());
        ShowSettingsError(told);
    }
    QString syncError;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::KeptAsItWas;
    const auto recorder = [](QSettings& ASettings) {
        ASettings.setValue(RecorderTypeKey, TCurrentLogger::ApplicationTypeName(CurrentLogger().TypeNr(), true));
        ASettings.setValue(RecorderNrKey, static_cast<int>(CurrentLogger().TypeNr()) + 1);
    };
    if (!ChangeSettingsWhole(*IniFile, recorder, &syncError, &earlier)) {
        const QString told = SettingsNotKeptText(QStringLiteral("The program's settings"), syncError, earlier);
        EventLog::RegisterEvent(told);
        std::fprintf(stderr, "%s\n", told.toLocal8Bit().constData());
        FSettingsNotKept = true;
    }
    // An update check still waiting for the server is given up, not waited
    // for: the close must not hang on the network, nor on a box of the
    // check's that may be up below this close on the stack.
    EndUpdateCheck();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (FClosing) {
        event->accept();
        return;
    }
    if (FInClose) {
        event->ignore();
        return;
    }
    bool closes = false;
    {
        const TCloseUnderWay underWay(*this);
        closes = FormCloseQuery();
        if (closes)
            FormClose();
    }
    event->setAccepted(closes);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (FInClose && event->type() == QEvent::Close && watched == windowHandle()) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Keyboard commands ---------------------------------------------------------------

void TMainForm::SaveScreenshotToFile()
{
    // The whole screen, taken before the question covers it.
    const QByteArray jpeg = CaptureScreenJpeg(this);

    bool ok = false;
    const QString answer = QInputDialog::getText(this, QStringLiteral("Screenshot"), QStringLiteral("Set filename"),
                                                 QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    const TScreenshotName name = CheckScreenshotName(answer);
    if (name.Empty)
        return;
    if (!name.Ok) {
        ThreadSafeMessageBox(QStringLiteral("Screenshot"), name.Error, MB_OK | MB_ICONWARNING);
        return;
    }
    const QString folder = ProgramFile(QStringLiteral("Screenshots"));
    if (!QDir().mkpath(folder))
        return;
    const QString path = QDir(folder).filePath(name.FileName);
    if (QFileInfo::exists(path)
        && ThreadSafeMessageBox(QStringLiteral("Screenshot"),
                                QStringLiteral("The file ") + name.FileName
                                    + QStringLiteral(" already exists.\rDo you want to replace it?"),
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return;
    QString reason;
    if (!WriteFileWhole(path, jpeg, &reason))
        ThreadSafeMessageBox(QStringLiteral("Screenshot"),
                             QStringLiteral("The screenshot could not be saved:\r") + path + QStringLiteral("\r") + reason,
                             MB_OK | MB_ICONERROR);
}

void TMainForm::SubmitTicket()
{
    QAction* ticket = Action(QStringLiteral("ZipSend1"));
    if (ticket && ticket->isEnabled())
        ticket->trigger();
}
