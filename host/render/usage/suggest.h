// "Did you mean": the known name a mistyped one most likely stands for.
#pragma once

#include <string>
#include <vector>

namespace dravik::render {

// The candidate `word` most likely misspells, in any case: the nearest by
// edit distance when it is near enough to be a slip of the keys (one edit
// in four letters), else the one candidate that holds `word` or that
// `word` holds; "" when none stands out.
std::string NearestName(const std::string& word, const std::vector<std::string>& candidates);

// " (did you mean 'NAME'?)" for NearestName's answer, "" for none.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace dravik::render
