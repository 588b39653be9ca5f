/*
 * Shows the open logger group as a tree, with actions to create, open, close and send it. The
 * viewer is a listener of the group: edits go from the tree's delegate through NodeEdited to the
 * group, and the tree text follows only when the group's change message comes back. Those messages
 * are queued, so each handler first checks its pointer against the group open at that time. The
 * tree is addressed by position, so the node order must match the enums and the members' order
 * must match the loggers' indexes.
 */
#include "data/ui/group_viewer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "data/group_operations.h"
#include "data/group_sending.h"
#include "data/new_group_rules.h"
#include "data/ui/new_group_input_form.h"
#include "data/ui/open_ts_form.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"

namespace {

// QPointer turns null by itself when the widget is destroyed, so Instance() does not return a
// dangling pointer.
QPointer<TGroupViewerForm>& instance()
{
    static QPointer<TGroupViewerForm> viewer;
    return viewer;
}

const QString DescriptionLabel = QStringLiteral("Description: ");
// The flag is stored on the node under this role, and IsEditable reads it back. A node without it
// counts as not editable.
constexpr int EditableRole = Qt::UserRole + 1;
// Must equal the number of child constants below and of child nodes AddMemberBranch creates.
// HandleLoggerChange uses it to skip a branch that is not complete.
constexpr int MemberChildCount = 8;

// Top-level nodes.
enum { NameNode = 0, DescriptionNode = 1, CreatedNode = 2, MembersNode = 3 };
// Children of a member.
enum { RecorderChild, SequenceChild, DescriptionChild, StartedChild, RetrievedChild, DabChild, DatChild, MddChild };

// The tree's editor: starts from the node's value and hands the result to
// the viewer instead of writing it into the tree, which shows the change
// when it is announced.
class TGroupNodeDelegate : public QStyledItemDelegate {
public:
    // The tree is the parent because a view does not take ownership of its delegate.
    TGroupNodeDelegate(TGroupViewerForm* AViewer, QTreeWidget* ATree)
        : QStyledItemDelegate(ATree), FViewer(AViewer), FTree(ATree)
    {
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(FViewer->EditText(FTree->itemFromIndex(index)));
    }
    // The model argument is ignored on purpose. Until the group announces the change, the node
    // keeps its old text.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            FViewer->NodeEdited(FTree->itemFromIndex(index), line->text());
    }

private:
    TGroupViewerForm* FViewer;
    QTreeWidget* FTree;
};

QTreeWidgetItem* NewNode(QTreeWidgetItem* AParent, const QString& AText, bool AEditable)
{
    auto* node = new QTreeWidgetItem(AParent, QStringList{AText});
    node->setData(0, EditableRole, AEditable);
    if (AEditable)
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

// A group change that cannot be saved is shown; the viewer goes on.
bool Guarded(const std::function<void()>& AChange)
{
    // Only file errors are turned into a message and a false result. Any other exception passes
    // through to the caller.
    try {
        AChange();
        return true;
    } catch (const EFileError& e) {
        ThreadSafeMessageBox(QStringLiteral("Group"), e.Message(), MB_OK | MB_ICONERROR);
        return false;
    }
}

QString StartedText(const rLogger& L) { return QStringLiteral("Started: ") + GroupTimeText(L.FStarted); }
QString RetrievedText(const rLogger& L) { return QStringLiteral("Retrieved: ") + GroupTimeText(L.FRetrieved); }

}  // namespace

QString GroupTimeText(TDateTime AValue)
{
    // The negated test also sends NaN and negative values to "N/A", along with the zero of a time
    // that was not set.
    if (!(AValue > 0))
        return QStringLiteral("N/A");
    return FormatDateTime(QStringLiteral("yyyy.mm.dd hh:nn:ss"), AValue);
}

