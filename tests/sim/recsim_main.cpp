// recsim: serves one simulated recorder on a pseudo-terminal.
//   recsim --type N [--version V] [--serial S] [--image FILE] [--ram FILE]
//          [--memory FILE] [--fault NAME[=CMD[,TIMES[,ARG[,PACKET]]]]]... [--no-pacing]
//          [--awake | --pc-mode] [--bad-check-128]
// The first line of standard output is the device path to open. It serves
// until it is killed or its standard input closes.
#include <QFile>
#include <QString>

#include <cstdio>
#include <unistd.h>

#include "recorder_sim.h"

namespace {

// Prints the reason and the syntax, and returns 2 so that main can pass it straight on as the exit
// code. A recorder that fails to start ends with 1 instead.
int Usage(const char* why)
{
    std::fprintf(stderr, "recsim: %s\n", why);
    std::fprintf(stderr,
                 "usage: recsim --type N [--version V] [--serial S] [--image FILE] [--ram FILE]\n"
                 "              [--memory FILE] [--fault NAME[=CMD[,TIMES[,ARG[,PACKET]]]]]... [--no-pacing]\n"
                 "              [--awake | --pc-mode] [--bad-check-128]\n");
    return 2;
}

// On failure the out array keeps what it held. An empty file counts as read and gives an empty
// array.
bool ReadFile(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "recsim: cannot read %s\n", qPrintable(path));
        return false;
    }
    out = f.readAll();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    recsim::RecorderConfig config;
    bool haveType = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Moves i onto the value, so the loop's own ++i then lands on the next option. After the
        // last argument it returns false and leaves i alone. The next word is taken whatever it
        // looks like: "--serial --ram" hands "--ram" to number, which rejects it.
        auto value = [&](QString& out) {
            if (i + 1 >= argc)
                return false;
            out = QString::fromLocal8Bit(argv[++i]);
            return true;
        };
        // The value is stored before its range is checked: "--version 256" leaves 256 in out and
        // returns false. Callers must therefore give up on false, as they do here.
        auto number = [&](int& out, int lo, int hi) {
            QString v;
            bool ok = false;
            if (value(v))
                out = v.toInt(&ok);
            return ok && out >= lo && out <= hi;
        };
        QString v;
        // Wide enough to check the range before the value is narrowed; 65536 put straight into the
        // 16-bit serial would become 0.
        int n = 0;
        if (a == QLatin1String("--type")) {
            if (!number(config.type, 0, 44))
                return Usage("--type needs a type number 0..44");
            haveType = true;
        } else if (a == QLatin1String("--version")) {
            if (!number(n, 0, 255))
                return Usage("--version needs 0..255");
            config.version = static_cast<uint8_t>(n);
        } else if (a == QLatin1String("--serial")) {
            if (!number(n, 0, 65535))
                return Usage("--serial needs 0..65535");
            config.serial = static_cast<uint16_t>(n);
        } else if (a == QLatin1String("--image")) {
            if (!value(v) || !ReadFile(v, config.image))
                return Usage("--image needs a readable file");
        } else if (a == QLatin1String("--ram")) {
            if (!value(v) || !ReadFile(v, config.ram))
                return Usage("--ram needs a readable file");
        } else if (a == QLatin1String("--memory")) {
            if (!value(v) || !ReadFile(v, config.memory))
                return Usage("--memory needs a readable file");
        } else if (a == QLatin1String("--fault")) {
            // Stays empty when the value is missing, which selects the general message below.
            QString error;
            std::optional<recsim::Fault> f;
            if (value(v))
                f = recsim::ParseFault(v, &error);
            if (!f)
                return Usage(error.isEmpty() ? "--fault needs a fault" : qPrintable(error));
            // Repeated faults add up in the order given, while for the other options with a value
            // the last one wins.
            config.faults.push_back(*f);
        } else if (a == QLatin1String("--no-pacing")) {
            config.pacing = false;
        } else if (a == QLatin1String("--awake")) {
            config.initialMode = recsim::RecorderMode::Awake;
        } else if (a == QLatin1String("--pc-mode")) {
            // Shares one field with --awake, so the later of the two decides.
            config.initialMode = recsim::RecorderMode::PcMode;
        } else if (a == QLatin1String("--bad-check-128")) {
            config.badCheckPacket128 = true;
        } else {
            return Usage(qPrintable(QStringLiteral("unknown argument %1").arg(a)));
        }
    }
    // Type 0 is valid, so the number alone cannot show whether the option was given.
    if (!haveType)
        return Usage("--type is required");

    recsim::RecorderSim sim(config);
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "recsim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.slavePath()));
    // Standard output to a pipe is block-buffered, so without the flush a parent waiting for the
    // path would hang.
    std::fflush(stdout);

    // Serve until standard input closes (or the process is killed).
    char buf[256];
    // Input is read and dropped; both end of file (0) and a read error (-1) end the wait.
    while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    sim.stop();
    return 0;
}
