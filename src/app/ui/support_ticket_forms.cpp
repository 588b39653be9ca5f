/*
 * Takes a support ticket from the user's input to its delivery. RunSupportTicket captures the
 * screen and the system information, lets the compose dialog collect the rest, then hands
 * everything to a worker thread whose numbered signals drive the progress dialog. That dialog's
 * result code decides the closing message: 1 is sent, above 1 is cancelled, and anything else is a
 * failure, for which the package is saved to disk for sending by e-mail. In the compose dialog one
 * function builds the ticket for both the live attachment preview and the final result, so the two
 * follow the same rules.
 */
#include "app/ui/support_ticket_forms.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "link/program_workers.h"

namespace {

const QString NameKey = QStringLiteral("Support/Name");
const QString EmailKey = QStringLiteral("Support/Email");
// The width of the close cross at the left of a listed file.
constexpr int CrossWidth = 12;
const QString ShotFileFilter = QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.gif);;All Files (*)");

// QSettings can be neither copied nor moved, so this must stay a plain return of a temporary,
// which is built directly in the caller's object.
QSettings ProgramSettings()
{
    return QSettings(QStringLiteral("Veltara"), ApplicationName(ApplicationType()));
}

// A listed file: a small cross to remove it, then its name and folder.
class TFileItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem text(option);
        // The text starts 15 pixels in, which keeps it clear of both the cross (pixels 3 to 8) and
        // the click area that TCrossClick tests (up to CrossWidth, 12).
        text.rect.setLeft(option.rect.left() + 15);
        QStyledItemDelegate::paint(painter, text, index);
        // The painter is shared by the items of the view, so the changed pen must not leak into
        // the next one.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Text));
        const QRect cross(option.rect.left() + 3, option.rect.center().y() - 3, 6, 6);
        painter->drawLine(cross.topLeft(), cross.bottomRight());
        painter->drawLine(cross.topRight(), cross.bottomLeft());
        painter->restore();
    }
};

// Removes the item whose cross was clicked.
class TCrossClick : public QObject {
public:
    // Parented to the list, so it is deleted with it and FList stays valid for the filter's life.
    explicit TCrossClick(QListWidget* list, std::function<void()> changed)
        : QObject(list), FList(list), FChanged(std::move(changed))
    {
        // An item view gets its mouse events through its viewport; a filter on the list itself
        // would not see these clicks.
        list->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            // The position is relative to the viewport, which is what itemAt expects. A release at
            // x = 12 still removes the file, one at x = 13 is an ordinary click.
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            QListWidgetItem* item = FList->itemAt(pos);
            if (item && pos.x() <= CrossWidth) {
                // takeItem hands the item's ownership to the caller, so it has to be deleted here.
                // The callback comes after it, so that the preview is rebuilt without the file,
                // and the event is swallowed because its item is gone.
                delete FList->takeItem(FList->row(item));
                FChanged();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget* FList;
    std::function<void()> FChanged;
};

QListWidget* MakeFileList(const QString& name, QWidget* parent, std::function<void()> changed)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    // The view does not take ownership of a delegate; the list as its parent does.
    list->setItemDelegate(new TFileItemDelegate(list));
    new TCrossClick(list, std::move(changed));
    return list;
}

// Reads the absolute paths that AddFiles stores under Qt::UserRole; the visible text is a label
// and is not parsed.
QStringList PathsOf(const QListWidget* list)
{
    QStringList paths;
    for (int i = 0; i < list->count(); ++i)
        paths << list->item(i)->data(Qt::UserRole).toString();
    return paths;
}

// An empty style sheet gives the field its normal look back, so the same call both sets and clears
// the mark.
void MarkRequired(QLineEdit* edit, bool missing)
{
    edit->setStyleSheet(missing ? QStringLiteral("background-color: red;") : QString());
}

// True while a compose dialog is in its modal loop. Events are still served there, so a second
// request can arrive, and Execute refuses it.
bool ComposeShowing = false;

}  // namespace

// --- Compose ---------------------------------------------------------------------------

