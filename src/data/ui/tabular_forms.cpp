/*
 * Gathers opened files into tabbed windows, one window per key and registry. OpenTextFile and
 * OpenGraphFile compute the key, get or create the window through TextWindows or GraphWindows, and
 * add a tab to it. Each window keeps FFilePaths parallel to its tabs, so whatever adds or removes
 * a tab must do the same to the paths. Tabs are changed with the tab widget's signals blocked, and
 * PageControl1Change is then called by hand once both lists agree. A window leaves its registry
 * when it closes or is destroyed, and a chart can also move out into a TPrintableForm.
 */
#include "data/ui/tabular_forms.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QUrl>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextCursor>
#include <QUrl>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <algorithm>

#include "data/data_set.h"
#include "data/report_print.h"
#include "data/ui/data_chart_frame.h"
#include "data/window_key.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"
#include "foundation/text_codec.h"

// ---- Registry -------------------------------------------------------------------

TTabularForm* TTabularWindowList::Find(const QString& AKey) const
{
    // FKeyList and FFormList are parallel: entry i of one belongs to entry i of the other. With
    // duplicate keys the earliest entry wins.
    for (size_t i = 0; i < FKeyList.size(); ++i)
        if (FKeyList[i] == AKey)
            return FFormList[i];
    return nullptr;
}

TTabularForm* TTabularWindowList::GetForm(const QString& AKey)
{
    if (TTabularForm* form = Find(AKey))
        return form;
    // The factory only builds the window; registering it is left to Add here, so a form's
    // constructor must not add itself or it would be listed twice.
    TTabularForm* form = FFactory(*this, AKey);
    Add(AKey, form);
    return form;
}

void TTabularWindowList::Add(const QString& AKey, TTabularForm* AForm)
{
    FKeyList.push_back(AKey);
    FFormList.push_back(AForm);
}

