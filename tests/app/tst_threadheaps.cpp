// The threads of a large batch keep off the GUI thread's heap arena: a
// worker that holds that arena's lock when it loses its processor would
// otherwise stop the GUI thread in its next allocation.

#include "ThreadHeaps.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

class TestThreadHeaps : public QObject
{
    Q_OBJECT

private slots:
    void batchThreadsKeepOffTheMainArena();
};

// glibc hands the main thread's arena to further threads once there are
// eight arenas per processor. The main arena grows by brk: a block below
// the program break came from it (other arenas are mappings far above).
void TestThreadHeaps::batchThreadsKeepOffTheMainArena()
{
    SeparateThreadHeaps();
    void* own = std::malloc(1000);
    const auto programBreak = reinterpret_cast<quintptr>(sbrk(0));
    // A sanitizer's allocator has arenas of its own kind.
    if (reinterpret_cast<quintptr>(own) >= programBreak) {
        std::free(own);
        QSKIP("the allocator keeps no main arena below the program break");
    }

    const int threads = 8 * int(std::thread::hardware_concurrency()) + 16;
    std::mutex mutex;
    int onMainArena = 0;
    std::atomic<int> allocated { 0 };
    std::atomic<bool> release { false };
    std::vector<std::thread> batch;
    for (int i = 0; i < threads; ++i) {
        batch.emplace_back([&] {
            // Held until every thread has its arena: an ended thread's
            // arena would be handed on.
            void* block = std::malloc(1000);
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (reinterpret_cast<quintptr>(block) < reinterpret_cast<quintptr>(sbrk(0)))
                    ++onMainArena;
            }
            ++allocated;
            while (!release)
                std::this_thread::yield();
            std::free(block);
        });
    }
    while (allocated < threads)
        std::this_thread::yield();
    release = true;
    for (std::thread& thread : batch)
        thread.join();
    std::free(own);
    QCOMPARE(onMainArena, 0);
}

QTEST_GUILESS_MAIN(TestThreadHeaps)
#include "tst_threadheaps.moc"
