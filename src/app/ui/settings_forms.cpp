/*
 * Builds the connection, view data, path and general settings dialogs in code and moves option
 * values between them and the stored settings. Each dialog's static Execute follows one path: load
 * the options, show them in the controls, run modally, and on OK read the controls back and hand
 * them to a store or apply function. Cancel returns false before anything is stored. The view
 * structures carry values the user may not see, so reading back usually starts from the copy that
 * was shown. The path and general dialogs check the input before they close, and stay open with a
 * message when it is refused.
 */
#include "app/ui/settings_forms.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/main_form_state.h"
#include "app/support_ticket.h"
#include "app/type_ini_file.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "link/smart_erase.h"

namespace {

// Without AOk the OK button goes to QDialog::accept, which is virtual, so an override such as
// TSettingsGUI::accept still gets its say. With AOk only that function runs, and it must call
// accept itself to close the dialog; TSetDirDlg uses this to stay open on a bad folder.
QDialogButtonBox* AddButtons(QDialog* ADialog, QBoxLayout* ALayout, std::function<void()> AOk = {})
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, ADialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    if (AOk)
        QObject::connect(buttons, &QDialogButtonBox::accepted, ADialog, AOk);
    else
        QObject::connect(buttons, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
    ALayout->addWidget(buttons);
    return buttons;
}

// The box is appended to the layout at once, so the order of the calls is the order on screen.
QCheckBox* AddCheck(QWidget* AOwner, QBoxLayout* ALayout, const QString& ACaption, const QString& AName)
{
    auto* c = new QCheckBox(ACaption, AOwner);
    c->setObjectName(AName);
    ALayout->addWidget(c);
    return c;
}

// Hides and disables together, so that the enabled state can later tell whether the option was
// offered. Visibility could not: once the dialog has closed, isVisible is false for every child.
void ShowAndEnable(QWidget* AWidget, bool AOn)
{
    AWidget->setVisible(AOn);
    AWidget->setEnabled(AOn);
}

QSettings ProgramSettings()
{
    // QSettings can be neither copied nor moved, so it has to be returned as this unnamed
    // temporary; putting it in a named local first would not compile.
    return QSettings(QStringLiteral("Veltara"), ApplicationName(ApplicationType()));
}

}  // namespace

// ---- Connection Options ---------------------------------------------------------------

TConDefForm::TConDefForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("ConDefForm"));
    setWindowTitle(QStringLiteral("Connection Options"));
    auto* lay = new QVBoxLayout(this);
    CrcTest = AddCheck(this, lay, QStringLiteral("Perform CRC test when retrieving RID"), QStringLiteral("CrcTest"));
    CompareTest = AddCheck(this, lay, QStringLiteral("Perform Comparison test on  RID in SNMS"),
                           QStringLiteral("CompareTest"));
    FlashErase = AddCheck(this, lay, QStringLiteral("Perform Flash-Erase Post Test in SNMS"),
                          QStringLiteral("FlashErase"));
    EchoCheck = AddCheck(this, lay,
                         QStringLiteral("Check Data Echo in SNMS and updating settings in Disconnect and Retrieve Data"),
                         QStringLiteral("EchoCheck"));
    auto* box = new QGroupBox(QStringLiteral("If data is in the recorder then:"), this);
    auto* boxLay = new QVBoxLayout(box);
    AutoRetrieve = new QButtonGroup(box);
    AutoRetrieve->setObjectName(QStringLiteral("AutoRetrieve"));
    // A position in this array becomes the button's id below and with it the AutoRetrieveItem
    // value, so reordering the texts would change the meaning of stored settings. For example, the
    // ask-the-user button has id 2.
    const char* items[3] = {"Don't retrieve the data automatically", "Automatic data retrieval upon connection",
                            "Ask user whether to retrieve the data"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(items[i]), box);
        boxLay->addWidget(b);
        AutoRetrieve->addButton(b, i);
    }
    lay->addWidget(box);
    Cable = AddCheck(this, lay, QStringLiteral("Using a Quillor cable"), QStringLiteral("Cable"));
    AddButtons(this, lay);
}

