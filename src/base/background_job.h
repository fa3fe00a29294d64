#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace lumetta {

// One piece of work on a thread of its own, for windows that must stay responsive, with a stop
// flag the work may read and its result guarded for other threads. The owner waits for the work
// before it goes (the destructor waits too, but the work usually reaches into its owner).
template <typename T> class BackgroundJob
{
public:
    // `initial` is the result until the work has ended.
    explicit BackgroundJob(T initial) : m_result(std::move(initial)) {}
    ~BackgroundJob() { wait(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs `work` on a new thread, unless work is running, with the stop flag cleared;
    // `finished` runs on that thread once the result is stored.
    void start(std::function<T()> work, std::function<void()> finished)
    {
        if (m_running.exchange(true))
            return;
        wait();
        m_stop = false;
        m_thread = std::thread([this, work = std::move(work), finished = std::move(finished)] {
            T result = work();
            {
                const std::lock_guard lock(m_mutex);
                m_result = std::move(result);
            }
            m_running = false;
            if (finished)
                finished();
        });
    }
    // Waits for the work to end; does nothing on the work's own thread.
    void wait()
    {
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }
    void requestStop() { m_stop = true; }
    const std::atomic<bool>& stopFlag() const { return m_stop; }
    bool isRunning() const { return m_running.load(); }
    T result() const
    {
        const std::lock_guard lock(m_mutex);
        return m_result;
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    T m_result;
};

} // namespace lumetta
