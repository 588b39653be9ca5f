// Live readings of a recorder on the link, as the recorder serves them:
// - 2 (tags, and the stationary T-D-Ti and temperature recorders), 1
//   (stationary recorders), 3 (tilt tag): the next sample of the command's
//   list as little-endian words, as many bytes as the type replies with;
// - 59 (stationary compass): a parameter byte, then the heading sample;
// - 52, 56 (stationary compass): a parameter byte, answered with that byte
//   and 'U' (the online and mounting set-up);
// - leaving the online mode: 21 as a status command (type 42), 35 with a
//   2-byte reply (type 39), 21 as an echoed write of 4 register bytes
//   (type 27);
// - heart types: 21 takes a 750-byte record (acknowledged write: each byte
//   echoed, then 'U' from the PC), 40 computes heart rate and quality from
//   the stored record (RecorderConfig::heartRateReply); the heart types
//   with continuous measurement (25, 32, 33): 43 starts it, and the PC's
//   0x16 after it asks for the count of bytes measured, 3 bytes low first
//   (the count of `continuousBytes`, which then are the memory to read);
// - the pop-up tag (28): 34 is its 2-byte burn-wire reading (the tag's
//   total erase is 33 alone); its 1 and 43 are served with the transceiver
//   commands (recorder_sim_argos.cpp).
// Faults act as on any reply (refuse, short-reply, corrupt, no-echo ...).
#include <QByteArray>
#include <initializer_list>

#include "recorder_sim.h"