TComposeTicketForm::TComposeTicketForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ComposeTicketForm"));
    setWindowTitle(QStringLiteral("Submit Ticket"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    NameTxt = new QLineEdit(this);
    NameTxt->setObjectName(QStringLiteral("NameTxt"));
    EmailTxt = new QLineEdit(this);
    EmailTxt->setObjectName(QStringLiteral("EmailTxt"));
    CategoryCbo = new QComboBox(this);
    CategoryCbo->setObjectName(QStringLiteral("CategoryCbo"));
    CategoryCbo->addItems(TicketCategories());
    form->addRow(QStringLiteral("Name"), NameTxt);
    form->addRow(QStringLiteral("E-mail"), EmailTxt);
    form->addRow(QStringLiteral("Category"), CategoryCbo);
    layout->addLayout(form);

    auto* data = new QGroupBox(QStringLiteral("Include Recorder Data"), this);
    data->setObjectName(QStringLiteral("RecorderDataRdo"));
    auto* dataLayout = new QHBoxLayout(data);
    const char* dataNames[3] = {"None", "Current Recorder Sequence", "All Recorder Sequences"};
    for (int i = 0; i < 3; ++i) {
        RecorderDataRdo[i] = new QRadioButton(QString::fromLatin1(dataNames[i]), data);
        RecorderDataRdo[i]->setObjectName(QStringLiteral("RecorderDataRdo%1").arg(i));
        dataLayout->addWidget(RecorderDataRdo[i]);
        // A switch between two buttons toggles both, so the preview is rebuilt twice; the second
        // pass sees the final state. No button is checked during construction, which matters
        // because AttachmentsLst is created further down.
        connect(RecorderDataRdo[i], &QRadioButton::toggled, this, [this] { RefreshAttachments(); });
    }
    layout->addWidget(data);

    PageControl = new QTabWidget(this);
    auto* message = new QWidget(PageControl);
    auto* messageLayout = new QFormLayout(message);
    MessageSubjectTxt = new QLineEdit(message);
    MessageSubjectTxt->setObjectName(QStringLiteral("MessageSubjectTxt"));
    MessageDescriptionTxt = new QPlainTextEdit(message);
    MessageDescriptionTxt->setObjectName(QStringLiteral("MessageDescriptionTxt"));
    messageLayout->addRow(QStringLiteral("Subject"), MessageSubjectTxt);
    messageLayout->addRow(MessageDescriptionTxt);
    PageControl->addTab(message, QStringLiteral("Message"));

    auto changed = [this] { RefreshAttachments(); };
    // A page of listed files with the tool bar that adds them.
    auto filePage = [this, changed](const QString& title, const QString& actionText, const QString& actionName,
                                    const QString& listName, QListWidget** list, QAction** add) {
        // The new list and action go back through the two pointer arguments. The page is returned
        // so that the caller can put more below the list, as is done for the other files.
        auto* page = new QWidget(PageControl);
        auto* pageLayout = new QVBoxLayout(page);
        auto* bar = new QToolBar(page);
        *add = bar->addAction(actionText);
        (*add)->setObjectName(actionName);
        *list = MakeFileList(listName, page, changed);
        pageLayout->addWidget(bar);
        pageLayout->addWidget(*list);
        PageControl->addTab(page, title);
        return page;
    };
    QAction* addImages = nullptr;
    QAction* addFiles = nullptr;
    filePage(QStringLiteral("Images (screenshots)"), QStringLiteral("Add Images"), QStringLiteral("AddImagesAct"),
             QStringLiteral("ImagesFileLst"), &ImagesFileLst, &addImages);
    QWidget* other = filePage(QStringLiteral("Other Files"), QStringLiteral("Add Files"), QStringLiteral("AddFilesAct"),
                              QStringLiteral("OtherFilesLst"), &OtherFilesLst, &addFiles);
    // The cast holds because filePage gives each page a QVBoxLayout.
    auto* otherLayout = static_cast<QVBoxLayout*>(other->layout());
    auto* otherData = new QGroupBox(QStringLiteral("Other Data"), other);
    auto* otherDataLayout = new QVBoxLayout(otherData);
    IncludeLogChk = new QCheckBox(QStringLiteral("Application Log Files"), otherData);
    IncludeLogChk->setObjectName(QStringLiteral("IncludeLogChk"));
    IncludeSSChk = new QCheckBox(QStringLiteral("Application Screenshot"), otherData);
    IncludeSSChk->setObjectName(QStringLiteral("IncludeSSChk"));
    IncludeInfoChk = new QCheckBox(QStringLiteral("System Information"), otherData);
    IncludeInfoChk->setObjectName(QStringLiteral("IncludeInfoChk"));
    IncludeIniChk = new QCheckBox(QStringLiteral("INI Files"), otherData);
    IncludeIniChk->setObjectName(QStringLiteral("IncludeIniChk"));
    for (QCheckBox* check : {IncludeLogChk, IncludeSSChk, IncludeInfoChk, IncludeIniChk}) {
        // Checked before the signal is connected: the slot fills AttachmentsLst, which does not
        // exist yet at this point.
        check->setChecked(true);
        otherDataLayout->addWidget(check);
        connect(check, &QCheckBox::toggled, this, changed);
    }
    otherLayout->addWidget(otherData);
    layout->addWidget(PageControl);

    layout->addWidget(new QLabel(QStringLiteral("Files that will be sent:"), this));
    AttachmentsLst = new QListWidget(this);
    AttachmentsLst->setObjectName(QStringLiteral("AttachmentsLst"));
    layout->addWidget(AttachmentsLst);

    auto* buttons = new QHBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    // OK goes through the field check instead of straight to accept(), and as OK is the default
    // button, so does the Enter key.
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    FImageFolder = ProgramFile(QStringLiteral("Screenshots"));
    // Created up front so that the picture dialog has a folder to open in; an existing folder is
    // left as it is.
    QDir().mkpath(FImageFolder);
    // A cancelled file dialog returns an empty list, which adds nothing.
    connect(addImages, &QAction::triggered, this, [this] {
        AddImageFiles(QFileDialog::getOpenFileNames(this, QStringLiteral("Add Images"), FImageFolder, ShotFileFilter));
    });
    connect(addFiles, &QAction::triggered, this, [this] {
        AddOtherFiles(QFileDialog::getOpenFileNames(this, QStringLiteral("Add Files"), ProgramFolder(),
                                                    QStringLiteral("All Files (*)")));
    });
}

// Returns false for Cancel and also when a compose dialog is already up. The caller's ticket is
// written only on OK, and is read from the widgets before the local form is destroyed.
bool TComposeTicketForm::Execute(TTicket* pTicket, int pDataOptions, QWidget* parent)
{
    if (ComposeShowing)
        return false;
    TComposeTicketForm form(parent);
    form.Reset(pDataOptions);
    ComposeShowing = true;
    const bool ok = form.exec() == QDialog::Accepted;
    ComposeShowing = false;
    if (ok)
        *pTicket = form.Ticket();
    return ok;
}

void TComposeTicketForm::Reset(int dataOptions)
{
    const QSettings settings = ProgramSettings();
    for (QLineEdit* edit : {NameTxt, EmailTxt, MessageSubjectTxt})
        MarkRequired(edit, false);
    NameTxt->setText(settings.value(NameKey).toString());
    EmailTxt->setText(settings.value(EmailKey).toString());
    CategoryCbo->setCurrentIndex(0);
    // Each radio button is enabled by its own bit in dataOptions, with the array index matching
    // the button's index.
    const int bits[3] = {rdsNone, rdsSequence, rdsAll};
    for (int i = 0; i < 3; ++i)
        RecorderDataRdo[i]->setEnabled((dataOptions & bits[i]) != 0);
    // The current sequence is preferred, then all sequences, then none. With rdsSequence and
    // rdsAll both set, button 1 is chosen; with rdsAll but not rdsSequence, button 2.
    RecorderDataRdo[(dataOptions & rdsSequence) ? 1 : ((dataOptions & rdsAll) ? 2 : 0)]->setChecked(true);
    MessageSubjectTxt->clear();
    MessageDescriptionTxt->clear();
    ImagesFileLst->clear();
    OtherFilesLst->clear();
    PageControl->setCurrentIndex(0);
    NameTxt->setFocus();
    // Needed although checking a button may already have refreshed the preview: that happened
    // before the file lists were cleared, and clearing them does not call the change callback.
    RefreshAttachments();
}

void TComposeTicketForm::AddImageFiles(const QStringList& paths)
{
    AddFiles(ImagesFileLst, paths);
}

void TComposeTicketForm::AddOtherFiles(const QStringList& paths)
{
    AddFiles(OtherFilesLst, paths);
}

void TComposeTicketForm::AddFiles(QListWidget* list, const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString text = info.fileName() + QStringLiteral(" (") + QDir::toNativeSeparators(info.absolutePath()) +
                             QLatin1Char(')');
        if (!list->findItems(text, Qt::MatchExactly).isEmpty())
            continue;
        auto* item = new QListWidgetItem(text, list);
        // The absolute path is kept for PathsOf, so that the file is still found if the working
        // directory changes.
        item->setData(Qt::UserRole, info.absoluteFilePath());
    }
    RefreshAttachments();
}

