/*
 * Chooses queue depths and an encoder thread count whose estimated memory stays within a budget.
 * The budget comes from typed text or from the machine's memory. PlanMemory calls EstimateMemory
 * with ever smaller settings and takes the first that fits, or builds an error naming the
 * costliest clip. Estimates saturate at UINT64_MAX, so huge declared pictures count as too much
 * instead of wrapping round to a small total.
 */
#include "placement/memory_budget.h"

#include <algorithm>
#include <cstdio>

#include "dravik/platform/files.h"
#include "placement/decimal.h"

namespace dravik::render {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Code, libraries, the module, audio blocks and the encoders' tables.
constexpr std::uint64_t kFixedBytes = 160 * kMiB;

// The division finds an overflow before it happens; the test of count keeps it from dividing by
// zero.
std::uint64_t Times(std::uint64_t bytes, std::uint64_t count) {
  if (count != 0 && bytes > UINT64_MAX / count) return UINT64_MAX;
  return bytes * count;
}

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

std::uint64_t DefaultMemoryBudget() {
  const std::uint64_t machine = platform::PhysicalMemoryBytes();
  // A reported size of 0 counts as unknown and gives 1 GB.
  return machine ? machine / 4 : 1024 * kMiB;
}

bool ParseMemorySize(const std::string& text, std::uint64_t* bytes) {
  // Only digits and points go to the number, so a sign or an exponent lands in the unit and is
  // refused: "1e9" has the unit "E9". "1.5g" splits into 1.5 and "G", which makes 1536 MB.
  std::size_t unitAt = text.find_first_not_of("0123456789.");
  std::string number = text.substr(0, unitAt), unit = unitAt == std::string::npos ? "" : text.substr(unitAt);
  for (char& c : unit) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  std::uint64_t scale = 1;
  if (!unit.empty()) {
    const std::string head = unit.substr(0, 1), rest = unit.substr(1);
    if (rest != "" && rest != "B" && rest != "IB") return false;
    if (head == "K") scale = 1024;
    else if (head == "M") scale = kMiB;
    else if (head == "G") scale = 1024 * kMiB;
    else if (head == "T") scale = 1024 * 1024 * kMiB;
    else if (head == "B" && rest.empty()) scale = 1;
    else return false;
  }
  double v = 0;
  if (ReadNumber(number, 0, 1e18, &v) != NumberRead::Ok) return false;
  const double total = v * static_cast<double>(scale);
  // A bare number is in bytes, so "512" falls under the 64 MB minimum and is refused. The upper
  // bound keeps the cast below within 64 bits.
  if (!(total >= 64.0 * kMiB) || total > 9e18) return false;
  *bytes = static_cast<std::uint64_t>(total);
  return true;
}

std::string FormatBytes(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1024 * kMiB) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1024.0 * kMiB));
  } else {
    // Rounded up, so a single byte shows as 1 MB and a small need never reads as 0.
    std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>((bytes + kMiB - 1) / kMiB));
  }
  return text;
}