TGroupViewerForm::TGroupViewerForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GroupViewerForm"));
    instance() = this;

    GroupPnl = new QGroupBox(QStringLiteral("Group View"), this);
    GroupPnl->setObjectName(QStringLiteral("GroupPnl"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GroupPnl);

    QAction* newGrp = AddAction(QStringLiteral("NewGrp"), QStringLiteral("New Group"), QStringLiteral("Create New Group"));
    QAction* openGrp =
        AddAction(QStringLiteral("OpenGrp"), QStringLiteral("Open Group"), QStringLiteral("Open Existing Group"));
    QAction* sendGrp = AddAction(QStringLiteral("SendGrp"), QStringLiteral("Send Group To"),
                                 QStringLiteral("Send Group To Another Application"));
    QAction* closeGrp = AddAction(QStringLiteral("CloseGrp"), QStringLiteral("Close Group"), QStringLiteral("Close Group"));
    QAction* showGrp =
        AddAction(QStringLiteral("ShowGrp"), QStringLiteral("Show Group View"), QStringLiteral("Display Group View"));
    QAction* send2TS = AddAction(QStringLiteral("Send2TS"), QStringLiteral("Send To Trendsift"),
                                 QStringLiteral("Send Group To Trendsift"));
    QAction* send2Orvik =
        AddAction(QStringLiteral("Send2Orvik"), QStringLiteral("Send To Orvik"), QStringLiteral("Send Group To Orvik"));
    connect(newGrp, &QAction::triggered, this, &TGroupViewerForm::NewGrpExecute);
    connect(openGrp, &QAction::triggered, this, &TGroupViewerForm::OpenGrpExecute);
    connect(closeGrp, &QAction::triggered, this, &TGroupViewerForm::CloseGrpExecute);
    connect(showGrp, &QAction::triggered, this, &TGroupViewerForm::ShowGrpExecute);
    connect(send2TS, &QAction::triggered, this, &TGroupViewerForm::Send2TSExecute);
    connect(send2Orvik, &QAction::triggered, this, &TGroupViewerForm::Send2OrvikExecute);
    // No group is shown yet, so there is nothing to send or close. RefreshGroup and ShowGrpExecute
    // enable these two later.
    sendGrp->setEnabled(false);
    closeGrp->setEnabled(false);

    SendPopupMenu = new QMenu(this);
    SendPopupMenu->setObjectName(QStringLiteral("SendPopupMenu"));
    SendPopupMenu->addAction(send2TS);
    SendPopupMenu->addAction(send2Orvik);

    ToolBar1 = new QToolBar(GroupPnl);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addAction(newGrp);
    ToolBar1->addAction(openGrp);
    SendGroupBtn = new QToolButton(ToolBar1);
    SendGroupBtn->setObjectName(QStringLiteral("SendGroupBtn"));
    // The button takes its text and enabled state from this action. The action has no handler of
    // its own, since sending starts from the entries of the popup menu.
    SendGroupBtn->setDefaultAction(sendGrp);
    SendGroupBtn->setMenu(SendPopupMenu);
    SendGroupBtn->setPopupMode(QToolButton::InstantPopup);  // the click drops the menu
    ToolBar1->addWidget(SendGroupBtn);
    ToolBar1->addSeparator();
    ToolBar1->addAction(closeGrp);

    TreeView1 = new QTreeWidget(GroupPnl);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // Editing starts with the platform's edit key or the Edit menu entry. A double click does not
    // open the editor.
    TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TreeView1->setItemDelegate(new TGroupNodeDelegate(this, TreeView1));
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);

    LoggerPopupMenu = new QMenu(this);
    LoggerPopupMenu->setObjectName(QStringLiteral("LoggerPopupMenu"));
    QAction* edit = LoggerPopupMenu->addAction(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->setShortcut(QKeySequence(Qt::Key_F2));
    connect(edit, &QAction::triggered, this, [this] {
        // The flag is checked again here because the current node may be one that cannot be
        // edited, or there may be none.
        if (QTreeWidgetItem* node = TreeView1->currentItem(); node && IsEditable(node))
            TreeView1->editItem(node);
    });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
        QTreeWidgetItem* node = TreeView1->itemAt(at);
        if (!node)
            return;
        // Edit works on the current item, so the node under the mouse has to become current before
        // the menu opens.
        TreeView1->setCurrentItem(node);
        edit->setVisible(IsEditable(node));
        LoggerPopupMenu->popup(TreeView1->viewport()->mapToGlobal(at));
    });

    auto* inner = new QVBoxLayout(GroupPnl);
    inner->addWidget(ToolBar1);
    inner->addWidget(TreeView1);

    Group1 = new QMenu(QStringLiteral("Group"), this);
    Group1->setObjectName(QStringLiteral("Group1"));
    Group1->addAction(newGrp);
    Group1->addAction(openGrp);
    QMenu* sendTo = Group1->addMenu(QStringLiteral("Send Group To"));
    sendTo->setObjectName(QStringLiteral("SendTo1"));
    sendTo->menuAction()->setObjectName(QStringLiteral("SendTo1"));
    sendTo->addAction(send2TS);
    sendTo->addAction(send2Orvik);
    Group1->addSeparator();
    Group1->addAction(closeGrp);
    Group1->addAction(showGrp);
    connect(Group1, &QMenu::aboutToShow, this, &TGroupViewerForm::Group1Click);
    // The sub-menu follows the "Send Group To" action.
    connect(sendGrp, &QAction::enabledChanged, sendTo->menuAction(), &QAction::setEnabled);
    // The send action was disabled before the connection above existed, so no signal carried that
    // state over. It has to be set by hand once.
    sendTo->menuAction()->setEnabled(false);

    // The group dialogs and the send window of the engine's operations.
    SetGroupMemberAsker([](const QString& AProposed, QString& AAlias, QString& ADescription) {
        if (!TNewGroupInputForm::Execute(QStringLiteral("Add Sequence To Group"), QStringLiteral("Alias"), QString(),
                                         AProposed, false))
            return false;
        // The form keeps its input after Execute returns true, so alias and description are read
        // from the instance afterwards. On cancel the output arguments stay untouched.
        AAlias = TNewGroupInputForm::Instance()->Name();
        ADescription = TNewGroupInputForm::Instance()->GetDescription();
        return true;
    });
    // This callback captures the viewer, so the destructor has to clear it.
    SetNewGroupCreator([this] { return CreateNewGroup(); });
    SetTrendsiftHandOver([](const QString& APath) { TOpenTSForm::Execute(APath); });

    GroupPnl->setVisible(false);
}

