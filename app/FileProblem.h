// The window's words for a file it cannot read as sound, or reads without a header: sentences
// about the file, made from the sound library's own answers (which stay as they are) and from
// what the decoding layer reports it decodes.
#pragma once

#include <QString>

namespace FileProblem {

// "cannot read badfmt.wav: its header gives -36 channels": the library's message about the file
// at path, put as a sentence about the file. A message that does not name the file is kept
// whole after "cannot read NAME: ".
QString unreadable(const QString &path, const QString &libraryMessage);

// When the info text says the library found no header (it then reads the bytes with its raw
// defaults), the sentence that says so plainly: "No header was recognised in fake.mp3: its bytes
// are read as raw 16-bit big-endian stereo at 44.1 kHz." Empty for a file with a header.
QString headerless(const QString &path, const QString &info);

// "FLAC, Ogg FLAC, Vorbis, Opus and MPEG audio (MP3)": what the decoding layer decodes in this
// build, as it names its codecs.
QString decodedKinds();

} // namespace FileProblem