// Rebuilds the preview from scratch out of a ticket made from the current input, so Ticket() has
// to work on a half-filled form. An entry with no source path is shown by its archive name alone.
void TComposeTicketForm::RefreshAttachments()
{
    AttachmentsLst->clear();
    for (const TTicketEntry& e : TicketAttachments(Ticket(), CurrentTicketSources()))
        AttachmentsLst->addItem(e.SourcePath.isEmpty() ? e.ArchiveName
                                                       : e.ArchiveName + QStringLiteral("  <- ") + e.SourcePath);
}

// Reads the widgets without changing them or checking for empty fields; that check belongs to
// OkBtnClick.
TTicket TComposeTicketForm::Ticket() const
{
    TTicket t;
    t.FName = NameTxt->text();
    t.FEmail = EmailTxt->text();
    t.FTopic = TicketTopic(CategoryCbo->currentIndex());
    t.FSubject = MessageSubjectTxt->text();
    // The category, the user's text and the file labels are joined into one message with carriage
    // returns between them. With one picture listed it ends in "Included Files:\ra.png (/tmp)";
    // with no files the heading still stands, followed by nothing.
    QString message = QStringLiteral("Category: ") + CategoryCbo->currentText() + QStringLiteral("\r\r") +
                      MessageDescriptionTxt->toPlainText() + QStringLiteral("\r\rIncluded Files:");
    for (const QListWidget* list : {ImagesFileLst, OtherFilesLst})
        for (int i = 0; i < list->count(); ++i)
            message += QLatin1Char('\r') + list->item(i)->text();
    t.FMessage = message;
    t.FApplicationLogs = IncludeLogChk->isChecked();
    t.FApplicationSS = IncludeSSChk->isChecked();
    t.FSystemInformation = IncludeInfoChk->isChecked();
    t.FApplicationIni = IncludeIniChk->isChecked();
    // The counterpart of the button order in Reset: 1 is the current sequence, 2 is all, and
    // anything else counts as none.
    t.FRecorderData = RecorderDataRdo[1]->isChecked() ? rdSequence : (RecorderDataRdo[2]->isChecked() ? rdAll : rdNone);
    t.FImageFiles = PathsOf(ImagesFileLst);
    t.FOtherFiles = PathsOf(OtherFilesLst);
    return t;
}