TGroupViewerForm::~TGroupViewerForm()
{
    // The callbacks installed by the constructor go first, so that group operations cannot reach a
    // viewer that is being destroyed.
    SetGroupMemberAsker({});
    SetNewGroupCreator({});
    SetTrendsiftHandOver({});
    // The open group dies with the viewer; it must not call back into it.
    TLoggerGroup::SetActiveGroup(nullptr);
    // A viewer constructed later has replaced the pointer, and its registration must survive the
    // end of an older one.
    if (instance() == this)
        instance() = nullptr;
}

TGroupViewerForm* TGroupViewerForm::Instance()
{
    return instance();
}

QAction* TGroupViewerForm::AddAction(const QString& AName, const QString& ACaption, const QString& AHint)
{
    auto* a = new QAction(ACaption, this);
    a->setObjectName(AName);
    a->setToolTip(AHint);
    a->setStatusTip(AHint);
    // The handlers look actions up by this name, and a name that was not added yields a null
    // pointer that they do not check. Renaming an action means changing those lookups as well.
    FActions.insert(AName, a);
    return a;
}

// Returns false both when the dialog is cancelled and when the group's files cannot be written,
// the latter after a message. The tree is not filled here; that happens when the GF_Create message
// is handled.
bool TGroupViewerForm::CreateNewGroup()
{
    if (!TNewGroupInputForm::Execute(QStringLiteral("New Group"), QStringLiteral("Name"), NewGroupForbiddenChars(),
                                     QString(), true))
        return false;
    TNewGroupInputForm* f = TNewGroupInputForm::Instance();
    // Capturing by reference works because Guarded runs the function before it returns.
    return Guarded([&] {
        TLoggerGroup::Create2(f->Name(), f->GetDescription(),
                              {this, IniGroupListener(), FileGroupListener(), GetRFLoggerAddedListener()}, true,
                              ApplicationType());
    });
}

void TGroupViewerForm::Group1Click()
{
    // Refreshed each time the menu opens, so the state is right even if the active group changed
    // without a message. The sub-menu follows through the enabledChanged connection.
    FActions.value(QStringLiteral("SendGrp"))->setEnabled(ActiveGroup() != nullptr);
}

void TGroupViewerForm::NewGrpExecute()
{
    CreateNewGroup();
}