void TTabularWindowList::Remove(const QString& AKey)
{
    for (size_t i = 0; i < FKeyList.size(); ++i)
        if (FKeyList[i] == AKey) {
            // Both lists lose the same index, otherwise later keys would point to the wrong
            // windows. Returning at once also avoids going on with shifted indexes.
            FKeyList.erase(FKeyList.begin() + static_cast<std::ptrdiff_t>(i));
            FFormList.erase(FFormList.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void TTabularWindowList::RemoveForm(const TTabularForm* AForm)
{
    // Searches by pointer, so it finds the window whatever its key. A form that is no longer
    // listed is ignored.
    for (size_t i = 0; i < FFormList.size(); ++i)
        if (FFormList[i] == AForm) {
            FKeyList.erase(FKeyList.begin() + static_cast<std::ptrdiff_t>(i));
            FFormList.erase(FFormList.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

TTabularWindowList& TextWindows()
{
    // Built on the first call and kept until the program ends. OpenTextFile casts what this
    // registry returns to TTabularTextForm without a check, so only that type may be added to it.
    static TTabularWindowList list([](TTabularWindowList& AList, const QString& AKey) -> TTabularForm* {
        return new TTabularTextForm(AList, AKey);
    });
    return list;
}

TTabularWindowList& GraphWindows()
{
    // OpenGraphFile relies in the same way on this list holding TTabularGraphForm windows only.
    static TTabularWindowList list([](TTabularWindowList& AList, const QString& AKey) -> TTabularForm* {
        return new TTabularGraphForm(AList, AKey);
    });
    return list;
}

// ---- Tabbed window --------------------------------------------------------------

TTabularForm::TTabularForm(TTabularWindowList& AList, const QString& AKey)
    : QWidget(nullptr), FKey(AKey), FList(&AList)
{
    // Windows have no parent here, so Qt has to delete them after they close; the destructor then
    // runs without any owner calling it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AKey);
    resize(961, 513);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setTabsClosable(true);
    PageControl1->setDocumentMode(true);
    layout->addWidget(PageControl1);
    // Created empty; the derived constructors add their own commands to it.
    FPopup = new QMenu(this);
    PageControl1->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControl1->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        const int tab = PageControl1->tabBar()->tabAt(APos);
        // The menu's commands act on the active tab, so the tab under the pointer is activated
        // before the menu opens. tabAt gives -1 beside the tabs, and the active tab then stays as
        // it is.
        if (tab >= 0)
            PageControl1->setCurrentIndex(tab);
        FPopup->popup(PageControl1->tabBar()->mapToGlobal(APos));
    });
    // The lambda makes a virtual call, so a chart window runs its own override and also activates
    // the chart.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    connect(PageControl1, &QTabWidget::tabCloseRequested, this, [this](int AIndex) {
        // Pressing a tab's close button makes it the active tab first.
        PageControl1->setCurrentIndex(AIndex);
        CloseActiveTab();
    });
}

TTabularForm::~TTabularForm()
{
    // FList is already null when the window went through closeEvent; this covers a form deleted
    // without being closed.
    if (FList)
        FList->RemoveForm(this);
}

int TTabularForm::TabCount() const
{
    return PageControl1->count();
}

int TTabularForm::ActiveTab() const
{
    return PageControl1->currentIndex();
}

void TTabularForm::SetActiveTab(int AIndex)
{
    PageControl1->setCurrentIndex(AIndex);
}

QString TTabularForm::CaptionFor(const QString& AFilePath) const
{
    const QFileInfo info(AFilePath);
    // For a text window, "/data/a.txt" gives: Text "a.txt (/data)".
    return GetType() + QStringLiteral(" \"") + info.fileName() + QStringLiteral(" (") + info.path() +
           QStringLiteral(")\"");
}

void TTabularForm::AddTab(const QString& AFilePath, QWidget* AContent)
{
    // addTab puts the page last, so appending the path gives it the same index as its tab.
    FFilePaths.append(AFilePath);
    // Without the block, currentChanged would run PageControl1Change from in here, and for a chart
    // that means FormActivate before FormShow. Both AddFile methods call PageControl1Change
    // themselves when they are done.
    const QSignalBlocker block(PageControl1);
    const int index = PageControl1->addTab(AContent, QFileInfo(AFilePath).fileName());
    PageControl1->setTabToolTip(index, AFilePath);
    PageControl1->setCurrentIndex(index);
}

void TTabularForm::PageControl1Change()
{
    const int index = PageControl1->currentIndex();
    // The index is -1 when there are no tabs; the title is then left alone.
    if (index >= 0)
        setWindowTitle(CaptionFor(FFilePaths.value(index)));
}

void TTabularForm::CloseActiveTab()
{
    const int index = PageControl1->currentIndex();
    if (index < 0)
        return;
    // The path goes before the tab does, and signals stay blocked during the removal, so no
    // handler looks up a path while the two lists differ by one.
    FFilePaths.removeAt(index);
    QWidget* page = PageControl1->widget(index);
    {
        const QSignalBlocker block(PageControl1);
        PageControl1->removeTab(index);
    }
    // A chart frees its data set with it.
    delete page;
    // With the last tab gone there is nothing to select or to take a caption from, so the window
    // closes and the method ends.
    if (PageControl1->count() == 0) {
        CloseChildWindow(this);
        return;
    }
    {
        const QSignalBlocker block(PageControl1);
        // The left neighbour becomes active: closing tab 2 selects tab 1, and closing tab 0
        // selects the new tab 0.
        PageControl1->setCurrentIndex(std::max(0, index - 1));
    }
    // The signals were blocked, so the title, and in a chart window the chart's activation, are
    // brought up to date here.
    PageControl1Change();
}

void TTabularForm::closeEvent(QCloseEvent* AEvent)
{
    // Deletion after a close comes later, from the event loop. Leaving the registry now makes a
    // file opened in between get a new window instead of this closing one. Clearing FList keeps
    // the destructor from removing it again.
    if (FList) {
        FList->RemoveForm(this);
        FList = nullptr;
    }
    QWidget::closeEvent(AEvent);
}

void TTabularForm::changeEvent(QEvent* AEvent)
{
    // Refreshes the title when the window gains activation, not when it loses it; a chart window
    // also runs its chart's FormActivate.
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
        PageControl1Change();
    QWidget::changeEvent(AEvent);
}

// ---- Text window ----------------------------------------------------------------

TTabularTextForm::TTabularTextForm(TTabularWindowList& AList, const QString& AKey) : TTabularForm(AList, AKey)
{
    FPopup->addAction(QStringLiteral("Copy"), this, [this] { Copy1Click(); });
    FPopup->addAction(QStringLiteral("Print"), this, [this] { Print(); });
    FPopup->addSeparator();
    FPopup->addAction(QStringLiteral("Close tab"), this, [this] { CloseActiveTab(); });
}

TTabularTextForm* TTabularTextForm::OpenTextFile(const QString& AFilePath, QString* AError)
{
    QString text;
    try {
        text = ReadTextFile(AFilePath);
    } catch (const EFileError& e) {
        if (AError)
            *AError = e.Message();
        return nullptr;
    }
    // Reached only after a successful read, so a failure neither creates a window nor adds a tab
    // to one.
    auto* form = static_cast<TTabularTextForm*>(TextWindows().GetForm(GetWindowKey(AFilePath)));
    form->AddFile(AFilePath, text);
    return form;
}

void TTabularTextForm::AddFile(const QString& AFilePath, const QString& AText)
{
    // Has no parent yet; the tab widget takes ownership when AddTab inserts it.
    auto* memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo->setTabChangesFocus(false);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    memo->setFont(font);
    memo->setPlainText(AText);
    AddTab(AFilePath, memo);
    PageControl1Change();
    ShowChildWindow(this);
}

QPlainTextEdit* TTabularTextForm::Memo(int AIndex) const
{
    return qobject_cast<QPlainTextEdit*>(PageControl1->widget(AIndex));
}

void TTabularTextForm::GetInfo(QString& ACaption, QString& AText) const
{
    const int index = PageControl1->currentIndex();
    ACaption = PageControl1->tabText(index).trimmed();
    // Without tabs the index is -1 and Memo returns null, so both the caption and the text come
    // out empty.
    const QPlainTextEdit* memo = Memo(index);
    if (!memo) {
        AText.clear();
        return;
    }
    const QTextCursor cursor = memo->textCursor();
    // Goes through the document fragment because QTextCursor::selectedText() would separate lines
    // with U+2029 instead of line feeds.
    AText = cursor.hasSelection() ? cursor.selection().toPlainText() : memo->toPlainText();
}

void TTabularTextForm::Copy1Click()
{
    QPlainTextEdit* memo = Memo(PageControl1->currentIndex());
    if (!memo)
        return;
    if (memo->textCursor().hasSelection()) {
        memo->copy();
        return;
    }
    // With nothing selected the whole text is copied by selecting it for a moment. Clearing the
    // selection afterwards leaves the cursor at the end of the text.
    memo->selectAll();
    memo->copy();
    QTextCursor cursor = memo->textCursor();
    cursor.clearSelection();
    memo->setTextCursor(cursor);
}

TTabularTextForm::TPrintFields TTabularTextForm::PrintFields() const
{
    TPrintFields f;
    QString text;
    GetInfo(f.Title, text);
    f.AppTitle = ApplicationName(ApplicationType());
    f.Text = ReportPrintText(text);
    return f;
}

void TTabularTextForm::FillPrintDocument(QTextDocument& ADocument) const
{
    const TPrintFields f = PrintFields();
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(9);
    ADocument.setDefaultFont(font);
    // Title, program name and text are escaped because the page is built as HTML: a file named
    // "a<b.txt" would otherwise be read as markup.
    QString head = QStringLiteral("<h3>") + f.Title.toHtmlEscaped() + QStringLiteral("</h3><p>");
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // The resource name must match the src of the img tag below, as that is how the document
        // finds the picture.
        ADocument.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("appicon")), icon.pixmap(32).toImage());
        head += QStringLiteral("<img src=\"appicon\"> ");
    }
    head += f.AppTitle.toHtmlEscaped() + QStringLiteral("</p>");
    // The pre element keeps the spaces and line breaks that line up a report's columns.
    ADocument.setHtml(head + QStringLiteral("<pre>") + f.Text.toHtmlEscaped() + QStringLiteral("</pre>"));
}

