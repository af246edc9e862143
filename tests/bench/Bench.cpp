#include "Bench.h"

#include "DeviceEvents.h"
#include "DeviceTasks.h"
#include "TaskPool.h"

#include <QFile>
#include <QMetaEnum>
#include <QProcess>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace bench
{
void Report::Add(const Figure& figure)
{
    Append(Block(figure));
}

void Report::Note(const QString& line)
{
    Append(QStringLiteral("  note:     %1\n").arg(line));
}

QString Report::Block(const Figure& figure)
{
    QString text = QStringLiteral("\n## %1\n").arg(figure.title);
    text += QStringLiteral("  measures: %1\n").arg(figure.measures);
    text += QStringLiteral("  figure:   %1\n").arg(figure.figure);
    text += QStringLiteral("  peer:     %1\n").arg(figure.peer.isEmpty() ? QStringLiteral("none") : figure.peer);
    if (figure.goal.isEmpty()) {
        text += QStringLiteral("  goal:     none set; the figure is reported\n");
    } else {
        text += QStringLiteral("  goal:     %1\n").arg(figure.goal);
        text += QStringLiteral("  result:   %1\n").arg(GoalText(figure.met, figure.gap));
    }
    return text;
}

void Report::Append(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text.toUtf8());
}

QString GoalText(bool met, const QString& gap)
{
    return met ? QStringLiteral("met") : QStringLiteral("GAP: %1").arg(gap);
}

double Series::Min() const
{
    return m_values.isEmpty() ? 0 : *std::min_element(m_values.begin(), m_values.end());
}

double Series::Max() const
{
    return m_values.isEmpty() ? 0 : *std::max_element(m_values.begin(), m_values.end());
}

double Series::Median() const
{
    if (m_values.isEmpty())
        return 0;
    QVector<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.at(sorted.size() / 2);
}

QString Series::Text(const char* unit, int decimals) const
{
    if (m_values.size() == 1)
        return QStringLiteral("%1 %2 (1 run)").arg(m_values.first(), 0, 'f', decimals).arg(QLatin1String(unit));
    return QStringLiteral("median %1 %4 (min %2, max %3, %5 runs)")
        .arg(Median(), 0, 'f', decimals)
        .arg(Min(), 0, 'f', decimals)
        .arg(Max(), 0, 'f', decimals)
        .arg(QLatin1String(unit))
        .arg(m_values.size());
}

namespace
{
qint64 ThreadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

bool BenchApplication::notify(QObject* receiver, QEvent* event)
{
    if (m_depth++ > 0) {
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        return handled;
    }
    Delivery delivery;
    delivery.className = receiver ? receiver->metaObject()->className() : nullptr;
    delivery.objectName = receiver ? receiver->objectName() : QString();
    delivery.type = int(event->type());
    if (delivery.type == CallEvent) {
        if (auto* call = dynamic_cast<QDeviceCallEvent*>(event))
            delivery.call = call->call ? &call->call.target_type() : nullptr;
    } else if (delivery.type == ConnectEvent) {
        if (auto* connect = dynamic_cast<QConnectEvent*>(event))
            delivery.code = connect->code;
    } else if (delivery.type == UpgradeEvent) {
        if (auto* upgrade = dynamic_cast<QUpgradeEvent*>(event))
            delivery.code = upgrade->code;
    } else if (delivery.type == QEvent::Timer) {
        // A timer is told apart by its interval.
        if (auto* timer = qobject_cast<QTimer*>(receiver))
            delivery.code = timer->interval();
    }
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuBefore = ThreadCpuNs();
    const bool handled = QApplication::notify(receiver, event);
    const qint64 ns = timer.nsecsElapsed();
    const qint64 cpuNs = ThreadCpuNs() - cpuBefore;
    m_run.Add(Delivery(delivery), ns, cpuNs);
    m_tick.Add(std::move(delivery), ns, cpuNs);
    --m_depth;
    return handled;
}

void BenchApplication::Stretch::Add(Delivery&& delivery, qint64 ns, qint64 cpuNs)
{
    ++events;
    const void* detail = delivery.call ? static_cast<const void*>(delivery.call)
                                       : reinterpret_cast<const void*>(static_cast<intptr_t>(delivery.code));
    auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) {
        return k.className == delivery.className && k.type == delivery.type && k.detail == detail;
    });
    if (kind == kinds.end())
        kind = kinds.insert(kinds.end(), Kind { delivery.className, delivery.type, detail, 0, 0, 0, delivery });
    ++kind->count;
    kind->ns += ns;
    kind->cpuNs += cpuNs;
    if (ns > longestNs) {
        longestNs = ns;
        longestCpuNs = cpuNs;
        longest = std::move(delivery);
    }
}

