// Texts of the "Communication Fault!" box and of the port's line error boxes.
#include <QStringList>
#include <gtest/gtest.h>

#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "link/connection.h"

namespace {

struct ShownBox {
    QString caption;
    QString text;
    int type;
};

// Stands in for the real message boxes: it stores caption, text and type in the order of the calls
// and answers IDOK at once, so no test waits for a user. Timed notices are dropped and do not
// count as boxes.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        boxes.push_back({caption, text, type});
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    std::vector<ShownBox> boxes;
};

class LinkErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("link");
        SetMessageBoxPresenter(&presenter);
    }
    void TearDown() override
    {
        // The presenter is registered by address and belongs to the fixture, so it is taken out
        // before the fixture is destroyed.
        SetMessageBoxPresenter(nullptr);
        ResetGlobals("link");
    }
    RecordingPresenter presenter;
};

TEST_F(LinkErrorTest, ComErrorInfoShowsTitleHintAndCallerTextOfEveryCode)
{
    const struct {
        TLinkErrorCode code;
        const char* title;
        const char* hint;
    } cases[] = {
        {lecOK, "OK", "Communication OK"},
        {lecWrongCommandEcho, "Wrong Command echo", "Check the recorder or type def."},
        {lecEchoTimeout, "Timeout on Command Echo", "Check the hardware/com-settings"},
        {lecDataTimeout, "Timeout on Data", "Check the hardware/com-settings"},
        {lecWrongData, "Wrong Data", "Check the hardware connections"},
        {lecEscActivation, "Esc activation", "Communication is terminated"},
        {lecFileCreation, "File creation error", "Check the path definition"},
        {lecReceiveError, "Receive error", "Check the hardware/com-settings"},
        {lecDeviceError, "Device error", "Unable to access the communication port"},
        {lecCrcErrors, "Receive CRC-errors > 30", "Check the communication box/cable"},
        {lecRecorderRefused, "Recorder CLK init. error", "Check the Harnel/cable and recorder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(ComErrorTitle(c.code), QString::fromLatin1(c.title));
        EXPECT_EQ(ComErrorHint(c.code), QString::fromLatin1(c.hint));

        // Boxes from the previous code are removed, so the count of one applies to this code
        // alone.
        presenter.boxes.clear();
        // ComErrorInfo() is not given the code; it takes it from LastComError(). The argument is
        // the caller's text for the third line.
        LastComError() = c.code;
        Form2().ComErrorInfo(QStringLiteral("Port disable /Power off!"));
        // The size is asserted and not just expected, since the lines below read the first entry.
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].caption, QStringLiteral("Communication Fault!"));
        EXPECT_EQ(presenter.boxes[0].text, QString::fromLatin1(c.title) + QLatin1Char('\r') +
                                               QString::fromLatin1(c.hint) + QStringLiteral("\rPort disable /Power off!"));
        // The type combines several settings in one number. The mask singles out the icon, so
        // other bits, such as the foreground one checked next, do not disturb the comparison.
        EXPECT_EQ(presenter.boxes[0].type & MB_ICONMASK, MB_ICONSTOP);
        EXPECT_TRUE(presenter.boxes[0].type & MB_SETFOREGROUND);
    }
    // Codes outside the table, above it as well as negative, give an empty text.
    EXPECT_TRUE(ComErrorTitle(11).isEmpty());
    EXPECT_TRUE(ComErrorHint(-1).isEmpty());
}

TEST_F(LinkErrorTest, ComErrorInfoWithoutCallerTextEndsWithEmptyThirdLine)
{
    // Without an argument the third line is empty, but the separator before it stays, so the text
    // ends with a carriage return.
    LastComError() = lecCrcErrors;
    Form2().ComErrorInfo();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, QStringLiteral("Receive CRC-errors > 30\rCheck the communication box/cable\r"));
}

TEST_F(LinkErrorTest, LineErrorBoxesShowOnlyWhileARecorderOperationRuns)
{
    // ShowComErrors() has not been switched on since the reset, so both errors pass without a box.
    Form2().ComPortError(cpeOverrun | cpeInputOverflow);
    EXPECT_TRUE(presenter.boxes.empty());

    ShowComErrors() = true;
    Form2().ComPortError(cpeOverrun | cpeInputOverflow);
    // The argument is a set of bits and each of the two set here gets its own box, the overrun
    // first. With one bit, as below, there is one box.
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(presenter.boxes[0].caption, QStringLiteral("Communication device error"));
    EXPECT_EQ(presenter.boxes[0].text, QStringLiteral("An overrun has occured"));
    EXPECT_EQ(presenter.boxes[1].caption, QStringLiteral("Communication device error"));
    EXPECT_EQ(presenter.boxes[1].text, QStringLiteral("An Input buffer overflow has occured"));

    presenter.boxes.clear();
    Form2().ComPortError(cpeInputOverflow);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, QStringLiteral("An Input buffer overflow has occured"));
}

}  // namespace
