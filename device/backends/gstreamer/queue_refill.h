// The queue between a demuxer and the decoder of its one stream, refilled in bursts.
//
// decodebin puts a queue behind every demuxer. Once the queue is full, each packet the decoder
// takes out of it wakes the demuxer's thread to put the next one in: an Ogg file's 20-25 ms
// packets make some 45 wake-ups a second, though the sink behind the decoder wakes only a few
// times. Here the demuxer's thread, once it has put kRefillHigh packets in the queue, sleeps
// until the decoder has taken all but kRefillLow of them, and then refills the queue in one go;
// the queue itself is made large enough never to hold the demuxer first.
//
// A queue that holds more than one stream (a film's pictures beside its sound, two sounds) is
// left as decodebin made it: its streams are kept in step with one another, and a demuxer held
// for one of them could keep the other from being fed. A flush (a seek), a second stream, and a
// queue that stops (the graph stopped, or a new part of a chained file) let the demuxer go on
// at once, so that a stop is as quick as without the refill.
#pragma once

#include <memory>

typedef struct _GstElement GstElement;

namespace device::media {

inline constexpr unsigned kRefillHigh = 192;    // packets the demuxer puts in before it sleeps
inline constexpr unsigned kRefillLow = 16;      // packets left when it is woken to refill
inline constexpr unsigned kQueuePackets = 256;  // the queue's own limit, above kRefillHigh

class QueueRefills {
  public:
    QueueRefills();
    ~QueueRefills();
    QueueRefills(const QueueRefills&) = delete;
    QueueRefills& operator=(const QueueRefills&) = delete;

    // Refills the queues of every decodebin that joins the pipeline from now on.
    void Watch(GstElement* pipeline);
    // A queue may have stopped: a demuxer that sleeps looks again. Any thread may call it.
    void WakeAll();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace device::media
