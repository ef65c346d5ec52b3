/*
 * Guesses which known name a mistyped word stands for, ignoring case. NearestName first ranks the
 * candidates by edit distance and accepts a close, unrivalled winner; failing that, it looks for a
 * single candidate that contains the word or is contained in it. DidYouMean wraps the answer in a
 * phrase with a leading space, ready to append to a message.
 */
#include "usage/suggest.h"

#include <algorithm>
#include <cctype>

namespace dravik::render {

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Levenshtein distance, with a swap of two neighbours counting as one edit.
std::size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b. Row 0 and
  // column 0 are pure insertions and deletions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Steps back over both swapped letters, so "wiep" against "wipe" costs 1 instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The word without the dashes of an option, which carry no letters to miss.
std::string Core(const std::string& s) {
  const std::size_t start = s.find_first_not_of('-');
  return start == std::string::npos ? std::string() : s.substr(start);
}

}  // namespace

std::string NearestName(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string w = Lower(word), core = Core(w);
  // An empty word, or one of dashes alone, gets no suggestion.
  if (core.empty()) return {};
  std::string best;
  std::size_t bestDistance = static_cast<std::size_t>(-1);
  bool tie = false;
  for (const std::string& c : candidates) {
    const std::size_t d = Distance(w, Lower(c));
    if (d < bestDistance) {
      best = c;
      bestDistance = d;
      // A strictly nearer candidate cancels any earlier tie. Names that differ only in case do not
      // tie, and the first spelling is kept.
      tie = false;
    } else if (d == bestDistance && Lower(c) != Lower(best)) {
      tie = true;
    }
  }
  // Seven letters without the leading dashes allow one edit, eight allow two, and words under four
  // letters still allow one.
  if (!best.empty() && !tie && bestDistance * 4 <= std::max<std::size_t>(core.size(), 4)) return best;
  // "Wipe" for "VideoWipe", "crossfade-effect" for "CrossFade": one
  // candidate holds the word or is held by it.
  std::string held;
  for (const std::string& c : candidates) {
    const std::string lc = Core(Lower(c));
    if (lc.size() < 3 || core.size() < 3) continue;
    if (lc.find(core) == std::string::npos && core.find(lc) == std::string::npos) continue;
    // A second candidate that differs by more than case makes the match ambiguous, so nothing is
    // suggested.
    if (!held.empty() && Lower(held) != Lower(c)) return {};
    held = c;
  }
  return held;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string name = NearestName(word, candidates);
  return name.empty() ? std::string() : " (did you mean '" + name + "'?)";
}

}  // namespace dravik::render
