// Drives one effect's ProcessFrame from a fuzz input: frame size, the length
// each of the six host objects reports, their bytes, missing objects, host
// calls that fail, the span given to Start and curTime all come from the
// input. Every buffer is allocated to exactly its real size, so a sanitizer
// build sees any access outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "dravik/contract/interfaces.h"

namespace dravik::fuzz {

// Reads the input front to back; past its end every read gives 0.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  std::uint32_t U32();
  // Mostly ordinary values near 0..5, sometimes a special one (NaN,
  // infinities, zeros of both signs, extremes, subnormals) or any bits.
  float Float();
  double Double();

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// The six objects of ProcessFrame, in argument order.
enum Slot : int { kVideoA, kVideoB, kAudioA, kAudioB, kOutVideo, kOutAudio, kSlots };

// How many leading bytes of each object's buffer a call may read or write,
// given the lengths the objects report (any of them may be negative) and the
// byte count 3 x W x H of the size clip A reports (0 when that size is
// refused). Past these bytes the buffers are allocated short of what they
// report, and an output's bytes there must stay as they were.
struct Reach {
  std::size_t bytes[kSlots] = {};
};
using ReachRule = std::function<Reach(const long (&reported)[kSlots], std::size_t frameBytes)>;

// Length-governed steps: every buffer of a step up to the output's length,
// rounded down to whole units of `unit` bytes.
inline std::size_t Governed(long outputLength, std::size_t unit) {
  return outputLength > 0 ? static_cast<std::size_t>(outputLength) / unit * unit : 0;
}

// Builds the host objects from `in`, maybe calls Start, calls ProcessFrame
// twice on the same bytes and ends the process (trap) when a call left a
// reference held, wrote an input, wrote an output past its reach, wrote
// audio on a failed call, returned a failure that is neither E_INVALIDARG
// nor one a host call answered, or the two calls disagree.
void DriveFrame(Reader& in, IDRVideoEffectPlugin* plugin, const ReachRule& reach);

}  // namespace dravik::fuzz
