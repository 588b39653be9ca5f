#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include "foundation/ui/shell_open.h"
#include "test_support.h"

namespace {
// Takes the URLs the desktop would be asked to open, so nothing is launched.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& url) { Urls.append(url); }
};
}  // namespace

TEST(ShellOpen, OpensTheFileOrItsFolderOnError)
{
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    const QString dir = MakeTempDir(QStringLiteral("shell"));
    {
        QFile f(dir + QStringLiteral("/report.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    ShellOpenFile(dir + QStringLiteral("/report.txt"));
    ASSERT_EQ(catcher.Urls.size(), 1);
    EXPECT_EQ(catcher.Urls.at(0).toLocalFile(), dir + QStringLiteral("/report.txt"));

    // A missing file: the error is reported (no box presenter in tests) and
    // the folder is shown instead.
    catcher.Urls.clear();
    ShellOpenFile(dir + QStringLiteral("/missing.txt"));
    ASSERT_EQ(catcher.Urls.size(), 1);
    EXPECT_EQ(QDir(catcher.Urls.at(0).toLocalFile()), QDir(dir));

    // Neither file nor folder: nothing to show.
    catcher.Urls.clear();
    ShellOpenFile(dir + QStringLiteral("/no/such/file.txt"));
    EXPECT_TRUE(catcher.Urls.isEmpty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    EXPECT_EQ(ShellOpenErrorText(2), QStringLiteral("The specified file was not found."));
    EXPECT_EQ(ShellOpenErrorText(31),
              QStringLiteral("There is no application associated with the given file name extension."));
    EXPECT_TRUE(ShellOpenErrorText(42).isEmpty());
}

#include "shell_open_test.moc"
