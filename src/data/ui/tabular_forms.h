#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "data/ui/child_windows.h"

class QMenu;
class QPlainTextEdit;
class QPrinter;
class QTextDocument;
class QTabWidget;
class TData;
class TDataChartFrame;
class TTabularForm;

// The registry that gathers files into tabbed windows by their key
// (GetWindowKey): one text window and one chart window per recorder.
class TTabularWindowList {
public:
    using TFactory = std::function<TTabularForm*(TTabularWindowList& AList, const QString& AKey)>;
    explicit TTabularWindowList(TFactory AFactory) : FFactory(std::move(AFactory)) {}

    // The window of the first entry with this key (compared exactly); a new
    // window for it when there is none.
    TTabularForm* GetForm(const QString& AKey);
    // The window of a key, or null.
    TTabularForm* Find(const QString& AKey) const;
    void Add(const QString& AKey, TTabularForm* AForm);
    // Removes the first entry with this key; an unknown key is ignored.
    void Remove(const QString& AKey);
    void RemoveForm(const TTabularForm* AForm);
    int Count() const { return static_cast<int>(FKeyList.size()); }

private:
    TFactory FFactory;
    std::vector<TTabularForm*> FFormList;
    std::vector<QString> FKeyList;
};

// Registries of the program's text and chart windows.
TTabularWindowList& TextWindows();
TTabularWindowList& GraphWindows();

// A window with one tab per file; closes itself with its last tab.
class TTabularForm : public QWidget, public IPrintable {
    Q_OBJECT
public:
    TTabularForm(TTabularWindowList& AList, const QString& AKey);
    ~TTabularForm() override;

    virtual QString GetType() const = 0;

    const QString& Key() const { return FKey; }
    int TabCount() const;
    int ActiveTab() const;
    void SetActiveTab(int AIndex);
    QString FilePath(int AIndex) const { return FFilePaths.value(AIndex); }
    QTabWidget* PageControl() const { return PageControl1; }
    QMenu* Popup() const { return FPopup; }
    // "Close tab" and the tabs' close buttons.
    void CloseActiveTab();

protected:
    void AddTab(const QString& AFilePath, QWidget* AContent);
    virtual void PageControl1Change();
    void closeEvent(QCloseEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    QString CaptionFor(const QString& AFilePath) const;

    QTabWidget* PageControl1;
    QMenu* FPopup;

private:
    QString FKey;
    TTabularWindowList* FList;
    QStringList FFilePaths;
};

// Reports and other text files, read-only, one tab each.
class TTabularTextForm : public TTabularForm {
    Q_OBJECT
public:
    TTabularTextForm(TTabularWindowList& AList, const QString& AKey);

    // Shows a text file in a new tab of the text window of its key. Null,
    // with the reason in AError, when the file cannot be read (no window is
    // opened then).
    static TTabularTextForm* OpenTextFile(const QString& AFilePath, QString* AError = nullptr);

    QString GetType() const override { return QStringLiteral("Text"); }
    void AddFile(const QString& AFilePath, const QString& AText);
    // Caption of the active tab and the text to print (the selection when
    // there is one).
    void GetInfo(QString& ACaption, QString& AText) const;
    // The printed report's fields: the tab's caption, the program's name and
    // the text as the report printer takes it (ReportPrintText).
    struct TPrintFields {
        QString Title;
        QString AppTitle;
        QString Text;
    };
    TPrintFields PrintFields() const;
    void Copy1Click();
    void Print() override;
    void PrintTo(QPrinter& APrinter) const;
    // The printed page: the tab's caption, the application's name and icon,
    // and the text of GetInfo made printable.
    void FillPrintDocument(QTextDocument& ADocument) const;
    QPlainTextEdit* Memo(int AIndex) const;
};

// Data sets as charts with their tables, one tab each.
class TTabularGraphForm : public TTabularForm {
    Q_OBJECT
public:
    TTabularGraphForm(TTabularWindowList& AList, const QString& AKey);

    // Shows a data set in a new tab of the chart window of its file's key;
    // the tab's chart takes ownership of it. A ReadWarning the set carries
    // is then shown in a box and written to the event log (once: it is
    // cleared).
    static TTabularGraphForm* OpenGraphFile(std::unique_ptr<TData> AData, bool AIsHatFile);
    // Reads a converted data file and shows it as OpenGraphFile does. Null,
    // with the reason in AError (file, line and what is wrong), when the
    // file cannot be read; no window is opened then.
    static TTabularGraphForm* OpenDataFile(const QString& AFilePath, bool AIsHatFile, QString* AError = nullptr);

    QString GetType() const override { return QStringLiteral("Chart"); }
    void AddFile(std::unique_ptr<TData> AData, bool AIsHatFile);
    TDataChartFrame* Frame(int AIndex) const;
    // Moves the active tab's chart into a window of its own.
    QWidget* Movetoanewwindow1Click();
    void Print() override;

protected:
    void PageControl1Change() override;
};

// A window holding one chart moved out of its tab; printable from the main
// window.
class TPrintableForm : public QWidget, public IPrintable {
    Q_OBJECT
public:
    explicit TPrintableForm(QWidget* AParent = nullptr);
    std::function<void()> OnPrint;
    void Print() override
    {
        if (OnPrint)
            OnPrint();
    }
};
