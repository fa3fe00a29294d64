/*
 * Holds the abort level and the outcome that one EncoderJob reports.
 */
#pragma once

#include <atomic>
#include <mutex>

#include "convert/encoder/encoder_job.h"

namespace lumetta::encoder {

// What convert() and abort() share across threads.
struct EncoderJob::State
{
    static constexpr int noAbort = 0;
    static constexpr int abortAfterHandedOverFrames = 1;
    static constexpr int abortImmediately = 2;

    // Holds one of the three levels above and starts at noAbort. It is atomic so that one thread
    // can raise it while convert() reads it.
    std::atomic<int> abortRequest = noAbort;
    std::mutex resultMutex;
    EndReason endReason = EndReason::Completed;
    EncoderStatistics statistics;
    OutputPlacement placement = OutputPlacement::NothingWritten;
};

} // namespace lumetta::encoder
