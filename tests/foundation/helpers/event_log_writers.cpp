// A fresh program whose threads write the event log before anything else
// in it asked for the program's file: arguments the program folder, the
// number of threads and the lines each writes. The threads start together.
// Exit code 0 when every line was written.
#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/event_log.h"
#include "foundation/program_folder.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    const int threads = QByteArray(argv[2]).toInt();
    const int lines = QByteArray(argv[3]).toInt();

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < lines; ++i)
                if (!EventLog::RegisterEvent(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) +
                                             QString(40, QLatin1Char('x'))))
                    ++failed;
        });
    while (ready < threads)
        std::this_thread::yield();
    go = true;
    for (std::thread& w : writers)
        w.join();
    return failed == 0 ? 0 : 1;
}