namespace recsim {

namespace {

constexpr int HeartRecordBytes = 750;
constexpr uint8_t ContinuousCountRequest = 0x16;

bool InList(int value, std::initializer_list<int> list)
{
    for (int v : list)
        if (v == value)
            return true;
    return false;
}

bool IsHeartType(int type)
{
    return InList(type, {19, 22, 25, 32, 33, 38, 41, 44});
}

// The reply length of a live reading for the recorder.
int ReplyLength(uint8_t command, const RecorderState& st, int type)
{
    if (command == 3)
        return 6;
    if (command == 59)
        return 6;
    if (command == 34)
        return 2;
    if (command == 1) {
        switch (type) {
        case 27: return 4;
        case 35: case 39: return 10;
        case 21: return 8;
        default: return 2;  // 42, 31
        }
    }
    // Command 2.
    switch (type) {
    case 2: case 4: case 14: case 18: return 4;
    case 3: return st.image.size() >= 2 && static_cast<uint8_t>(st.image[1]) == 71 ? 4 : 2;
    case 5: case 1: case 26: return 6;
    default: return 2;
    }
}

QByteArray NextSample(Session& s, uint8_t command)
{
    auto g = s.lock();
    RecorderState& st = s.state();
    const int n = ReplyLength(command, st, s.config().type);
    QByteArray reply(n, '\0');
    const auto it = s.config().liveSamples.find(command);
    const int index = st.liveReadings[command]++;
    if (it != s.config().liveSamples.end() && !it->second.empty()) {
        const std::vector<uint16_t>& words = it->second[static_cast<size_t>(index) % it->second.size()];
        for (size_t w = 0; w < words.size() && static_cast<int>(2 * w) < n; ++w) {
            reply[static_cast<qsizetype>(2 * w)] = static_cast<char>(words[w] & 0xFF);
            if (static_cast<int>(2 * w + 1) < n)
                reply[static_cast<qsizetype>(2 * w + 1)] = static_cast<char>(words[w] >> 8);
        }
    }
    return reply;
}

void LiveReading(Session& s)
{
    if (!s.handshake())
        return;
    s.sendReply(NextSample(s, s.command()));
}

// A parameter byte after the handshake, noted.
bool ReadParameter(Session& s, uint8_t& param)
{
    if (!s.handshake() || !s.readByte(param))
        return false;
    auto g = s.lock();
    s.state().parameterBytes.emplace_back(s.command(), param);
    return true;
}

void CompassReading(Session& s)
{
    uint8_t param = 0;
    if (!ReadParameter(s, param))
        return;
    s.sendReply(NextSample(s, s.command()));
}

void ParameterEcho(Session& s)
{
    uint8_t param = 0;
    if (!ReadParameter(s, param))
        return;
    QByteArray reply;
    reply.append(static_cast<char>(param));
    reply.append(static_cast<char>(AckByte));
    s.sendReply(reply);
}

void NoteLeave(Session& s)
{
    auto g = s.lock();
    s.state().leaveOnlineCommands.push_back(s.command());
}

void LeaveStatus(Session& s)
{
    if (!s.handshake())
        return;
    NoteLeave(s);
    s.sendStatus();
}

void LeaveWithReply(Session& s)
{
    if (!s.handshake())
        return;
    NoteLeave(s);
    s.sendReply(QByteArray(2, static_cast<char>(AckByte)));
}

void LeaveRegisterWrite(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray bytes;
    for (int i = 1; i <= 4; ++i) {
        uint8_t b = 0;
        if (!s.readByte(b))
            return;
        bytes.append(static_cast<char>(b));
        s.sendDataEcho(b, i);
    }
    NoteLeave(s);
    auto g = s.lock();
    s.state().leaveOnlineBytes = bytes;
}

void HeartRecordWrite(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray record;
    for (int i = 1; i <= HeartRecordBytes; ++i) {
        uint8_t b = 0;
        if (!s.readByte(b))
            return;
        s.sendDataEcho(b, i);
        uint8_t answer = 0;
        if (!s.readByte(answer) || (answer != AckByte && !(answer == StopByte && i == HeartRecordBytes)))
            return;  // abandoned: nothing stored
        record.append(static_cast<char>(b));
    }
    auto g = s.lock();
    s.state().heartRecords.push_back(record);
}

void HeartRateCalculation(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray record;
    {
        auto g = s.lock();
        if (!s.state().heartRecords.empty())
            record = s.state().heartRecords.back();
    }
    QByteArray reply = s.config().heartRateReply ? s.config().heartRateReply(record) : QByteArray(2, '\0');
    s.sendReply(reply.leftJustified(2, '\0', true));
}

void ContinuousMeasurement(Session& s)
{
    if (!s.handshake())
        return;
    uint8_t ask = 0;
    if (!s.readByte(ask) || ask != ContinuousCountRequest)
        return;
    int count = 0;
    {
        auto g = s.lock();
        RecorderState& st = s.state();
        ++st.continuousStarts;
        st.memory = s.config().continuousBytes;
        count = static_cast<int>(st.memory.size());
    }
    QByteArray reply;
    for (int i = 0; i < 3; ++i)
        reply.append(static_cast<char>((count >> (8 * i)) & 0xFF));
    s.sendReply(reply);
}

}  // namespace

void InstallOnlineCommands(std::map<uint8_t, CommandHandler>& table, int type)
{
    if (InList(type, {0, 1, 2, 3, 4, 5, 12, 13, 14, 18, 26, 37}))
        table[2] = LiveReading;
    if (type == 14)
        table[3] = LiveReading;
    if (InList(type, {21, 27, 31, 35, 39, 42}))
        table[1] = LiveReading;
    if (type == 39) {
        table[59] = CompassReading;
        table[52] = ParameterEcho;
        table[56] = ParameterEcho;
        table[35] = LeaveWithReply;
    }
    if (type == 42)
        table[21] = LeaveStatus;
    if (type == 27)
        table[21] = LeaveRegisterWrite;
    if (IsHeartType(type)) {
        table[21] = HeartRecordWrite;
        table[40] = HeartRateCalculation;
    }
    if (InList(type, {25, 32, 33}))
        table[43] = ContinuousMeasurement;
    if (type == 28)
        table[34] = LiveReading;
}

}  // namespace recsim
