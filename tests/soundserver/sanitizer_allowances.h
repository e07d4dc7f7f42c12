// The sanitizers' allowances of every sound-server test program (include it once per program:
// it defines the functions the sanitizers' runtimes ask for).
#pragma once

// What the race checker is told to overlook: ALSA's pulse and PipeWire plugins and the client
// libraries under them run threads of their own and hand their objects to them through atomics in
// code built without the checker, which it cannot see. Trivorn's player shares nothing with those
// threads; what it hands to ALSA goes through ALSA's calls (ALSA copies the samples into the
// plugin's buffer, snd_pcm_area_copy, which the plugin's thread reads). PipeWire's plugin also
// takes ALSA's lock of the PCM and its own main-loop lock in one order while the stream is set up
// and in the other while it plays: never at once, as the stream is set up before the audio thread
// starts.
// The leak checker, likewise: PipeWire's library keeps its global state (made once, see
// choose_road) until the process ends.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions() { return "leak:libpipewire-0.3.so\n"; }

extern "C" __attribute__((used)) const char *__tsan_default_suppressions() {
  return "race:libpulse\n"
         "race:libasound_module_pcm_pulse.so\n"
         "race:libpipewire-0.3.so\n"
         "race:libasound_module_pcm_pipewire.so\n"
         "race:libspa-support.so\n"
         "race:snd_pcm_area_copy\n"
         "deadlock:pw_thread_loop_lock\n";
}
