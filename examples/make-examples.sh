#!/usr/bin/env bash
# Makes the example sounds that Trivorn opens on at its first launch, with sox's synthesiser:
# a chord (stereo WAV and FLAC), a sweep (AIFF and Ogg Vorbis) and speech-like noise (WAV and
# AIFF). Noise is made in sox's repeatable mode, so running this again gives the same files.
set -euo pipefail
cd "$(dirname "$0")"
rate=22050

# C major, the left channel C-E-G, the right one an octave-spread E-G-C; soft edges.
sox -R -n -r $rate -b 16 -c 2 --comment "Trivorn example: C major chord" chord.wav \
  synth 1.2 sine 261.63 sine 329.63 sine 392.00 sine 329.63 sine 392.00 sine 523.25 \
  remix 1,2,3 4,5,6 gain -n -3 fade q 0.05 1.2 0.3

# One rising tone, 80 Hz to 5 kHz on an exponential path.
sox -R -n -r $rate -b 16 -c 1 --comment "Trivorn example: sine sweep" sweep.aiff \
  synth 1.5 sine 80:5000 gain -n -3 fade q 0.02 1.5 0.05

# Noise shaped like speech: two formant bands, syllables at about four a second.
for ext in wav aiff; do
  sox -R -n -r $rate -b 16 -c 1 --comment "Trivorn example: speech-like noise" voice.$ext \
    synth 1.5 pinknoise sinc 200-3400 bandpass 700 3q bandpass 1300 4q tremolo 4 90 gain -n -3
done

# The same sounds as the compressed files people keep: the chord as FLAC (lossless, the same
# samples as chord.wav) and the sweep as Ogg Vorbis, each with its title as a tag.
flac -s -f --no-seektable -T "TITLE=Trivorn example: C major chord" -o chord.flac chord.wav
sox sweep.aiff -t wav - | oggenc -Q -q 3 -t "Trivorn example: sine sweep" -o sweep.ogg -