// Keeps the whole view as well as filling the controls, because View starts from that copy and
// overwrites only what a control can change. Call it before View.
void TConDefForm::Show(const TConnectionOptionsView& AView)
{
    FView = AView;
    CrcTest->setChecked(AView.CrcTest);
    CompareTest->setChecked(AView.CompareTest);
    FlashErase->setChecked(AView.FlashErase);
    // This box is only hidden, not disabled; its value still goes back through View.
    FlashErase->setVisible(AView.FlashEraseShown);
    EchoCheck->setChecked(AView.EchoCheck);
    ShowAndEnable(EchoCheck, AView.EchoShown);
    // The group returns null for an id it does not hold, so an item outside 0 to 2 leaves all
    // three buttons unchecked.
    if (QAbstractButton* b = AutoRetrieve->button(AView.AutoRetrieveItem))
        b->setChecked(true);
    Cable->setChecked(AView.Cable);
    ShowAndEnable(Cable, AView.CableShown);
}

TConnectionOptionsView TConDefForm::View() const
{
    TConnectionOptionsView v = FView;
    v.CrcTest = CrcTest->isChecked();
    v.CompareTest = CompareTest->isChecked();
    v.FlashErase = FlashErase->isChecked();
    v.EchoCheck = EchoCheck->isChecked();
    // checkedId is -1 when no button is chosen; the maximum turns that into 0, the item that does
    // not retrieve automatically.
    v.AutoRetrieveItem = std::max(0, AutoRetrieve->checkedId());
    v.Cable = Cable->isChecked();
    return v;
}

// Type and connection state are read once, so that loading and storing work with the same values
// even though a modal dialog runs in between.
bool TConDefForm::Execute(QWidget* parent)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const bool connected = RecorderConnected();
    const TConnectionOptionsView view =
        LoadConnectionOptions(type, connected, ProductionMode(), TFeatureSmartErase().Supported(CurrentLogger()));
    // The cable box's availability before this showing, then now.
    const bool wasAvailable = CableOptionWasAvailable();
    // The old flag has to be read before this line overwrites it. The update also holds when the
    // user cancels: a box shown for the first time gives wasAvailable false now and true at the
    // next call, whichever button closes the dialog.
    CableOptionWasAvailable() = view.CableShown;
    TConDefForm form(parent);
    form.Show(view);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // The store function answers whether the interface needs a power cycle, not whether storing
    // worked, so the method returns true in both cases.
    if (StoreConnectionOptions(form.View(), type, connected, wasAvailable))
        CycleInterfacePower(type);
    return true;
}

// ---- View Data Definition ------------------------------------------------------------

TConvDefForm::TConvDefForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("ConvDefForm"));
    setWindowTitle(QStringLiteral("View Data Definition"));
    auto* lay = new QVBoxLayout(this);
    DatAfterRecon = AddCheck(this, lay, QStringLiteral("View Data Trend  (*.DAT) after ReConversion"),
                             QStringLiteral("DatAfterRecon"));
    TsdAfterRecon = AddCheck(this, lay, QStringLiteral("View Time Synchrone Data  (*.TSD) after ReConversion"),
                             QStringLiteral("TsdAfterRecon"));
    RocAfterRecon = AddCheck(this, lay, QStringLiteral("View Rate Of Change data  (*.ROC) after ReConversion"),
                             QStringLiteral("RocAfterRecon"));
    DatAfterSelection = AddCheck(this, lay, QStringLiteral("View Data Trend  (*.DAT) after Measurement Sequence Selection"),
                                 QStringLiteral("DatAfterSelection"));
    DatAfterConversion = AddCheck(this, lay, QStringLiteral("View Data Trend  (*.DAT) after Conversion"),
                                  QStringLiteral("DatAfterConversion"));
    OnlineAsBin = AddCheck(this, lay, QStringLiteral("View Online data as BIN"), QStringLiteral("OnlineAsBin"));
    AddButtons(this, lay);
}

// Fills the boxes from the options. OnlineAsBin keeps its value even when it is not offered for
// this type, so Options still returns it.
void TConvDefForm::Show(const TViewDataOptions& AOptions)
{
    DatAfterRecon->setChecked(AOptions.DatAfterReconversion);
    TsdAfterRecon->setChecked(AOptions.TsdAfterReconversion);
    RocAfterRecon->setChecked(AOptions.RocAfterReconversion);
    DatAfterSelection->setChecked(AOptions.DatAfterSequenceSelection);
    DatAfterConversion->setChecked(AOptions.DatAfterRetrieval);
    OnlineAsBin->setChecked(AOptions.OnlineAsBinary);
    ShowAndEnable(OnlineAsBin, AOptions.OnlineAsBinaryShown);
}