void TGroupViewerForm::OpenGrpExecute()
{
    const QString folder = ProgramFile(QStringLiteral("Groups"));
    // Creates the folder if needed, so the dialog has a place to start in before any group was
    // saved.
    QDir().mkpath(folder);
    const QString file = QFileDialog::getOpenFileName(window(), QStringLiteral("Open Group"), folder,
                                                      QStringLiteral("Groups (*.GRP *.grp)"));
    // Cancelling the dialog gives an empty name.
    if (!file.isEmpty())
        OpenGroupFile(file);
}

void TGroupViewerForm::OpenGroupFile(const QString& AFileName)
{
    try {
        // The viewer passes itself as a listener, and a GF_Open message then fills the tree and
        // shows the panel. If loading fails with a file error, it is reported under this dialog's
        // own title.
        TLoggerGroup::LoadFromFile(AFileName, {this, IniGroupListener(), FileGroupListener()}, true);
    } catch (const EFileError& e) {
        ThreadSafeMessageBox(QStringLiteral("Open Group"), e.Message(), MB_OK | MB_ICONERROR);
    }
}

void TGroupViewerForm::CloseGrpExecute()
{
    // Show and Close are enabled in turn: this method leaves Show available, ShowGrpExecute leaves
    // Close available. The tree itself is cleared by the GF_Close message, not here.
    FActions.value(QStringLiteral("ShowGrp"))->setEnabled(true);
    FActions.value(QStringLiteral("CloseGrp"))->setEnabled(false);
    GroupPnl->setVisible(false);
    emit PanelVisibilityRequested(false);
    Guarded([] { TLoggerGroup::Close(); });
}

void TGroupViewerForm::ShowGrpExecute()
{
    FActions.value(QStringLiteral("ShowGrp"))->setEnabled(false);
    FActions.value(QStringLiteral("CloseGrp"))->setEnabled(true);
    GroupPnl->setVisible(true);
    // The signal lets whoever hosts the viewer make room for the panel. Hiding the group box alone
    // does not change the host's layout.
    emit PanelVisibilityRequested(true);
}

void TGroupViewerForm::Send2TSExecute()
{
    ShowSendResult(SendGroupToApplication(ActiveGroup(), atTrendsift));
}

void TGroupViewerForm::Send2OrvikExecute()
{
    ShowSendResult(SendGroupToApplication(ActiveGroup(), atOrvik));
}

void TGroupViewerForm::ShowSendResult(int AResult)
{
    // Only gsOK gets the information icon; every other result is shown as a warning.
    ThreadSafeMessageBox(QStringLiteral("Send Group To"), SendResultMessage(AResult),
                         AResult == gsOK ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONWARNING);
}

// --- Change messages: posted, handled after the operation that made them.

void TGroupViewerForm::OnGroupChanged(TLoggerGroup* pGroup, eGroupField pField)
{
    // Queuing lets the group finish its operation before the tree is rebuilt, and runs the handler
    // in the viewer's thread. With the viewer as context object, Qt drops pending calls when it is
    // destroyed. The group pointer may be stale by then, so the handler must compare it before
    // using it.
    QMetaObject::invokeMethod(this, [this, pGroup, pField] { HandleGroupChange(pGroup, pField); },
                              Qt::QueuedConnection);
}

void TGroupViewerForm::OnLoggerChanged(rLogger* pLogger, eLoggerField pField)
{
    // The logger pointer can outlive its logger in the queue just as the group pointer can.
    // HandleLoggerChange looks it up in the open group first.
    QMetaObject::invokeMethod(this, [this, pLogger, pField] { HandleLoggerChange(pLogger, pField); },
                              Qt::QueuedConnection);
}

void TGroupViewerForm::HandleGroupChange(TLoggerGroup* AGroup, eGroupField AField)
{
    // A group freed in between is not touched: only the open group is shown.
    TLoggerGroup* open = ActiveGroup();
    switch (AField) {
    case GF_Open:
    case GF_Create:
        // A late message for a group that has since been closed or replaced is dropped.
        if (AGroup != open)
            return;
        RefreshGroup(open);
        ShowGrpExecute();
        break;
    case GF_Description:
        // The count check covers a description change that is handled before the tree was filled.
        if (AGroup == open && TreeView1->topLevelItemCount() > DescriptionNode)
            TreeView1->topLevelItem(DescriptionNode)->setText(0, DescriptionLabel + open->Description());
        break;
    case GF_Close:
        // The group now open is shown, not the one that closed. If none is open the tree is
        // emptied; if another was opened in the meantime, its content stays.
        RefreshGroup(open);
        break;
    }
}