void BenchApplication::Stretch::Reset()
{
    // Kept allocated: the meter's tick allocates nothing.
    events = 0;
    longestNs = 0;
    longestCpuNs = 0;
    longest = Delivery();
    kinds.clear();
}

BenchApplication::Summary BenchApplication::Take(Stretch& stretch, bool summarize)
{
    Summary summary;
    if (summarize) {
        summary.events = stretch.events;
        summary.longestNs = stretch.longestNs;
        summary.longestCpuNs = stretch.longestCpuNs;
        if (stretch.longestNs > 0)
            summary.longest = Describe(stretch.longest, true);
        std::sort(stretch.kinds.begin(), stretch.kinds.end(), [](const Kind& a, const Kind& b) { return a.ns > b.ns; });
        QStringList kinds;
        for (size_t i = 0; i < std::min<size_t>(stretch.kinds.size(), 3); ++i) {
            const Kind& kind = stretch.kinds[i];
            kinds << QStringLiteral("%1 ms (ran %2) in %3 x %4")
                         .arg(kind.ns / 1e6, 0, 'f', 1)
                         .arg(kind.cpuNs / 1e6, 0, 'f', 1)
                         .arg(kind.count)
                         .arg(Describe(kind.first, false));
        }
        summary.kinds = kinds.join(QLatin1String(", "));
    }
    stretch.Reset();
    return summary;
}

BenchApplication::Summary BenchApplication::TakeTick(bool summarize)
{
    return Take(m_tick, summarize);
}

BenchApplication::Summary BenchApplication::TakeRun(bool summarize)
{
    return Take(m_run, summarize);
}

QString BenchApplication::Describe(const Delivery& delivery, bool withName)
{
    QString what = delivery.className ? QLatin1String(delivery.className) : QStringLiteral("no receiver");
    if (withName && !delivery.objectName.isEmpty())
        what += QStringLiteral(" \"%1\"").arg(delivery.objectName);
    switch (delivery.type) {
    case ConnectEvent: return what + QStringLiteral(" connect event %1").arg(delivery.code);
    case UpgradeEvent: return what + QStringLiteral(" upgrade event %1").arg(delivery.code);
    case CallEvent: {
        QString call = QStringLiteral("?");
        if (delivery.call) {
            int status = 0;
            char* name = abi::__cxa_demangle(delivery.call->name(), nullptr, nullptr, &status);
            call = QString::fromLatin1(status == 0 && name ? name : delivery.call->name());
            std::free(name);
        }
        return what + QStringLiteral(" call event running %1").arg(call);
    }
    case QEvent::Timer:
        if (delivery.code > 0)
            return what + QStringLiteral(" Timer (%1 ms)").arg(delivery.code);
        break;
    default: break;
    }
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(delivery.type);
    return what + QStringLiteral(" %1").arg(type ? QLatin1String(type) : QString::number(delivery.type));
}

namespace
{
BenchApplication* Application()
{
    return dynamic_cast<BenchApplication*>(QCoreApplication::instance());
}
} // namespace

GuiGapMeter::GuiGapMeter()
{
    const std::string path = "/proc/self/task/" + std::to_string(static_cast<long>(syscall(SYS_gettid))) + "/schedstat";
    m_schedFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(5);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { Tick(m_sinceTick.restart()); });
}

GuiGapMeter::~GuiGapMeter()
{
    if (m_schedFd >= 0)
        ::close(m_schedFd);
}

GuiGapMeter::Sched GuiGapMeter::ReadSched() const
{
    Sched figures;
    char text[128] = {};
    if (m_schedFd >= 0 && ::pread(m_schedFd, text, sizeof(text) - 1, 0) > 0) {
        long long run = 0, wait = 0;
        if (std::sscanf(text, "%lld %lld", &run, &wait) == 2) {
            figures.runNs = run;
            figures.waitNs = wait;
        }
    }
    return figures;
}