std::uint64_t EstimateMemory(const MemoryDemand& d, int decodeDepth, int encodeDepth, int encoderThreads) {
  std::uint64_t total = kFixedBytes;
  // The sums below already hold one converter's pictures; only those beyond the first add more.
  const auto extraConverters = static_cast<std::uint64_t>(std::max(0, d.converters - 1));
  // A queued picture is a host frame in the span, an encoder frame outside it.
  const std::uint64_t item = std::max(d.hostFrameBytes, d.outputFrameBytes);
  for (const ClipDemand& c : d.clips) {
    total = Plus(total, Times(c.frameBytes, static_cast<std::uint64_t>(std::max(1, c.decoderFrames))));
    // A single call has no queues or extra converters, so the depths and thread count do not
    // change its estimate.
    if (d.singleCall) continue;
    // The converter's copy at the output's size, and the clip's queue.
    total = Plus(total, d.hostFrameBytes);
    total = Plus(total, Times(item, static_cast<std::uint64_t>(decodeDepth)));
    total = Plus(total, Times(Plus(c.frameBytes, item), extraConverters));
  }
  if (d.singleCall) {
    // A, B and the output in the host's layout (B is brought to A's size),
    // and the image encoder's picture.
    return Plus(Plus(total, Times(d.hostFrameBytes, 3)), d.outputFrameBytes);
  }
  // The effect's output and the picture it is converted into; the
  // encoder's queue; what the encoder keeps for its own work.
  total = Plus(total, Plus(d.hostFrameBytes, d.outputFrameBytes));
  total = Plus(total, Times(Plus(d.hostFrameBytes, Times(d.outputFrameBytes, 2)), extraConverters));
  total = Plus(total, Times(d.outputFrameBytes, static_cast<std::uint64_t>(encodeDepth)));
  // 0 asks for the encoder's own thread count, and a larger request is capped at it.
  const int threads = std::max(1, encoderThreads > 0 ? std::min(encoderThreads, d.encoder.threads) : d.encoder.threads);
  const std::uint64_t kept = static_cast<std::uint64_t>(d.encoder.fixedFrames) +
                             static_cast<std::uint64_t>(d.encoder.framesPerThread) * static_cast<std::uint64_t>(threads);
  return Plus(total, Times(d.encoder.frameBytes, kept));
}

bool PlanMemory(const MemoryDemand& d, std::uint64_t budget, MemoryPlan* plan, std::string* error) {
  MemoryPlan p;
  p.budget = budget;
  const int threads = std::max(1, d.encoder.threads);
  // Leaves its estimate in p. The search stops at the first fit, so the value kept belongs to the
  // chosen settings.
  auto fits = [&](int decode, int encode, int t) {
    p.estimate = EstimateMemory(d, decode, encode, t);
    return p.estimate <= budget;
  };
  bool found = false;
  // Queues shrink first (they only smooth the stages' pace), then the
  // encoder's threads, each of which keeps a picture of its own.
  for (int t = threads; t >= 1 && !found; t = t > 1 ? std::max(1, t / 2) : 0) {
    // Each thread count is tried with full queues and then with depths halved up to three times,
    // never below 1, before the count itself is halved: 12 threads go 12, 6, 3, 1.
    for (int depth = 0; depth < 4 && !found; ++depth) {
      const int decode = std::max(1, kDecodeDepth >> depth), encode = std::max(1, kEncodeDepth >> depth);
      if (fits(decode, encode, t)) {
        p.decodeDepth = decode;
        p.encodeDepth = encode;
        // 0 means the encoder's full count; a number is stored only when the count was reduced.
        p.encoderThreads = t == threads ? 0 : t;
        found = true;
      }
    }
  }
  if (!found) {
    // The message quotes the need at depth 1 with one thread, not that of the last attempt.
    const std::uint64_t least = EstimateMemory(d, 1, 1, 1);
    const ClipDemand* largest = nullptr;
    // Clips are ranked by all the frames their decoder holds, so a smaller picture with more
    // frames can be the one named; on a tie the earlier clip stays.
    for (const ClipDemand& c : d.clips)
      if (!largest || Times(c.frameBytes, static_cast<std::uint64_t>(std::max(1, c.decoderFrames))) >
                          Times(largest->frameBytes, static_cast<std::uint64_t>(std::max(1, largest->decoderFrames))))
        largest = &c;
    std::string who = largest ? largest->path + " declares pictures of " + std::to_string(largest->width) + "x" +
                                    std::to_string(largest->height)
                              : std::string("the output");
    *error = who + ", which need " + (d.singleCall ? "" : "at least ") + FormatBytes(least) +
             ", more than the memory budget of " + FormatBytes(budget) +
             " (--max-memory SIZE sets it; by default a quarter of this machine's memory)";
    // *plan is written only on success, so the caller's plan is unchanged here.
    return false;
  }
  *plan = p;
  return true;
}

}  // namespace dravik::render
