#pragma once
#include <QHash>
#include <QString>
#include <QWidget>

#include "data/logger_group.h"

class QAction;
class QGroupBox;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The user's window onto the open recorder group: the "Group View" panel
// (tool bar and tree of the group and its members) and the "Group" menu.
// The viewer listens to the open group; every change is posted to itself
// and shown after the group operation that made it has finished. Created
// once at start-up and kept until the program ends; its destruction frees
// the open group.
class TGroupViewerForm : public QWidget, public IGroupListener {
    Q_OBJECT
public:
    explicit TGroupViewerForm(QWidget* parent = nullptr);
    ~TGroupViewerForm() override;

    // The one viewer (null before start-up made it and after it is gone).
    static TGroupViewerForm* Instance();

    // Asks for name and description of a new group and creates it as the
    // open group; false when the user cancelled.
    bool CreateNewGroup();

    void OnGroupChanged(TLoggerGroup* pGroup, eGroupField pField) override;
    void OnLoggerChanged(rLogger* pLogger, eLoggerField pField) override;

    QMenu* GroupMenu() const { return Group1; }
    QGroupBox* Panel() const { return GroupPnl; }
    QTreeWidget* Tree() const { return TreeView1; }
    QAction* Action(const QString& AName) const { return FActions.value(AName); }
    // The node texts of the tree, depth first, children indented by two
    // blanks per level (what the user reads, for tests and logs).
    QStringList TreeLines() const;

    // Handlers (the actions call them).
    void NewGrpExecute();
    void OpenGrpExecute();
    void OpenGroupFile(const QString& AFileName);
    void CloseGrpExecute();
    void ShowGrpExecute();
    void Send2TSExecute();
    void Send2OrvikExecute();

    // An edit of a node committed with AText (the tree's editor calls it).
    void NodeEdited(QTreeWidgetItem* ANode, const QString& AText);
    // The text an edit of the node starts from.
    QString EditText(QTreeWidgetItem* ANode) const;
    bool IsEditable(QTreeWidgetItem* ANode) const;

signals:
    // The panel wants to be shown or hidden (the main window's dock).
    void PanelVisibilityRequested(bool AVisible);

private:
    void Group1Click();
    void RefreshGroup(TLoggerGroup* AGroup);
    void AddMemberBranch(rLogger* ALogger);
    QTreeWidgetItem* MemberNode(rLogger* ALogger) const;
    bool IsCurrentMember(rLogger* ALogger) const;
    void HandleGroupChange(TLoggerGroup* AGroup, eGroupField AField);
    void HandleLoggerChange(rLogger* ALogger, eLoggerField AField);
    void ShowSendResult(int AResult);
    QAction* AddAction(const QString& AName, const QString& ACaption, const QString& AHint);

    QGroupBox* GroupPnl = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* SendGroupBtn = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QMenu* Group1 = nullptr;
    QMenu* SendPopupMenu = nullptr;
    QMenu* LoggerPopupMenu = nullptr;
    QHash<QString, QAction*> FActions;
};

// "yyyy.mm.dd hh:nn:ss", or "N/A" for a time not above 0.
QString GroupTimeText(TDateTime AValue);
