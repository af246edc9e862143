// The longest GUI timer gap of each fault case: every case of the fault
// matrix (a batch of four devices, one of them faulty) run once, one after
// another, each measured from its first queued task until its last device
// ended. A case that did not end as the matrix expects is a fault.

#include "FaultMatrix.h"
#include "Sections.h"

#include <algorithm>

namespace bench
{
namespace
{
constexpr qint64 kGoalMs = 50;

// The bench's meter, which says what each case's longest gap ran.
class Meter : public TestSupport::GapMeter
{
public:
    void Start() override { m_meter.Start(); }
    qint64 Stop(QString* why) override
    {
        const qint64 gap = m_meter.Stop();
        *why = m_meter.Explanation();
        return gap;
    }

private:
    GuiGapMeter m_meter;
};
} // namespace

Outcome FaultGapSection(const Options&, Report& report)
{
    Meter meter;
    const std::vector<TestSupport::FaultCaseGap> cases = TestSupport::MeasureFaultMatrixGaps(&meter);
    if (cases.empty())
        return Outcome::Failed(QStringLiteral("the fault matrix ran no case"));
    QStringList failed;
    qint64 sum = 0;
    int over = 0;
    auto worst = cases.begin();
    for (auto it = cases.begin(); it != cases.end(); ++it) {
        sum += it->longestGapMs;
        over += it->longestGapMs >= kGoalMs ? 1 : 0;
        if (it->longestGapMs > worst->longestGapMs)
            worst = it;
        if (!it->passed)
            failed << it->name;
    }
    Figure figure;
    figure.title = QStringLiteral("longest GUI timer gap of each fault case (%1 cases)").arg(cases.size());
    figure.measures = QStringLiteral(
        "each case of the fault matrix once: four devices, one faulty; the longest time the GUI thread went without "
        "running a 5 ms timer, from the first queued task until the last device ended");
    figure.figure = QStringLiteral("worst %1 ms (%2); mean %3 ms; %4 of %5 cases at or above %6 ms")
                        .arg(worst->longestGapMs)
                        .arg(worst->name)
                        .arg(double(sum) / double(cases.size()), 0, 'f', 1)
                        .arg(over)
                        .arg(cases.size())
                        .arg(kGoalMs);
    figure.goal = QStringLiteral("under %1 ms in every case (plain build)").arg(kGoalMs);
    figure.met = failed.isEmpty() && over == 0;
    figure.gap = failed.isEmpty() ? QStringLiteral("%1 cases at or above the goal").arg(over)
                                  : QStringLiteral("%1 cases did not end as expected").arg(failed.size());
    report.Add(figure);
    std::vector<TestSupport::FaultCaseGap> slowest = cases;
    std::sort(
        slowest.begin(), slowest.end(), [](const auto& a, const auto& b) { return a.longestGapMs > b.longestGapMs; });
    for (size_t i = 0; i < std::min<size_t>(slowest.size(), 10); ++i)
        report.Note(QStringLiteral("%1 ms  %2").arg(slowest[i].longestGapMs).arg(slowest[i].name));
    // What the slowest cases' gaps ran.
    for (size_t i = 0; i < std::min<size_t>(slowest.size(), 3); ++i)
        report.Note(QStringLiteral("%1: %2").arg(slowest[i].name, slowest[i].why));
    // The outcomes are the fault matrix test's to assert; here a case that
    // ended otherwise is reported beside its figure.
    if (!failed.isEmpty())
        report.Note(QStringLiteral("cases that did not end as expected: %1").arg(failed.join(", ")));
    return Outcome::Ok();
}
} // namespace bench
