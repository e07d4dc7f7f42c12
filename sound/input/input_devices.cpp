/* Which capture devices there are, as ALSA's device hints tell them, and the rate and channel
 * count a device offers of itself. */
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "../mus_private.h"

#if defined(TRIVORN_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif

namespace {
// The name is what snd_pcm_open takes; the description is a single line for showing; after a
// count, entry 0 is always "default".
struct device_hint {
  std::string name, description;
};
// Guards devices, which each count replaces whole; the name and description calls hand out
// pointers into it that hold only until the next count.
std::mutex devices_lock;
std::vector<device_hint> devices;

#if defined(TRIVORN_HAVE_ALSA)
void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

/* ALSA's own messages would repeat on standard error what the library's error says */
void quieten_alsa()
{
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(quiet_alsa); });
}
#endif

/* A description spread over lines ("HDA Intel PCH, ALC892 Analog\nFront microphone") on one. */
std::string one_line(const char *text)
{
  std::string s = text ? text : "";
  // The search restarts from the front each time, which ends because ", " holds no newline:
  // "A\nB\nC" becomes "A, B, C".
  for (size_t at; (at = s.find('\n')) != std::string::npos;) s.replace(at, 1, ", ");
  return s;
}
} // namespace

int mus_audio_input_device_count(void)
{
  std::vector<device_hint> found;
  // "default" goes in first, so it is entry 0 even when ALSA gives no hints; a hint of that name
  // only supplies its description.
  found.push_back({"default", "the default capture device"});
#if defined(TRIVORN_HAVE_ALSA)
  quieten_alsa();
  void **hints = nullptr;
  // Card -1 asks for the hints of every card; the array ends at a null pointer.
  if (snd_device_name_hint(-1, "pcm", &hints) == 0 && hints) {
    for (void **h = hints; *h; h++) {
      char *name = snd_device_name_get_hint(*h, "NAME");
      char *desc = snd_device_name_get_hint(*h, "DESC");
      // A hint marked "Output" is skipped; one with no IOID is kept.
      char *ioid = snd_device_name_get_hint(*h, "IOID"); /* none: both ways */
      /* "null" captures silence of its own making: no input anybody means */
      if (name && (!ioid || strcmp(ioid, "Input") == 0) && strcmp(name, "null") != 0) {
        if (strcmp(name, "default") == 0) {
          if (desc) found[0].description = one_line(desc);
        } else {
          found.push_back({name, one_line(desc)});
        }
      }
      // ALSA hands out copies for the caller to free; a missing hint is null, which free ignores.
      free(name);
      free(desc);
      free(ioid);
    }
    snd_device_name_free_hint(hints);
  }
#endif
  std::lock_guard<std::mutex> hold(devices_lock);
  // The new list is put in place under the lock; the old one goes when found leaves scope.
  devices.swap(found);
  return (int)devices.size();
}

const char *mus_audio_input_device_name(int i)
{
  std::lock_guard<std::mutex> hold(devices_lock);
  // An index out of range gives null rather than failing.
  return i >= 0 && (size_t)i < devices.size() ? devices[(size_t)i].name.c_str() : nullptr;
}

const char *mus_audio_input_device_description(int i)
{
  std::lock_guard<std::mutex> hold(devices_lock);
  return i >= 0 && (size_t)i < devices.size() ? devices[(size_t)i].description.c_str() : nullptr;
}

// Opens the device only to ask what it accepts, sets nothing, and writes srate and chans only on
// success and only where they are not null.
int mus_audio_input_device_format(const char *device, int *srate, int *chans)
{
  const char *name = device && *device ? device : "default";
#if defined(TRIVORN_HAVE_ALSA)
  quieten_alsa();
  snd_pcm_t *pcm = nullptr;
  int err = snd_pcm_open(&pcm, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err < 0)
    return mus_error(MUS_NO_AUDIO_INPUT_AVAILABLE, "mus_audio_input_device_format: can't open %s: %s", name,
                     snd_strerror(err));
  snd_pcm_hw_params_t *hw;
  snd_pcm_hw_params_alloca(&hw);
  err = snd_pcm_hw_params_any(pcm, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  unsigned int rate = 48000, channels = 2;
  if (err >= 0) {
    /* 48000, or 44100, when the device takes it; else the nearest it takes */
    if (snd_pcm_hw_params_test_rate(pcm, hw, 48000, 0) == 0) rate = 48000;
    else if (snd_pcm_hw_params_test_rate(pcm, hw, 44100, 0) == 0) rate = 44100;
    else {
      int dir = 0;
      rate = 48000;
      // set_rate_near writes the rate it chose back into rate.
      err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir);
    }
  }
  // Two channels when the device takes them, else its least: a mono-only source gives 1.
  if (err >= 0 && snd_pcm_hw_params_test_channels(pcm, hw, 2) != 0) {
    unsigned int least = 0;
    err = snd_pcm_hw_params_get_channels_min(hw, &least);
    channels = least;
  }
  snd_pcm_close(pcm);
  // Catches a zero rate or channel count from ALSA as well as its errors.
  if (err < 0 || rate < 1 || channels < 1)
    return mus_error(MUS_NO_AUDIO_INPUT_AVAILABLE, "mus_audio_input_device_format: %s: %s", name,
                     err < 0 ? snd_strerror(err) : "no rate or channel count");
  if (srate) *srate = (int)rate;
  if (chans) *chans = (int)channels;
  return 0;
#else
  (void)srate;
  (void)chans;
  return mus_error(MUS_NO_AUDIO_INPUT_AVAILABLE, "mus_audio_input_device_format: can't open %s: built without ALSA", name);
#endif
}
