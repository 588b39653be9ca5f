// The compass recorder's magnetometer (type 39), as the recorder serves it:
// - 52 and 56: after 'U' one parameter byte; answered with that byte and
//   'U' (52 "d" switches the magnetometer on, 52 0 off; 56 sets its mode);
// - 50: after 'U' a length byte and that many text bytes, a message to the
//   magnetometer ("w71" starts the user calibration, "w7E" ends it and keeps
//   the constants, "wF1<reg><value>" writes a register); answered with 12
//   bytes (the text, filled with blanks).
// `refuse` answers a single '3', `short-reply` cuts the answer.
#include <QByteArray>

#include "recorder_sim.h"

namespace recsim {

namespace {

constexpr int CompassType = 39;
constexpr int MessageReplyBytes = 12;

void ParameterCommand(Session& s)
{
    if (!s.handshake())
        return;
    uint8_t param = 0;
    if (!s.readByte(param))
        return;
    {
        auto g = s.lock();
        s.state().compass.settings.emplace_back(s.command(), param);
        // The same byte as the online readings note their parameters.
        s.state().parameterBytes.emplace_back(s.command(), param);
        if (s.command() == 52)
            s.state().compass.on = param != 0;
    }
    QByteArray reply;
    reply.append(static_cast<char>(param));
    reply.append(static_cast<char>(AckByte));
    s.sendReply(reply);
}

void MessageCommand(Session& s)
{
    if (!s.handshake())
        return;
    uint8_t length = 0;
    QByteArray text;
    if (!s.readByte(length) || !s.readBytes(length, text))
        return;
    {
        auto g = s.lock();
        CompassState& c = s.state().compass;
        c.messages.push_back(text);
        if (text == "w71")
            c.calibrating = true;
        else if (text == "w7E" && c.calibrating) {
            c.calibrating = false;
            ++c.calibrationsKept;
        }
    }
    s.sendReply(text.leftJustified(MessageReplyBytes, ' ', true));
}

}  // namespace

void InstallCompassCommands(std::map<uint8_t, CommandHandler>& table, int type)
{
    if (type != CompassType)
        return;
    table[50] = MessageCommand;
    table[52] = ParameterCommand;
    table[56] = ParameterCommand;
}

}  // namespace recsim
