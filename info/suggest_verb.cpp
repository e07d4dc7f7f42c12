// trivorn-info --suggest-delay FILE: the delay suggested for the part's channel (the first
// minimum of the mutual information, analysis/), as the window's Suggest computes it.
#include <cstdio>
#include <vector>

#include "DelaySuggestion.h"
#include "Verbs.h"

namespace info {

int printSuggestedDelay(Sound &sound, const char *file, const PartOptions &options)
{
  if (!openFile(sound, file)) {
    reportFailure(file);
    return 1;
  }
  const mapper::SoundPart part = partOf(options, sound, file);
  std::vector<double> samples;
  if (!mapper::readSuggestionSamples(sound, part, mapper::kSuggestionSamples, samples)) {
    reportFailure(file);
    sound.close();
    return 1;
  }
  sound.close();
  const analysis::DelaySuggestion s = analysis::suggestDelay(samples.data(), samples.size());
  printf("%d\n%s\n", s.answer == analysis::DelayAnswer::Found ? s.delay : 0, analysis::describe(s).c_str());
  return 0;
}

} // namespace info
