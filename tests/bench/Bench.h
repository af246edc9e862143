#pragma once

// The benchmark program's frame: its options, the figure blocks each section
// writes, and the meters the sections share (series of timings, the GUI
// thread's longest timer gap, the peak of device tasks running on the pool).

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <typeinfo>
#include <vector>

namespace bench
{
struct Options
{
    // Repetitions of each timed step; --quick (CI) uses fewer.
    int runs = 3;
    // ONVIF search runs that each follow --idle-seconds of idle.
    int idleRuns = 2;
    int idleSeconds = 60;
    bool quick = false;
    // The npm clients of tools/interop.sh (BUILD/interop/node_modules).
    QString nodeModules;
};

// One figure: what it measures, the figure, its peer in the same run, the goal
// and whether the goal was met (or the gap).
struct Figure
{
    QString title;
    QString measures;
    QString figure;
    QString peer; // empty: no peer
    QString goal; // empty: no goal set
    bool met = true;
    QString gap; // why the goal was not met
};

// What a section ended with. A fault (a device count that is wrong, a batch
// that did not end, a program that crashed) fails the benchmark run; a slow
// figure does not, it is reported as a gap.
struct Outcome
{
    enum Kind
    {
        Done,
        Skipped,
        Fault
    };
    Kind kind = Done;
    QString why;

    static Outcome Ok() { return {}; }
    static Outcome Skip(const QString& why) { return { Skipped, why }; }
    static Outcome Failed(const QString& why) { return { Fault, why }; }
};

// The figure blocks of one section, written to the section's block file.
class Report
{
public:
    explicit Report(QString path)
        : m_path(std::move(path))
    {
    }
    void Add(const Figure& figure);
    void Note(const QString& line);
    static QString Block(const Figure& figure);

private:
    void Append(const QString& text);
    QString m_path;
};

// Timings of repeated runs.
class Series
{
public:
    void Add(double value) { m_values.append(value); }
    bool IsEmpty() const { return m_values.isEmpty(); }
    int Count() const { return m_values.size(); }
    double Min() const;
    double Median() const;
    double Max() const;
    // "median M unit (min A, max B, N runs)", or the one value.
    QString Text(const char* unit, int decimals = 0) const;

private:
    QVector<double> m_values;
};

// Times every event the GUI thread delivers: the longest one is what the
// program itself kept the thread busy with; the rest of a timer gap is the
// thread waiting for a processor.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;

    // What the thread delivered in a stretch: the count, the longest
    // delivery and what it was (the receiver's class and name, the event
    // type; for a device's call event the function the call runs), and the
    // kinds of event that took the most time, with their counts.
    struct Summary
    {
        int events = 0;
        qint64 longestNs = 0;
        qint64 longestCpuNs = 0; // of it on a processor
        QString longest;
        QString kinds;
    };
    // Since the last call of each: a stretch between two timer ticks, and a
    // whole measured run; the stretch starts anew. Without summarize nothing
    // is described and nothing allocated.
    Summary TakeTick(bool summarize);
    Summary TakeRun(bool summarize);

private:
    // Taken before the delivery, which may delete the receiver.
    struct Delivery
    {
        const char* className = nullptr;
        QString objectName;
        int type = 0;
        const std::type_info* call = nullptr;
        int code = 0;
    };
    struct Kind
    {
        const char* className;
        int type;
        const void* detail; // the call's function type, or the code
        int count;
        qint64 ns;
        qint64 cpuNs;
        Delivery first;
    };
    struct Stretch
    {
        int events = 0;
        qint64 longestNs = 0;
        qint64 longestCpuNs = 0;
        Delivery longest;
        std::vector<Kind> kinds;
        void Add(Delivery&& delivery, qint64 ns, qint64 cpuNs);
        void Reset();
    };
    static QString Describe(const Delivery& delivery, bool withName);
    static Summary Take(Stretch& stretch, bool summarize);

    int m_depth = 0;
    Stretch m_tick;
    Stretch m_run;
};

// The longest time the GUI thread went without running a 5 ms timer, from
// Start() to Stop(), and what explains it: the longest single event the
// thread delivered, and within the longest gap how long the thread ran and
// how long it was runnable but waited for a processor (Linux schedstat).
class GuiGapMeter
{
public:
    GuiGapMeter();
    ~GuiGapMeter();
    void Start();
    qint64 Stop();
    qint64 LongestMs() const { return m_longestMs; }
    qint64 LongestAtMs() const { return m_longestAtMs; }
    // "longest gap ended 1.20 s in; in it the GUI thread ran 3.1 ms and waited
    // for a processor 20.4 ms, 12 events, longest 2.30 ms (what), most time
    // in ...; over the run ..."
    QString Explanation() const;

private:
    struct Sched
    {
        qint64 runNs = 0;
        qint64 waitNs = 0;
    };
    Sched ReadSched() const;
    void Tick(qint64 gapMs);

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_since;
    int m_schedFd = -1;
    Sched m_lastTick;
    qint64 m_longestMs = 0;
    qint64 m_longestAtMs = 0;
    qint64 m_gapRunUs = 0;
    qint64 m_gapWaitUs = 0;
    BenchApplication::Summary m_gapEvents;
    Sched m_start;
    Sched m_stop;
    qint64 m_runMs = 0;
    BenchApplication::Summary m_runEvents;
};

// Device tasks running at once on the task pool: every task the pages and the
// dispatch queue (QueueDeviceTask, QueuePoolTask) is counted while it runs.
class PoolLoad
{
public:
    PoolLoad();
    ~PoolLoad();
    PoolLoad(const PoolLoad&) = delete;
    PoolLoad& operator=(const PoolLoad&) = delete;

    void ResetPeak();
    int Peak() const;
    int Running() const;
    static int Bound();
};

QString GoalText(bool met, const QString& gap);

// A namespace LAN that could not be made: a skip where this machine cannot
// make network namespaces at all (not root), else a fault.
Outcome LanNotMade(const QString& why);
} // namespace bench