void TTabularTextForm::PrintTo(QPrinter& APrinter) const
{
    QTextDocument doc;
    FillPrintDocument(doc);
    doc.print(&APrinter);
}

void TTabularTextForm::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    // The preview emits paintRequested whenever it needs the pages, for example after a change of
    // paper, so the document is rebuilt each time from the active tab and its selection.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* APrinter) { PrintTo(*APrinter); });
    preview.exec();
}

// ---- Chart window ---------------------------------------------------------------

TTabularGraphForm::TTabularGraphForm(TTabularWindowList& AList, const QString& AKey) : TTabularForm(AList, AKey)
{
    FPopup->addAction(QStringLiteral("Move to a new window"), this, [this] { Movetoanewwindow1Click(); });
    FPopup->addSeparator();
    FPopup->addAction(QStringLiteral("Close tab"), this, [this] { CloseActiveTab(); });
}

TTabularGraphForm* TTabularGraphForm::OpenGraphFile(std::unique_ptr<TData> AData, bool AIsHatFile)
{
    if (!AData)
        return nullptr;
    // What the file holds is shown; what it lacked is said once, to the
    // user and in the event log, whichever command opened it.
    const QString notice = AData->ReadWarning();
    AData->SetReadWarning(QString());
    auto* form = static_cast<TTabularGraphForm*>(GraphWindows().GetForm(GetWindowKey(AData->FullPath())));
    form->AddFile(std::move(AData), AIsHatFile);
    if (!notice.isEmpty()) {
        EventLog::RegisterEvent(notice);
        ThreadSafeMessageBox(QStringLiteral("Data file"), notice, MB_OK | MB_ICONWARNING);
    }
    return form;
}