// Builds a fresh structure instead of starting from a kept copy, so a new field in
// TViewDataOptions needs a line here as well as in Show.
TViewDataOptions TConvDefForm::Options() const
{
    TViewDataOptions o;
    o.DatAfterReconversion = DatAfterRecon->isChecked();
    o.TsdAfterReconversion = TsdAfterRecon->isChecked();
    o.RocAfterReconversion = RocAfterRecon->isChecked();
    o.DatAfterSequenceSelection = DatAfterSelection->isChecked();
    o.DatAfterRetrieval = DatAfterConversion->isChecked();
    o.OnlineAsBinary = OnlineAsBin->isChecked();
    // Recovers the flag that Show passed to ShowAndEnable; isVisible would give false here, as the
    // dialog is already closed when Execute calls this.
    o.OnlineAsBinaryShown = OnlineAsBin->isEnabled();
    return o;
}

bool TConvDefForm::Execute(QWidget* parent)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    TConvDefForm form(parent);
    form.Show(LoadViewDataOptions(type));
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // Storing uses the type the options were loaded for. The settings file itself is written by
    // the caller after a true result.
    StoreViewDataOptions(form.Options(), type);
    return true;
}

// ---- Path Definition -------------------------------------------------------------------

bool GetPathDescription(QString& AText, QWidget* parent)
{
    // AText serves as the starting text and receives the result. It is changed only on OK, and an
    // empty text is accepted like any other.
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PLys"));
    dialog.setWindowTitle(QStringLiteral("Path description"));
    dialog.setLabelText(QStringLiteral("Path description"));
    dialog.setTextValue(AText);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    AText = dialog.textValue();
    return true;
}