void TComposeTicketForm::OkBtnClick()
{
    bool missing = false;
    // The loop does not stop at the first empty field, so one click marks all the missing ones and
    // clears the mark of those filled in since.
    for (QLineEdit* edit : {NameTxt, EmailTxt, MessageSubjectTxt}) {
        const bool empty = edit->text().isEmpty();
        MarkRequired(edit, empty);
        missing = missing || empty;
    }
    if (missing) {
        ThreadSafeMessageBox(windowTitle(), QStringLiteral("Fields marked in red cannot be empty!"),
                             MB_OK | MB_ICONWARNING);
        // The dialog stays open and nothing has been stored yet.
        return;
    }
    QSettings settings = ProgramSettings();
    // Name and e-mail are remembered for the next Reset as soon as OK is accepted, even if the
    // sending is cancelled or fails later.
    ChangeSettingsLogged(settings, [this](QSettings& ASettings) {
        ASettings.setValue(NameKey, NameTxt->text());
        ASettings.setValue(EmailKey, EmailTxt->text());
    });
    accept();
}

// --- Progress ------------------------------------------------------------------------------

TStatusDebugForm::TStatusDebugForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StatusDebugForm"));
    setWindowTitle(QStringLiteral("Submitting Ticket"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    // 2 is the cancel code. It must differ from 0 and 1, which RunSupportTicket takes as failed
    // and sent.
    connect(Button1, &QPushButton::clicked, this, [this] { done(2); });
    resize(360, 120);
}

// Escape and the window's close button end up here. The base class would finish with 0, and the
// cancelled ticket would then be reported as a failure to send.
void TStatusDebugForm::reject()
{
    done(2);
}

int TStatusDebugForm::Execute(TTicketThread* pThread, QWidget* parent)
{
    TStatusDebugForm form(parent);
    // Connected before the thread starts, so that no signal is missed, and queued, so that the
    // slot touches the widgets in the dialog's own thread.
    connect(pThread, &TTicketThread::Signal, &form, &TStatusDebugForm::HandleSignal, Qt::QueuedConnection);
    form.Label1->setText(QStringLiteral("Initializing"));
    form.ProgressBar1->setRange(0, 1);
    form.ProgressBar1->setValue(0);
    pThread->start();
    const int result = form.exec();
    // Only a cancel asks the thread to stop. It may still be running when this returns, so the
    // caller has to wait for it before destroying it.
    if (result > 1)
        pThread->Abort();
    return result;
}

// Signal 0 ends the dialog with value as its result, 1 to 4 begin a step whose total is value, and
// 5 advances the current step by value. Other numbers are ignored.
void TStatusDebugForm::HandleSignal(int signal, qint64 value)
{
    // The empty first slot lets the signal number serve as the index; it is not read, since signal
    // 0 returns before the lookup.
    static const char* const operations[] = {nullptr, "Compressing Data", "Connecting", "Transmitting Data",
                                             "Waiting For Reply"};
    if (signal == 0) {
        // Once the user has cancelled, a late end signal must not replace the result.
        if (isVisible())
            done(static_cast<int>(value));
        return;
    }
    if (signal >= 1 && signal <= 4) {
        Label1->setText(QString::fromLatin1(operations[signal]));
        // The bar counts in int, so a larger total is capped: 3,000,000,000 becomes 2,147,483,647.
        // A total of 0 makes the range 0 to 0, which Qt shows as a busy indicator.
        ProgressBar1->setRange(0, static_cast<int>(std::min<qint64>(value, INT_MAX)));
        ProgressBar1->setValue(0);
    } else if (signal == 5) {
        // The sum is formed in 64 bits and then held at the maximum: 900 of 1000 plus 300 gives
        // 1000.
        ProgressBar1->setValue(static_cast<int>(std::min<qint64>(ProgressBar1->value() + value, ProgressBar1->maximum())));
    }
}

// --- The flow ------------------------------------------------------------------------------

QByteArray CaptureScreenJpeg(QWidget* fallback)
{
    // Tries the whole primary screen first. Where the platform does not allow that the pixmap is
    // null, and the given window is drawn instead. If neither yields a picture, the save writes
    // nothing and the result is an empty array.
    QPixmap shot;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        shot = screen->grabWindow(0);
    if (shot.isNull() && fallback)
        shot = fallback->grab();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "JPG");
    return jpeg;
}

