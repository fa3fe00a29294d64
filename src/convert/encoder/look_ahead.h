#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "base/ffmpeg.h"
#include "convert/encoder/blocking_queue.h"

namespace lumetta::encoder {

// One picture on its way from the calling thread to the video thread.
struct VideoItem
{
    FramePtr frame;                // YUV; null marks the end of the video
    std::int64_t outputFrames = 0; // output frames that show it
    bool startsGroup = false;      // its first output frame is an intra frame
    bool still = false;            // nothing in it has moved since the frame before
    std::optional<double> blend;   // a crossfade's frame (see VideoSource::setBlend)
};

// The video thread's view of the pictures to come: those queued beyond the one being coded, as
// far as the group planner looks ahead, taken from the queue as they are needed.
class LookAhead
{
public:
    explicit LookAhead(BlockingQueue<VideoItem>& queue) : m_queue(queue) {}
    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    // Fills the look-ahead with pictures until it holds wantedFrames output frames or the
    // pictures end.
    void fill(std::int64_t wantedFrames)
    {
        std::int64_t frames = 0;
        for (const VideoItem& item : m_ahead)
            frames += item.outputFrames;
        while (!m_endReached && frames < wantedFrames) {
            std::optional<VideoItem> item = m_queue.pop();
            if (!item || !item->frame) {
                m_endReached = true;
                break;
            }
            frames += item->outputFrames;
            m_ahead.push_back(std::move(*item));
        }
    }

    const std::deque<VideoItem>& items() const { return m_ahead; }
    bool empty() const { return m_ahead.empty(); }
    const VideoItem& front() const { return m_ahead.front(); }
    VideoItem takeFront()
    {
        VideoItem item = std::move(m_ahead.front());
        m_ahead.pop_front();
        return item;
    }

private:
    BlockingQueue<VideoItem>& m_queue;
    std::deque<VideoItem> m_ahead;
    bool m_endReached = false;
};

} // namespace lumetta::encoder