// Builds the controls and their connections but loads no paths; LoadUserPaths has to run before
// the dialog is shown. The two radio buttons share one group box as parent, which makes them
// exclude each other.
TSetDirDlg::TSetDirDlg(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("SetDirDlg"));
    setWindowTitle(QStringLiteral("Path Definition"));
    auto* lay = new QVBoxLayout(this);
    auto* mode = new QGroupBox(QStringLiteral("Set path definition as:"), this);
    auto* modeLay = new QVBoxLayout(mode);
    DefaultPaths = new QRadioButton(QStringLiteral("Default path structure"), mode);
    DefaultPaths->setObjectName(QStringLiteral("DefaultPaths"));
    UserPaths = new QRadioButton(QStringLiteral("User defined paths"), mode);
    UserPaths->setObjectName(QStringLiteral("UserPaths"));
    modeLay->addWidget(DefaultPaths);
    modeLay->addWidget(UserPaths);
    lay->addWidget(mode);

    auto* def = new QGroupBox(QStringLiteral("Default path structure"), this);
    auto* defLay = new QGridLayout(def);
    defLay->addWidget(new QLabel(QStringLiteral("Type directory:"), def), 0, 0);
    // The label is created and kept in its member within the call; LoadUserPaths sets its text
    // later.
    defLay->addWidget(TypeDirLbl = new QLabel(def), 0, 1);
    defLay->addWidget(new QLabel(QStringLiteral("Data directory:"), def), 1, 0);
    defLay->addWidget(DataDirLbl = new QLabel(def), 1, 1);
    TypeDirLbl->setObjectName(QStringLiteral("TypeDirLbl"));
    DataDirLbl->setObjectName(QStringLiteral("DataDirLbl"));
    lay->addWidget(def);

    auto* user = new QGroupBox(QStringLiteral("User path definition"), this);
    auto* userLay = new QGridLayout(user);
    userLay->addWidget(new QLabel(QStringLiteral("Data directory"), user), 0, 0);
    userLay->addWidget(DataDirectory = new QComboBox(user), 0, 1);
    userLay->addWidget(new QLabel(QStringLiteral("Description"), user), 1, 0);
    userLay->addWidget(Description = new QComboBox(user), 1, 1);
    DataDirectory->setObjectName(QStringLiteral("DataDirectory"));
    Description->setObjectName(QStringLiteral("Description"));
    CreateRecorderDirs = new QCheckBox(QStringLiteral("Create recorder directories"), user);
    CreateRecorderDirs->setObjectName(QStringLiteral("CreateRecorderDirs"));
    userLay->addWidget(CreateRecorderDirs, 2, 0, 1, 2);
    AddBtn = new QPushButton(QStringLiteral("Add data path"), user);
    EditBtn = new QPushButton(QStringLiteral("Edit description"), user);
    DeleteBtn = new QPushButton(QStringLiteral("Delete datapath"), user);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    userLay->addWidget(AddBtn, 3, 0);
    userLay->addWidget(EditBtn, 3, 1);
    userLay->addWidget(DeleteBtn, 3, 2);
    lay->addWidget(user);

    // Either list's choice selects the same entry in the other.
    connect(DataDirectory, &QComboBox::currentIndexChanged, this, [this](int i) { Description->setCurrentIndex(i); });
    // The two connections do not loop, because a combo box emits nothing when it is set to the
    // index it already has. Choosing row 2 of the descriptions sets the directories to 2, which
    // sets the descriptions to 2 again, and there it ends.
    connect(Description, &QComboBox::currentIndexChanged, this, [this](int i) { DataDirectory->setCurrentIndex(i); });
    // Switching makes both buttons toggle, so EnableGroups may run twice; it works from the
    // current state alone, so the repeat changes nothing.
    connect(DefaultPaths, &QRadioButton::toggled, this, [this] { EnableGroups(); });
    connect(UserPaths, &QRadioButton::toggled, this, [this] { EnableGroups(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddDataPath(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditDescription(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteDataPath(); });
    // OK runs OkClick and not accept, so a folder that fails the check keeps the dialog open.
    AddButtons(this, lay, [this] { OkClick(); });
}

// Replaces the rows of both lists. Paths and Descriptions must run in parallel, since row i of one
// belongs to row i of the other. An Index of -1 leaves nothing selected.
void TSetDirDlg::Fill(const TUserPathList& AList)
{
    // While one list is refilled and the other not yet, their rows do not match. Without the
    // block, clearing or filling one would move the selection of the other through the connections
    // made in the constructor.
    DataDirectory->blockSignals(true);
    Description->blockSignals(true);
    DataDirectory->clear();
    Description->clear();
    DataDirectory->addItems(AList.Paths);
    Description->addItems(AList.Descriptions);
    // Both indexes are set by hand, because the connection that normally keeps them together is
    // blocked here.
    DataDirectory->setCurrentIndex(AList.Index);
    Description->setCurrentIndex(AList.Index);
    DataDirectory->blockSignals(false);
    Description->blockSignals(false);
}

// Reads the rows back from the combo boxes, which are the only place where the edited list lives
// until OK. The directories set the count, and each description is taken from the same row.
TUserPathList TSetDirDlg::List() const
{
    TUserPathList l;
    for (int i = 0; i < DataDirectory->count(); ++i) {
        l.Paths << DataDirectory->itemText(i);
        l.Descriptions << Description->itemText(i);
    }
    // The index is -1 when the list is empty.
    l.Index = DataDirectory->currentIndex();
    return l;
}

// Makes the controls of the chosen mode usable and greys the others. It only reads the radio
// buttons, so it can be called at any time.
void TSetDirDlg::EnableGroups()
{
    const bool user = UserPaths->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(DataDirectory), static_cast<QWidget*>(Description),
                       static_cast<QWidget*>(CreateRecorderDirs), static_cast<QWidget*>(AddBtn),
                       static_cast<QWidget*>(EditBtn), static_cast<QWidget*>(DeleteBtn)})
        w->setEnabled(user);
    TypeDirLbl->setEnabled(!user);
    DataDirLbl->setEnabled(!user);
}

// Sets every control from the current settings; Execute calls it once before the dialog is shown.
void TSetDirDlg::LoadUserPaths()
{
    const TMainFormState& mf = MainFormState();
    // The loader gets local copies of the path and identity, so the main form's state stays as it
    // is while the dialog is open.
    QString userPath = mf.UserDataPath;
    QString identity = mf.UserPathIdentity;
    // The leading colons pick the free function; without them the name would mean this method.
    Fill(::LoadUserPaths(UserPathIniFile(), userPath, identity));
    const TCurrentLogger& logger = CurrentLogger();
    (logger.UserDefOn() ? UserPaths : DefaultPaths)->setChecked(true);
    CreateRecorderDirs->setChecked(TypeIniOptions().UserSubDir);
    TypeDirLbl->setText(TypePath());
    // Shows the pattern of a recorder's directory, with nnnn standing as literal text. With a type
    // path of /data/T and the letter X the label reads /data/T/Xnnnn.
    DataDirLbl->setText(TypePath() + QLatin1Char('/') + TCurrentLogger::GetRecorderLetter(logger.TypeNr(), 0)
                        + QStringLiteral("nnnn"));
    // Called directly so that the enabled state does not depend on setChecked having emitted a
    // toggle.
    EnableGroups();
}