TTabularGraphForm* TTabularGraphForm::OpenDataFile(const QString& AFilePath, bool AIsHatFile, QString* AError)
{
    std::unique_ptr<TData> data;
    try {
        data = TData::CreateFromFile(AFilePath);
    } catch (const EFileError& e) {
        if (AError)
            *AError = e.Message();
        return nullptr;
    } catch (const EConvertError& e) {
        if (AError)
            *AError = e.Message();
        return nullptr;
    } catch (const std::exception& e) {
        // what() need not name the file, so the path is put in front of it.
        if (AError)
            *AError = AFilePath + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        return nullptr;
    }
    return OpenGraphFile(std::move(data), AIsHatFile);
}

void TTabularGraphForm::AddFile(std::unique_ptr<TData> AData, bool AIsHatFile)
{
    // Copied first because the next line gives the data set away to the frame.
    const QString path = AData->FullPath();
    auto* frame = new TDataChartFrame(nullptr, std::move(AData), AIsHatFile);
    AddTab(path, frame);
    ShowChildWindow(this);
    // The order matters: the frame is in its tab and the window shown before FormShow runs, and
    // PageControl1Change comes last because it calls FormActivate.
    frame->FormShow();
    PageControl1Change();
}

TDataChartFrame* TTabularGraphForm::Frame(int AIndex) const
{
    // Null for an index without a page and for a page that is not a chart, such as the placeholder
    // used while moving a chart; callers test for it.
    return qobject_cast<TDataChartFrame*>(PageControl1->widget(AIndex));
}

void TTabularGraphForm::PageControl1Change()
{
    TTabularForm::PageControl1Change();
    if (TDataChartFrame* frame = Frame(PageControl1->currentIndex()))
        frame->FormActivate();
}

void TTabularGraphForm::Print()
{
    if (TDataChartFrame* frame = Frame(PageControl1->currentIndex()))
        frame->PrintBtnClick();
}

QWidget* TTabularGraphForm::Movetoanewwindow1Click()
{
    TDataChartFrame* frame = Frame(PageControl1->currentIndex());
    if (!frame)
        return nullptr;
    auto* window = new TPrintableForm;
    window->setWindowTitle(windowTitle());
    window->resize(size());
    // The frame leaves its tab for the new window; closing that window
    // frees the frame and its data set.
    const int index = PageControl1->currentIndex();
    {
        const QSignalBlocker block(PageControl1);
        PageControl1->removeTab(index);
    }
    // The layout made in the TPrintableForm constructor takes the frame in, which makes the new
    // window its parent and owner.
    window->layout()->addWidget(frame);
    // Holds a plain pointer to the frame, which is valid as long as the frame remains a child of
    // this window.
    window->OnPrint = [frame] { frame->PrintBtnClick(); };
    // The tab is now empty: put a placeholder back so that closing the tab
    // keeps the tab list and the paths in step.
    {
        const QSignalBlocker block(PageControl1);
        PageControl1->insertTab(index, new QWidget, QString());
        PageControl1->setCurrentIndex(index);
    }
    // With three tabs and tab 1 moved, the removal left 2 tabs for 3 paths and the placeholder
    // made it 3 and 3; closing it gives 2 and 2. If it was the only tab, this window closes as
    // well.
    CloseActiveTab();
    ShowChildWindow(window);
    return window;
}

// ---- Printable window -----------------------------------------------------------

TPrintableForm::TPrintableForm(QWidget* AParent) : QWidget(AParent)
{
    // Created without a parent by the move command, so closing it must also free it and the chart
    // inside.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("PrintableForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}
