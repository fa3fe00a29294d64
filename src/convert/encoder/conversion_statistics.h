#pragma once

#include <chrono>
#include <cstdint>

#include "convert/encoder/encoder_job.h"

namespace lumetta::encoder {

class AudioStage;
class FrameConverter;
class StreamWriter;
class VideoStage;

// Adds the time from its making to its end to one stage's total seconds.
class StageTimer
{
public:
    explicit StageTimer(double& totalSeconds)
        : m_totalSeconds(totalSeconds), m_started(std::chrono::steady_clock::now())
    {}
    ~StageTimer()
    {
        m_totalSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    double& m_totalSeconds;
    std::chrono::steady_clock::time_point m_started;
};

// The figures of one conversion for its report, from what each stage counted and timed: the
// stages that were never set up count nothing.
EncoderStatistics gatherStatistics(const FrameConverter& converter, const VideoStage* video,
                                   const AudioStage* audio, const StreamWriter* writer);

} // namespace lumetta::encoder
