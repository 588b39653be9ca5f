/*
 * Drives the import of a heart filter through its real file dialog and checks the filter, the
 * tables and the messages that result. The fixture gives each test a temporary program folder, the
 * default filter and a presenter that records message boxes instead of showing them. A test first
 * arms PickNext and then calls ImportHeartFilter, which blocks in the dialog until the armed
 * choice ends it. The global state is put back afterwards so that later tests don't inherit it.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/ui/heart_filter_import.h"
#include "test_support.h"

namespace {

// The hand-written filter file; ORBANEL_FIXTURES names the fixture folder
// whatever folder the test runs in.
QString SampleFilter()
{
    return QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT");
}

class RecordingPresenter : public IMessageBoxPresenter {
public:
    // Answers at once, so an error message can't block the test waiting for a click.
    int ShowMessageBox(const QString& caption, const QString& text, int) override
    {
        Captions << caption;
        Texts << text;
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    QStringList Captions;
    QStringList Texts;
};

class HeartFilterImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("foundation");
        savedFolder_ = ProgramFolder();
        SetProgramFolder(MakeTempDir(QStringLiteral("heart-import")));
        QDir().mkpath(HeartFilterFolder());
        SetMessageBoxPresenter(&presenter_);
        SetDefaultImportHeartFilter();
    }
    void TearDown() override
    {
        // The presenter is a member of the fixture, so its pointer must be withdrawn before the
        // fixture is destroyed.
        SetMessageBoxPresenter(nullptr);
        SetProgramFolder(savedFolder_);
        ResetGlobals("foundation");
    }

    // Picks `file` in the next file dialog, or cancels it when file is empty;
    // records the dialog's title and folder.
    void PickNext(const QString& file)
    {
        // The timer can fire only once an event loop runs, which is the dialog's own modal loop.
        // PickNext must therefore be called before the import, never after it.
        QTimer::singleShot(0, [this, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title_ = dialog->windowTitle();
            folder_ = dialog->directory().absolutePath();
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            // accept() is protected in QFileDialog but public in QDialog. The cast gives access,
            // and the virtual call still reaches the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own check of the choice
        });
    }

    RecordingPresenter presenter_;
    QString savedFolder_;
    QString title_;
    QString folder_;
};

}  // namespace

TEST_F(HeartFilterImportTest, PicksAndAppliesAFilterFile)
{
    const QString file = HeartFilterFolder() + QStringLiteral("/Sample_400Hz.FLT");
    ASSERT_TRUE(QFile::copy(SampleFilter(), file));
    PickNext(file);
    EXPECT_TRUE(ImportHeartFilter());
    EXPECT_EQ(title_, QStringLiteral("Select a *.FLT file"));
    EXPECT_EQ(folder_, QDir(HeartFilterFolder()).absolutePath());
    EXPECT_EQ(ImportedHeartFilter().ID, QStringLiteral("20417"));
    EXPECT_EQ(HeartFilterTables()[1][11][0], 146);
    EXPECT_TRUE(presenter_.Texts.isEmpty());
}

TEST_F(HeartFilterImportTest, CancelAndMalformedFileKeepThePreviousFilter)
{
    // A copy, so that the comparison after the cancelled import is with the earlier values and not
    // with the live ones.
    const TImportHeartFilter before = ImportedHeartFilter();
    PickNext(QString());
    EXPECT_FALSE(ImportHeartFilter());
    EXPECT_EQ(ImportedHeartFilter(), before);

    const QString bad = HeartFilterFolder() + QStringLiteral("/bad.FLT");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three filter values where the expected message speaks of exactly 31, so the file is refused
    // as a whole.
    f.write("ID=1\nFilters=1, 2, 3\n");
    // Closed before the dialog opens, so that the import finds the text on disk and not in a
    // buffer.
    f.close();
    PickNext(bad);
    EXPECT_FALSE(ImportHeartFilter());
    ASSERT_EQ(presenter_.Texts.size(), 1);
    EXPECT_TRUE(presenter_.Texts[0].contains(QStringLiteral("exactly 31"))) << qPrintable(presenter_.Texts[0]);
    // The table holds the value as two bytes, low byte first: 10 | (3 << 8) is 778. Finding it
    // here shows that the refused file left the table as it was.
    EXPECT_EQ(HeartFilterTables()[0][11][0] | (HeartFilterTables()[0][11][1] << 8), 778);
    EXPECT_FALSE(HeartFilterRowKnown(1, 12));
}