// Compares addresses only and does not read the logger, so the pointer may belong to one already
// freed. Callers rely on this before they touch any field.
bool TGroupViewerForm::IsCurrentMember(rLogger* ALogger) const
{
    TLoggerGroup* open = ActiveGroup();
    if (!open)
        return false;
    for (int i = 0; i < open->LoggerCount(); ++i)
        if (open->GetLogger(i) == ALogger)
            return true;
    return false;
}

// A logger's FIndex doubles as its row under the Members node. Null means the tree is not filled
// or the logger has no branch yet. The logger is read here, so it must have passed
// IsCurrentMember.
QTreeWidgetItem* TGroupViewerForm::MemberNode(rLogger* ALogger) const
{
    if (TreeView1->topLevelItemCount() <= MembersNode)
        return nullptr;
    QTreeWidgetItem* members = TreeView1->topLevelItem(MembersNode);
    return ALogger->FIndex < members->childCount() ? members->child(ALogger->FIndex) : nullptr;
}

void TGroupViewerForm::HandleLoggerChange(rLogger* ALogger, eLoggerField AField)
{
    // Has to stay the first step, because everything after it reads the logger.
    if (!IsCurrentMember(ALogger))
        return;
    if (AField == LF_Added) {
        AddMemberBranch(ALogger);
        return;
    }
    QTreeWidgetItem* node = MemberNode(ALogger);
    // A null node means the change came before the branch was built. Nothing is lost, because
    // AddMemberBranch reads the current values when it runs.
    if (!node || node->childCount() < MemberChildCount)
        return;
    switch (AField) {
    case LF_Alias:
        node->setText(0, ALogger->FAlias);
        break;
    case LF_Description:
        node->child(DescriptionChild)->setText(0, DescriptionLabel + ALogger->FDescription);
        break;
    case LF_Started:
        node->child(StartedChild)->setText(0, StartedText(*ALogger));
        break;
    case LF_Retrieved:
        node->child(RetrievedChild)->setText(0, RetrievedText(*ALogger));
        break;
    case LF_Dab:
        node->child(DabChild)->setText(0, QStringLiteral("DAB: ") + ALogger->DabString());
        break;
    case LF_Dat:
        node->child(DatChild)->setText(0, QStringLiteral("DAT: ") + ALogger->DatString());
        break;
    case LF_Mdd:
        node->child(MddChild)->setText(0, QStringLiteral("MDD: ") + ALogger->MddString());
        break;
    case LF_Added:
        break;
    }
}

void TGroupViewerForm::RefreshGroup(TLoggerGroup* AGroup)
{
    // Also switches the toolbar button and the Group menu's sub-menu, which both follow this
    // action.
    FActions.value(QStringLiteral("SendGrp"))->setEnabled(AGroup != nullptr);
    TreeView1->clear();
    if (!AGroup)
        return;
    auto* root = TreeView1->invisibleRootItem();
    // The four nodes must be created in the order of the top-level enum, since other methods find
    // them by that position.
    NewNode(root, QStringLiteral("Name: ") + AGroup->GetName(), false);
    NewNode(root, DescriptionLabel + AGroup->Description(), true);
    NewNode(root, QStringLiteral("Created: ") + GroupTimeText(AGroup->Created()), false);
    // Must exist before the loop, because AddMemberBranch looks it up in the tree and does nothing
    // without it.
    QTreeWidgetItem* members = NewNode(root, QStringLiteral("Members"), false);
    for (int i = 0; i < AGroup->LoggerCount(); ++i)
        AddMemberBranch(AGroup->GetLogger(i));
    members->setExpanded(true);
}