void GuiGapMeter::Tick(qint64 gapMs)
{
    const Sched now = ReadSched();
    BenchApplication* app = Application();
    // Only a new longest gap is described: the tick itself must stay short.
    const bool longest = gapMs > m_longestMs;
    BenchApplication::Summary events = app ? app->TakeTick(longest) : BenchApplication::Summary {};
    if (longest) {
        m_longestMs = gapMs;
        m_longestAtMs = m_since.elapsed();
        m_gapRunUs = (now.runNs - m_lastTick.runNs) / 1000;
        m_gapWaitUs = (now.waitNs - m_lastTick.waitNs) / 1000;
        m_gapEvents = std::move(events);
    }
    m_lastTick = now;
}

void GuiGapMeter::Start()
{
    m_longestMs = 0;
    m_longestAtMs = 0;
    m_gapRunUs = m_gapWaitUs = 0;
    m_gapEvents = {};
    m_runEvents = {};
    m_lastTick = m_start = ReadSched();
    if (BenchApplication* app = Application()) {
        app->TakeTick(false);
        app->TakeRun(false);
    }
    m_since.start();
    m_sinceTick.start();
    m_ticker.start();
}

qint64 GuiGapMeter::Stop()
{
    m_ticker.stop();
    // The time since the last tick counts too.
    Tick(m_sinceTick.elapsed());
    m_stop = m_lastTick;
    m_runMs = m_since.elapsed();
    if (BenchApplication* app = Application())
        m_runEvents = app->TakeRun(true);
    return m_longestMs;
}

QString GuiGapMeter::Explanation() const
{
    auto longest = [](const BenchApplication::Summary& events) {
        return events.longestNs > 0 ? QStringLiteral("%1 ms, ran %2 (%3)")
                                          .arg(events.longestNs / 1e6, 0, 'f', 2)
                                          .arg(events.longestCpuNs / 1e6, 0, 'f', 2)
                                          .arg(events.longest)
                                    : QStringLiteral("none");
    };
    return QStringLiteral("longest gap ended %1 s in; in it the GUI thread ran %2 ms and waited for a processor %3 ms, "
                          "%4 events, longest %5; most time in: %6. Over the run (%7 ms) the GUI thread ran %8 ms "
                          "and waited %9 ms, %10 events, longest %11; most time in: %12")
        .arg(m_longestAtMs / 1000.0, 0, 'f', 2)
        .arg(m_gapRunUs / 1000.0, 0, 'f', 1)
        .arg(m_gapWaitUs / 1000.0, 0, 'f', 1)
        .arg(m_gapEvents.events)
        .arg(longest(m_gapEvents), m_gapEvents.kinds.isEmpty() ? QStringLiteral("none") : m_gapEvents.kinds)
        .arg(m_runMs)
        .arg((m_stop.runNs - m_start.runNs) / 1e6, 0, 'f', 1)
        .arg((m_stop.waitNs - m_start.waitNs) / 1e6, 0, 'f', 1)
        .arg(m_runEvents.events)
        .arg(longest(m_runEvents), m_runEvents.kinds.isEmpty() ? QStringLiteral("none") : m_runEvents.kinds);
}

namespace
{
std::atomic<int> g_running { 0 };
std::atomic<int> g_peak { 0 };

struct CountedTask
{
    void (*function)(void*);
    void* argument;
};

void RunCounted(void* argument)
{
    const CountedTask task = *static_cast<CountedTask*>(argument);
    delete static_cast<CountedTask*>(argument);
    const int now = ++g_running;
    int peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) { }
    task.function(task.argument);
    --g_running;
}

bool QueueCounted(void (*function)(void*), void* argument, bool urgent)
{
    auto* task = new CountedTask { function, argument };
    if (TaskPool::Instance()->AddTask(&RunCounted, task, urgent))
        return true;
    delete task;
    return false;
}
} // namespace

PoolLoad::PoolLoad()
{
    SetQueueTaskFunction(&QueueCounted);
}

PoolLoad::~PoolLoad()
{
    SetQueueTaskFunction(nullptr);
}

void PoolLoad::ResetPeak()
{
    g_peak = g_running.load();
}

int PoolLoad::Peak() const
{
    return g_peak.load();
}

int PoolLoad::Running() const
{
    return g_running.load();
}

int PoolLoad::Bound()
{
    return TaskPool::Instance()->ThreadCount();
}

Outcome LanNotMade(const QString& why)
{
    const bool canMake
        = QProcess::execute(QStringLiteral("unshare"), { QStringLiteral("-n"), QStringLiteral("true") }) == 0;
    return canMake ? Outcome::Failed(QStringLiteral("cannot make the namespace LAN: %1").arg(why))
                   : Outcome::Skip(QStringLiteral("cannot make network namespaces here: %1").arg(why));
}
} // namespace bench
