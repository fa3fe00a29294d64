#pragma once

#include <csignal>

namespace lumetta::cli {

// Installs `handler` for the signals that ask a command to stop: SIGINT (Ctrl-C), SIGTERM (a plain
// kill, a system shutting down) and SIGHUP (the terminal or session going away), and puts back
// what was there before when it goes. A second signal of the same kind ends the program at once.
class StopSignals
{
public:
    explicit StopSignals(void (*handler)(int))
    {
        struct sigaction action = {};
        action.sa_handler = handler;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < count; ++i)
            sigaction(handledSignals[i], &action, &m_previous[i]);
    }
    ~StopSignals()
    {
        for (int i = 0; i < count; ++i)
            sigaction(handledSignals[i], &m_previous[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr int count = 3;
    static constexpr int handledSignals[count] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_previous[count] = {};
};

} // namespace lumetta::cli
