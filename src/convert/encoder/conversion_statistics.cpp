/*
 * Collects one conversion's timings and counts into EncoderStatistics. The frame converter is
 * always asked; a null video stage, audio stage or writer leaves its fields at zero or empty.
 */
#include "convert/encoder/conversion_statistics.h"

#include "convert/encoder/audio_stage.h"
#include "convert/encoder/frame_converter.h"
#include "convert/encoder/stream_writer.h"
#include "convert/encoder/video_stage.h"

namespace lumetta::encoder {

EncoderStatistics gatherStatistics(const FrameConverter& converter, const VideoStage* video,
                                   const AudioStage* audio, const StreamWriter* writer)
{
    EncoderStatistics statistics;
    statistics.colourConversionSeconds = converter.seconds();
    if (video) {
        statistics.videoEncodeSeconds = video->encodeSeconds();
        statistics.outputFrames = video->outputFrames();
    }
    if (audio) {
        statistics.audioSeconds = audio->busySeconds();
        statistics.damagedMusic = audio->damagedFiles();
    }
    if (writer)
        statistics.muxSeconds = writer->muxSeconds();
    return statistics;
}

} // namespace lumetta::encoder
