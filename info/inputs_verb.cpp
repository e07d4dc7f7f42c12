// trivorn-info --list-inputs: the capture devices, as --record --device takes them.
#include <cstdio>

#include "Verbs.h"
#include "mus.h"

namespace info {

int listInputs()
{
  const int count = mus_audio_input_device_count();
  for (int i = 0; i < count; i++) {
    const char *description = mus_audio_input_device_description(i);
    printf("%s\t%s\n", mus_audio_input_device_name(i), description ? description : "");
  }
  return 0;
}

} // namespace info