// Gathers the mode, the box and the list as they stand. The user's list is included in default
// mode too, so edits made before switching back are still passed on.
TDirectoriesChoice TSetDirDlg::Choice() const
{
    TDirectoriesChoice c;
    c.UserDefined = UserPaths->isChecked();
    c.CreateRecorderDirs = CreateRecorderDirs->isChecked();
    c.List = List();
    return c;
}

// Asks for a folder, checks it, asks for a description and then adds the pair. Leaving at any step
// keeps the list as it was.
void TSetDirDlg::AddDataPath()
{
    const QString current = DataDirectory->currentText();
    // Browsing starts in the selected directory if it exists, otherwise at the root, which also
    // covers an empty list.
    QFileDialog browse(this, QStringLiteral("Select"), QFileInfo(current).isDir() ? current : QDir::rootPath());
    browse.setObjectName(QStringLiteral("SelectFolder"));
    browse.setFileMode(QFileDialog::Directory);
    browse.setOption(QFileDialog::ShowDirsOnly);
    browse.setOption(QFileDialog::DontUseNativeDialog);
    if (browse.exec() != QDialog::Accepted || browse.selectedFiles().isEmpty())
        return;
    // Normalises the path, so that /data/a/../b/ is checked and listed as /data/b.
    const QString folder = QDir::cleanPath(browse.selectedFiles().first());
    // An empty text means the folder can be used. The check comes before the description is asked,
    // so the user does not type one for a folder that is refused.
    const QString problem = DataFolderProblem(folder);
    if (!problem.isEmpty()) {
        ThreadSafeMessageBox(QStringLiteral("Path Definition"), problem, MB_OK | MB_ICONERROR);
        return;
    }
    QString description;
    if (!GetPathDescription(description, this))
        return;
    // The change is made on a copy of the rows, and Fill then rebuilds both lists in one go, which
    // keeps them parallel.
    TUserPathList l = List();
    AddUserPath(l, folder, description);
    Fill(l);
}

void TSetDirDlg::EditDescription()
{
    QString description;
    if (!GetPathDescription(description, this))
        return;
    // The index is -1 when there is no entry, and then the text is dropped. Only the description's
    // row changes, so the pairing with its directory holds.
    const int i = Description->currentIndex();
    if (i >= 0)
        Description->setItemText(i, description);
}

// Like adding, this edits a copy that carries the current index and refills both lists. Nothing is
// stored before OK, so Cancel brings the entry back.
void TSetDirDlg::DeleteDataPath()
{
    TUserPathList l = List();
    DeleteUserPath(l);
    Fill(l);
}

// Checks the selected directory only in user mode; in default mode the user's list plays no part
// and must not block OK. After a message it returns without accept, so the dialog stays open and
// the edits are kept.
void TSetDirDlg::OkClick()
{
    if (UserPaths->isChecked()) {
        const QString problem = DataFolderProblem(DataDirectory->currentText());
        if (!problem.isEmpty()) {
            ThreadSafeMessageBox(QStringLiteral("Path Definition"), problem, MB_OK | MB_ICONERROR);
            return;
        }
    }
    accept();
}

