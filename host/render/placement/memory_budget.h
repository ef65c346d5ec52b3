// What a run will hold in memory, worked out before any decoding from the
// sizes the clips declare, and the queue depths and encoder threads that
// keep it inside a budget. The estimate counts whole pictures (a clip's
// decoded ones, the host's BGR frames, the encoder's input and the frames
// it keeps for its own work); the libraries' small state comes on top as
// one fixed allowance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik::render {

// A clip as it will be decoded.
struct ClipDemand {
  std::string path;                // named in the message when it does not fit
  int width = 0, height = 0;       // the size it declares
  std::uint64_t frameBytes = 0;    // one decoded picture at that size
  int decoderFrames = 0;           // decoded pictures held at once (threads, references, shown)
};

// The encoder, as it will be opened.
struct EncoderDemand {
  std::uint64_t frameBytes = 0;  // one picture as the encoder keeps it, with its own planes
  int fixedFrames = 0;           // lookahead, reordering and references
  int framesPerThread = 0;       // frame-threaded encoders keep one a thread
  int threads = 1;               // as it would run when not bounded
};

struct MemoryDemand {
  std::vector<ClipDemand> clips;
  std::uint64_t hostFrameBytes = 0;    // a picture of the output's size in the host's layout
  std::uint64_t outputFrameBytes = 0;  // one in the encoder's input format
  EncoderDemand encoder;
  // Threads converting pictures for each clip and for the output; each one
  // past the first holds a picture waiting and one at work of its own.
  int converters = 1;
  // A single call (dravik-render frame): no queues, no converter copies;
  // the pictures of A, B and the output in the host's layout, and the
  // image encoder's copy.
  bool singleCall = false;
};

// The deepest queues the render uses when memory allows. Three pictures a
// clip keep its decoder busy while the effect takes the span's frames (the
// effect is the quick stage); six held the same pace and 15% more memory.
inline constexpr int kDecodeDepth = 3;
inline constexpr int kEncodeDepth = 8;

// How a run stays inside its budget.
struct MemoryPlan {
  std::uint64_t budget = 0;
  std::uint64_t estimate = 0;  // at the depths and threads below
  int decodeDepth = kDecodeDepth;  // pictures queued per clip
  int encodeDepth = kEncodeDepth;  // pictures queued for the encoder
  int encoderThreads = 0;      // 0: as many as the encoder picks; else at most this many
};

// The default budget: a quarter of the machine's memory (1 GB when the
// machine does not tell its size).
std::uint64_t DefaultMemoryBudget();

// A size as --max-memory takes it: a number with an optional unit K, M, G
// or T (powers of 1024, "GB" and "GiB" alike), bytes without one; at least
// 64 MB. False for anything else.
bool ParseMemorySize(const std::string& text, std::uint64_t* bytes);

// "1.5 GB", "768 MB".
std::string FormatBytes(std::uint64_t bytes);

// What `demand` holds at the given depths and encoder threads.
std::uint64_t EstimateMemory(const MemoryDemand& demand, int decodeDepth, int encodeDepth,
                             int encoderThreads);

// The deepest queues (up to kDecodeDepth and kEncodeDepth) and the most
// encoder threads that fit in `budget`, shrinking the queues before the
// threads. False with one line in `error` when even one picture a queue
// and one encoder thread do not fit: it names the clip whose declared size
// asks the most and that size.
bool PlanMemory(const MemoryDemand& demand, std::uint64_t budget, MemoryPlan* plan,
                std::string* error);

}  // namespace dravik::render