void TGroupViewerForm::AddMemberBranch(rLogger* ALogger)
{
    // With no Members node the tree is empty, and the next refresh will include this logger.
    if (TreeView1->topLevelItemCount() <= MembersNode)
        return;
    QTreeWidgetItem* members = TreeView1->topLevelItem(MembersNode);
    // Opening a group with two loggers and then adding a third can queue GF_Open before LF_Added.
    // The refresh already builds all three branches, so the later message finds row 2 taken and
    // stops. Without a refresh, rows 0 and 1 exist, row 2 is missing, and the new node is appended
    // as exactly that row.
    if (MemberNode(ALogger))
        return;  // already shown (a refresh came first)
    const rLogger& L = *ALogger;
    QTreeWidgetItem* node = NewNode(members, L.FAlias, true);
    // The type is converted only if its stored number is a known one. Otherwise the recorder is
    // shown by serial number alone, without its letter.
    const QString recorder = IsLoggerTypeOrdinal(L.FType)
                                 ? TCurrentLogger::GetRecorderLetterAndSerial(L.Type(), L.FSerial)
                                 : TCurrentLogger::GetRecorderSerial(L.FSerial);
    // The eight children follow the order of the child enum, which HandleLoggerChange and
    // NodeEdited use as indexes. A new line needs a new constant at the same position and a higher
    // MemberChildCount.
    NewNode(node, QStringLiteral("Recorder: ") + recorder, false);
    NewNode(node, QStringLiteral("Sequence: ") + QString::number(L.FSequence), false);
    NewNode(node, DescriptionLabel + L.FDescription, true);
    NewNode(node, StartedText(L), false);
    NewNode(node, RetrievedText(L), false);
    NewNode(node, QStringLiteral("DAB: ") + L.DabString(), false);
    NewNode(node, QStringLiteral("DAT: ") + L.DatString(), false);
    NewNode(node, QStringLiteral("MDD: ") + L.MddString(), false);
}

// --- Editing

bool TGroupViewerForm::IsEditable(QTreeWidgetItem* ANode) const
{
    return ANode && ANode->data(0, EditableRole).toBool();
}

// Supplies the text the editor starts with. "Description: Tank 4" opens as "Tank 4", and the label
// is put back when the change message updates the node. An alias node has no label and is returned
// whole.
QString TGroupViewerForm::EditText(QTreeWidgetItem* ANode) const
{
    if (!ANode)
        return QString();
    const QString text = ANode->text(0);
    // A description node is edited without its label.
    return text.startsWith(DescriptionLabel) && IsEditable(ANode) ? text.mid(DescriptionLabel.size()) : text;
}

// Finds out what was edited from the node's depth: a top-level node is the group's description, a
// child of Members is an alias, and one level deeper is a member's description. The tree is not
// written here.
void TGroupViewerForm::NodeEdited(QTreeWidgetItem* ANode, const QString& AText)
{
    TLoggerGroup* open = ActiveGroup();
    if (!open || !IsEditable(ANode))
        return;
    QTreeWidgetItem* parent = ANode->parent();
    if (!parent) {
        if (TreeView1->indexOfTopLevelItem(ANode) == DescriptionNode)
            Guarded([&] { open->SetDescription(AText); });
        return;
    }
    QTreeWidgetItem* members = TreeView1->topLevelItem(MembersNode);
    if (parent == members) {
        const int index = members->indexOfChild(ANode);
        // The tree can lag behind the group while messages are queued, so the row is checked
        // against the current number of loggers.
        if (index >= 0 && index < open->LoggerCount())
            Guarded([&] { open->GetLogger(index)->SetAlias(AText); });
    } else if (parent->parent() == members && parent->indexOfChild(ANode) == DescriptionChild) {
        // The logger is identified by the row of the parent branch, not by the row of the edited
        // line.
        const int index = members->indexOfChild(parent);
        if (index >= 0 && index < open->LoggerCount())
            Guarded([&] { open->GetLogger(index)->SetDescription(AText); });
    }
}

// Returns the tree as text, indented by two spaces per level: "Members" has none, an alias has two
// and its "Recorder" line has four. Collapsed branches are included.
QStringList TGroupViewerForm::TreeLines() const
{
    QStringList lines;
    // A std::function is used because the lambda has to call itself by name.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* node, int depth) {
        lines << QString(depth * 2, QLatin1Char(' ')) + node->text(0);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i)
        walk(TreeView1->topLevelItem(i), 0);
    return lines;
}