// Returns true only if the choice was also applied. When applying fails the user sees the error
// and the caller gets false as on Cancel, so SelectDataDirectories does not go on to write the
// type's settings file.
bool TSetDirDlg::Execute(QWidget* parent)
{
    TSetDirDlg form(parent);
    form.LoadUserPaths();
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    QString error;
    if (!ApplyDirectoriesChoice(form.Choice(), &error)) {
        ThreadSafeMessageBox(QStringLiteral("Path Definition"), error, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// ---- Settings (Options) ------------------------------------------------------------------

TSettingsGUI::TSettingsGUI(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("SettingsGUI"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* lay = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    lay->addWidget(PageControl1);

    // Any change marks its page, and so does any click: a screen reader
    // toggles a box or sets a field's text through the accessibility tree
    // without one, and a click on the radio button already chosen toggles
    // nothing. Show clears the marks of its own changes.
    auto mark = [this](int APage) { return [this, APage] { FChanged[static_cast<size_t>(APage)] = true; }; };

    // Each page is built with the tab widget as parent and filled before its addTab call. Its
    // controls report changes through mark, which sets the flag of that page alone, so Execute can
    // tell the store function which pages were touched.
    auto* update = new QWidget(PageControl1);
    update->setObjectName(QStringLiteral("UpdateSht"));
    auto* uLay = new QVBoxLayout(update);
    UpdateLastLbl = new QLabel(update);
    UpdateLastLbl->setObjectName(QStringLiteral("UpdateLastLbl"));
    uLay->addWidget(UpdateLastLbl);
    auto* check = new QGroupBox(QStringLiteral("Check for updates"), update);
    auto* cLay = new QGridLayout(check);
    UpdateManuallyRdo = new QRadioButton(QStringLiteral("Manually"), check);
    UpdateEveryXRdo = new QRadioButton(QStringLiteral("Every                     days"), check);
    UpdateAlwaysRdo = new QRadioButton(QStringLiteral("Every time ") + QCoreApplication::applicationName()
                                           + QStringLiteral(" is run"),
                                       check);
    UpdateManuallyRdo->setObjectName(QStringLiteral("UpdateManuallyRdo"));
    UpdateEveryXRdo->setObjectName(QStringLiteral("UpdateEveryXRdo"));
    UpdateAlwaysRdo->setObjectName(QStringLiteral("UpdateAlwaysRdo"));
    UpdateEveryXSpn = new QSpinBox(check);
    UpdateEveryXSpn->setObjectName(QStringLiteral("UpdateEveryXSpn"));
    // The spin box clamps whatever it is given: 120 days would be shown as 90, and View would
    // return 90. The 30 holds only until Show sets the loaded value.
    UpdateEveryXSpn->setRange(1, 90);
    UpdateEveryXSpn->setValue(30);
    cLay->addWidget(UpdateManuallyRdo, 0, 0);
    cLay->addWidget(UpdateEveryXRdo, 1, 0);
    cLay->addWidget(UpdateEveryXSpn, 1, 1);
    cLay->addWidget(UpdateAlwaysRdo, 2, 0);
    uLay->addWidget(check);
    for (QRadioButton* b : {UpdateManuallyRdo, UpdateEveryXRdo, UpdateAlwaysRdo}) {
        connect(b, &QRadioButton::toggled, this, mark(spgUpdate));
        connect(b, &QRadioButton::clicked, this, mark(spgUpdate));
    }
    connect(UpdateEveryXSpn, &QSpinBox::valueChanged, this, mark(spgUpdate));
    // Where the program looks for a newer version, the filters and the
    // manuals, and where a support ticket goes.
    auto* servers = new QGroupBox(QStringLiteral("Servers"), update);
    auto* vLay = new QGridLayout(servers);
    UpdateServerEdt = new QLineEdit(servers);
    UpdateServerEdt->setObjectName(QStringLiteral("UpdateServerEdt"));
    // A placeholder is only a hint and not part of text(), so a field left blank comes back from
    // View as an empty string.
    UpdateServerEdt->setPlaceholderText(QStringLiteral("https://updates.example.com"));
    TicketServerEdt = new QLineEdit(servers);
    TicketServerEdt->setObjectName(QStringLiteral("TicketServerEdt"));
    TicketServerEdt->setPlaceholderText(QStringLiteral("tickets.example.com"));
    TicketPortSpn = new QSpinBox(servers);
    TicketPortSpn->setObjectName(QStringLiteral("TicketPortSpn"));
    // Zero is left out, so the dialog cannot return a port outside the valid TCP range.
    TicketPortSpn->setRange(1, 65535);
    TicketPortSpn->setValue(DefaultTicketPort);
    auto* updateLbl = new QLabel(QStringLiteral("Update server"), servers);
    updateLbl->setBuddy(UpdateServerEdt);
    auto* ticketLbl = new QLabel(QStringLiteral("Ticket server"), servers);
    ticketLbl->setBuddy(TicketServerEdt);
    auto* portLbl = new QLabel(QStringLiteral("Port"), servers);
    portLbl->setBuddy(TicketPortSpn);
    vLay->addWidget(updateLbl, 0, 0);
    vLay->addWidget(UpdateServerEdt, 0, 1, 1, 3);
    vLay->addWidget(ticketLbl, 1, 0);
    vLay->addWidget(TicketServerEdt, 1, 1);
    vLay->addWidget(portLbl, 1, 2);
    vLay->addWidget(TicketPortSpn, 1, 3);
    uLay->addWidget(servers);
    // textChanged also fires when the text is set by code, which textEdited would not do; the
    // marks rely on that.
    for (QLineEdit* e : {UpdateServerEdt, TicketServerEdt})
        connect(e, &QLineEdit::textChanged, this, mark(spgUpdate));
    connect(TicketPortSpn, &QSpinBox::valueChanged, this, mark(spgUpdate));
    // The tabs must be added in the order of the spg constants, because Show uses those constants
    // as tab indexes and mark uses them as positions in FChanged. A page inserted in between would
    // make Show hide or open the wrong one.
    PageControl1->addTab(update, QStringLiteral("Update"));

    auto* startup = new QWidget(PageControl1);
    startup->setObjectName(QStringLiteral("Startup"));
    auto* sLay = new QVBoxLayout(startup);
    Startup_RunSimpleWizard = AddCheck(startup, sLay, QStringLiteral("Launch connection wizard"),
                                       QStringLiteral("Startup_RunSimpleWizard"));
    // The third state stands for a stored value that is neither 1 nor 2; Show and View translate
    // between the two.
    Startup_RunSimpleWizard->setTristate(true);
    // Grayed counts as ticked: the step from grayed to ticked toggles nothing.
    connect(Startup_RunSimpleWizard, &QCheckBox::stateChanged, this, mark(spgStartup));
    PageControl1->addTab(startup, QStringLiteral("Startup"));

    auto* conversion = new QWidget(PageControl1);
    conversion->setObjectName(QStringLiteral("ConversionSht"));
    auto* kLay = new QVBoxLayout(conversion);
    ZeroPressureChk = AddCheck(conversion, kLay, QStringLiteral("Set pressure to zero if negative"),
                               QStringLiteral("ZeroPressureChk"));
    CopyReconChk = AddCheck(conversion, kLay, QStringLiteral("Copy reconverted files  to sequence folder"),
                            QStringLiteral("CopyReconChk"));
    ZeroConductivityChk = AddCheck(conversion, kLay, QStringLiteral("Set conductivity to zero if negative"),
                                   QStringLiteral("ZeroConductivityChk"));
    for (QCheckBox* c : {ZeroPressureChk, CopyReconChk, ZeroConductivityChk})
        connect(c, &QCheckBox::toggled, this, mark(spgConversion));
    PageControl1->addTab(conversion, QStringLiteral("Conversion"));

    auto* nms = new QWidget(PageControl1);
    nms->setObjectName(QStringLiteral("NMSsht"));
    auto* nLay = new QVBoxLayout(nms);
    Batt100Chk = AddCheck(nms, nLay, QStringLiteral("When logger selected use 100% Batt. in NMS calc."),
                          QStringLiteral("Batt100Chk"));
    ShortPresentationChk = AddCheck(nms, nLay, QStringLiteral("Use short presentation in NMS and RDT file"),
                                    QStringLiteral("ShortPresentationChk"));
    for (QCheckBox* c : {Batt100Chk, ShortPresentationChk})
        connect(c, &QCheckBox::toggled, this, mark(spgNms));
    PageControl1->addTab(nms, QStringLiteral("NMS-Calc."));
    AddButtons(this, lay);
}

// Loads the pages and keeps the view for View to start from. An UpdateCheck of 0 selects the
// manual button, 1 the one with the days, and any other value the one for every start.
void TSettingsGUI::Show(const TSettingsPagesView& AView)
{
    FView = AView;
    UpdateLastLbl->setText(UpdateLastText(AView.UpdateLast, static_cast<int>(Date())));
    (AView.UpdateCheck == 0 ? UpdateManuallyRdo : (AView.UpdateCheck == 1 ? UpdateEveryXRdo : UpdateAlwaysRdo))
        ->setChecked(true);
    UpdateEveryXSpn->setValue(AView.UpdateDays);
    UpdateServerEdt->setText(AView.UpdateServer);
    TicketServerEdt->setText(AView.TicketServer);
    TicketPortSpn->setValue(AView.TicketPort);
    // Maps 1 to unticked, 2 to ticked and everything else to grayed. View maps back, with grayed
    // as 0, so 0, 1 and 2 survive a round trip, while a 5 would come back as 0.
    Startup_RunSimpleWizard->setCheckState(AView.StartupWizard == 1   ? Qt::Unchecked
                                           : AView.StartupWizard == 2 ? Qt::Checked
                                                                      : Qt::PartiallyChecked);
    ZeroPressureChk->setChecked(AView.ZeroPressure);
    // Hiding the box does not clear it: its loaded value still goes back through View.
    ZeroPressureChk->setVisible(AView.ZeroPressureShown);
    CopyReconChk->setChecked(AView.CopyRecon);
    ZeroConductivityChk->setChecked(AView.ZeroConductivity);
    ZeroConductivityChk->setVisible(AView.ZeroConductivityShown);
    // Hides the tab but keeps its index, so the constants of the pages after it stay right.
    PageControl1->setTabVisible(spgConversion, AView.ConversionPageShown);
    Batt100Chk->setChecked(AView.Batt100);
    ShortPresentationChk->setChecked(AView.ShortPresentation);
    // Loading is no change.
    FChanged = {};
    // Every opening starts on the NMS page. The marks come from the controls and not from the
    // tabs, so this sets none.
    PageControl1->setCurrentIndex(spgNms);
}

// Starts from the view given to Show, so fields without a control, such as the date of the last
// update check, come back unchanged. It reads all pages whether touched or not; FChanged tells
// which ones count.
TSettingsPagesView TSettingsGUI::View() const
{
    TSettingsPagesView v = FView;
    // The reverse of the choice in Show. The last button is the fallback, so 2 is returned
    // whenever neither of the first two is checked.
    v.UpdateCheck = UpdateManuallyRdo->isChecked() ? 0 : (UpdateEveryXRdo->isChecked() ? 1 : 2);
    v.UpdateDays = UpdateEveryXSpn->value();
    // Blanks around a pasted server name are removed here, so the check in accept and the stored
    // value see the same text.
    v.UpdateServer = UpdateServerEdt->text().trimmed();
    v.TicketServer = TicketServerEdt->text().trimmed();
    v.TicketPort = TicketPortSpn->value();
    switch (Startup_RunSimpleWizard->checkState()) {
    case Qt::Unchecked:
        v.StartupWizard = 1;
        break;
    case Qt::Checked:
        v.StartupWizard = 2;
        break;
    default:
        v.StartupWizard = 0;
        break;
    }
    v.ZeroPressure = ZeroPressureChk->isChecked();
    v.CopyRecon = CopyReconChk->isChecked();
    v.ZeroConductivity = ZeroConductivityChk->isChecked();
    v.Batt100 = Batt100Chk->isChecked();
    v.ShortPresentation = ShortPresentationChk->isChecked();
    return v;
}

// Runs on OK, before the dialog closes. The check is made only if the update page was touched, so
// a value already stored there cannot stop a user who changed something on another page. On a
// problem the message is shown, the update page comes to the front and the dialog stays open.
void TSettingsGUI::accept()
{
    const QString problem = FChanged[spgUpdate] ? SettingsPagesProblem(View()) : QString();
    if (!problem.isEmpty()) {
        ThreadSafeMessageBox(QStringLiteral("Settings"), problem, MB_OK | MB_ICONERROR);
        PageControl1->setCurrentIndex(spgUpdate);
        return;
    }
    // Only the base class closes the dialog with the Accepted result that Execute waits for.
    TMasterForm::accept();
}

bool TSettingsGUI::Execute(QWidget* parent)
{
    const TCurrentLogger& logger = CurrentLogger();
    // The same settings object serves loading and storing, so it is created before the form and
    // lives until the end of the method.
    QSettings ini = ProgramSettings();
    TSettingsGUI form(parent);
    form.Show(LoadSettingsPages(ini, logger.TypeNr(), logger.GetSubTypeActive(), SubTypeIndex(),
                                !logger.RecorderNotSelected));
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // Receives the text for the message shown when ApplySettingsPages returns false. The write
    // callback reports its own failure, so that error does not come through here.
    QString told;
    const bool kept = ApplySettingsPages(form.View(), form.Changed(), ini, [] {
        QString error;
        if (!WriteTypeIniFile(&error))
            ThreadSafeMessageBox(QStringLiteral("Settings"), error, MB_OK | MB_ICONERROR);
    }, &told);
    if (!kept)
        ThreadSafeMessageBox(QStringLiteral("Settings"), told, MB_OK | MB_ICONERROR);
    // True means the user pressed OK; a failure to keep the settings has been shown by now and
    // does not change the result.
    return true;
}