void RunSupportTicket(QWidget* parent)
{
    // Taken before the compose dialog opens, so that the picture shows what the user was looking
    // at and not the dialog.
    const QByteArray jpg = CaptureScreenJpeg(parent);
    const QByteArray print = SystemInformation();
    TTicket ticket;
    // Nothing has been started or saved at this point, so a cancelled form needs no message.
    if (!TComposeTicketForm::Execute(&ticket, CurrentRecorderDataOptions(), parent))
        return;

    const QSettings settings = ProgramSettings();
    const QString host = settings.value(QLatin1String(TicketServerSettingKey)).toString();
    const quint16 port = TicketPortSetting(settings);
    TTicketThread thread(ticket, jpg, print, CurrentTicketSources(), host, port);
    TrackProgramWorker(&thread);
    const int result = TStatusDebugForm::Execute(&thread, parent);
    // The thread is a local object and its archive is read below, so it has to be finished before
    // either happens, after a cancel as well.
    WaitForWorker(&thread);
    const QString caption = QStringLiteral("Submit Ticket");
    if (result == 1) {
        ThreadSafeMessageBox(caption,
                             QStringLiteral("We have received your ticket request.\rA notification has been sent to "
                                            "your email"),
                             MB_OK | MB_ICONINFORMATION);
    } else if (result > 1) {
        ThreadSafeMessageBox(caption, QStringLiteral("Operation canceled"), MB_OK | MB_ICONINFORMATION);
    } else {
        // Reached on failure: the package is put in a file so that the user can still send it by
        // hand.
        const QString path = ProgramFile(QStringLiteral("ticket.zip"));
        QString error;
        const QString server = TicketServerLine(host, port);
        // An empty archive is not written at all; it takes the same message as a failed save.
        if (thread.Archive().isEmpty() || !thread.SaveToFile(path, &error)) {
            // The texts go into one arg() call, which fills the places in a single pass. With
            // chained calls, a "%2" inside the path would itself be replaced.
            ThreadSafeMessageBox(caption,
                                 QStringLiteral("Failed to send ticket!\rThe package could not be saved as %1: %2\r%3")
                                     .arg(QDir::toNativeSeparators(path), error, server),
                                 MB_OK | MB_ICONERROR);
            return;
        }
        ThreadSafeMessageBox(caption,
                             QStringLiteral("Failed to send ticket!\rPlease email us at ") +
                                 QLatin1String(SupportEmailAddress) +
                                 QStringLiteral(" and add the following file as attachement\r") +
                                 QDir::toNativeSeparators(path) + QLatin1Char('\r') + server,
                             MB_OK | MB_ICONERROR);
    }
}
