// Which file names the window's file list shows: the two kinds it always listed, or every kind
// of sound file Trivorn reads, the compressed ones included.
#pragma once

#include <QStringList>

namespace SoundFileNames {

// "*.wav" and "*.aiff": the list as it is at first.
QStringList standard();
// Every extension of a format whose samples Trivorn reads, through the sound library or the
// decoding layer (FLAC, Ogg Vorbis, Opus, MP3), as "*.ext" patterns.
QStringList all();

} // namespace SoundFileNames
