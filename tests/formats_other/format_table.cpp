// trivorn-format-table: prints, as a Markdown table, every header format the sound library
// recognises, how far it is read, and whether the files that sox and libsndfile write in it are
// read as those programs read them (the checks of the real-file test, run again here).
//
//   trivorn-format-table            the table, on standard output
//   trivorn-format-table --no-tools the table without running sox or libsndfile
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mus.h"
#include "tool_files.h"

namespace {

enum Reading { IN_FULL, FIXED_FIELDS, MAGIC_ONLY, NO_HEADER };

struct Format {
  int type;
  Reading reading;
  const char *note; // what the reading leaves out, when that is worth saying
};

// Every valid header type code, in code order.
const Format formats[] = {
    {MUS_NEXT, IN_FULL, nullptr},
    {MUS_AIFC, IN_FULL, nullptr},
    {MUS_RIFF, IN_FULL, "ADPCM and other codecs are named, not decoded"},
    {MUS_RF64, IN_FULL, nullptr},
    {MUS_BICSF, IN_FULL, nullptr},
    {MUS_NIST, IN_FULL, "shortpack is not decoded"},
    {MUS_INRS, FIXED_FIELDS, nullptr},
    {MUS_ESPS, IN_FULL, nullptr},
    {MUS_SVX, IN_FULL, "compressed 8SVX is not decoded"},
    {MUS_VOC, IN_FULL, nullptr},
    {MUS_SNDT, FIXED_FIELDS, nullptr},
    {MUS_RAW, NO_HEADER, "the raw defaults: 44100 Hz, 2 channels, big-endian 16-bit, unless changed"},
    {MUS_SMP, FIXED_FIELDS, nullptr},
    {MUS_AVR, FIXED_FIELDS, nullptr},
    {MUS_IRCAM, IN_FULL, nullptr},
    {MUS_SOUND_DESIGNER_1, FIXED_FIELDS, nullptr},
    {MUS_SPPACK, FIXED_FIELDS, nullptr},
    {MUS_MUS10, MAGIC_ONLY, nullptr},
    {MUS_HCOM, MAGIC_ONLY, nullptr},
    {MUS_PSION, FIXED_FIELDS, nullptr},
    {MUS_MAUD, IN_FULL, nullptr},
    {MUS_IEEE_TEXT, MAGIC_ONLY, nullptr},
    {MUS_MATLAB, IN_FULL, "Matlab 5 only; compressed (version 7) files are refused"},
    {MUS_ADC_OGI, FIXED_FIELDS, nullptr},
    {MUS_MIDI, MAGIC_ONLY, "the read fails: a MIDI file holds no samples"},
    {MUS_SOUNDFONT, IN_FULL, nullptr},
    {MUS_GRAVIS_ULTRASOUND_PATCH, FIXED_FIELDS, "the first wave only"},
    {MUS_COMDISCO_SPW_SIGNAL, IN_FULL, "ASCII samples are not decoded"},
    {MUS_GOLDWAVE_SAMPLE, FIXED_FIELDS, nullptr},
    {MUS_SRFS, FIXED_FIELDS, nullptr},
    {MUS_MIDI_SAMPLE_DUMP, FIXED_FIELDS, "samples counted, not decoded"},
    {MUS_DIAMONDWARE, FIXED_FIELDS, nullptr},
    {MUS_CSRE_ADF, FIXED_FIELDS, nullptr},
    {MUS_SBSTUDIOII, FIXED_FIELDS, nullptr},
    {MUS_DELUSION, FIXED_FIELDS, nullptr},
    {MUS_FARANDOLE, FIXED_FIELDS, nullptr},
    {MUS_SAMPLE_DUMP, FIXED_FIELDS, nullptr},
    {MUS_ULTRATRACKER, FIXED_FIELDS, nullptr},
    {MUS_SY_85, FIXED_FIELDS, nullptr},
    {MUS_TX_16W, FIXED_FIELDS, "12-bit samples counted, not decoded"},
    {MUS_DIGIPLAYER_ST3, FIXED_FIELDS, nullptr},
    {MUS_COVOX_V8, FIXED_FIELDS, nullptr},
    {MUS_AVI, IN_FULL, "the first audio chunk only"},
    {MUS_OMF, IN_FULL, "the AIFF form inside it"},
    {MUS_QUICKTIME, FIXED_FIELDS, nullptr},
    {MUS_ASF, FIXED_FIELDS, "the audio stream's format; the packets are not decoded"},
    {MUS_SY_99, FIXED_FIELDS, nullptr},
    {MUS_KURZWEIL_2000, FIXED_FIELDS, nullptr},
    {MUS_AIFF, IN_FULL, nullptr},
    {MUS_ENSONIQ_PARIS, FIXED_FIELDS, "24-bit samples are not decoded"},
    {MUS_CSL, IN_FULL, nullptr},
    {MUS_SNACK_SMP, IN_FULL, nullptr},
    {MUS_PORTABLE_VOICE_FORMAT, FIXED_FIELDS, "PVF2 (text samples) is refused"},
    {MUS_SOUNDFORGE, IN_FULL, nullptr},
    {MUS_TWINVQ, FIXED_FIELDS, "compressed: samples not decoded"},
    {MUS_AKAI_4, FIXED_FIELDS, nullptr},
    {MUS_IMPULSE_TRACKER, FIXED_FIELDS, nullptr},
    {MUS_KORG, FIXED_FIELDS, nullptr},
    {MUS_CAFF, IN_FULL, nullptr},
    {MUS_TURTLE_BEACH, FIXED_FIELDS, nullptr},
    {MUS_IRCAM_SDIF, MAGIC_ONLY, "the read fails: SDIF holds analysis data, not samples"},
    {MUS_OGG_VORBIS, MAGIC_ONLY, nullptr},
    {MUS_FLAC, MAGIC_ONLY, nullptr},
    {MUS_SPEEX, MAGIC_ONLY, nullptr},
    {MUS_MPEG, MAGIC_ONLY, "by the name's \".mp3\" ending, not by a magic"},
    {MUS_SHORTEN, MAGIC_ONLY, nullptr},
    {MUS_TTA, MAGIC_ONLY, nullptr},
    {MUS_WAVPACK, MAGIC_ONLY, nullptr},
    {MUS_SOX, FIXED_FIELDS, nullptr},
};

const char *reading_name(Reading r) {
  switch (r) {
  case IN_FULL: return "in full";
  case FIXED_FIELDS: return "fixed fields";
  case MAGIC_ONLY: return "magic only";
  case NO_HEADER: return "no header";
  }
  return "";
}

// Pipes would end a table cell.
std::string cell(const std::string &s) {
  std::string out;
  for (char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

} // namespace

int main(int argc, char **argv) {
  bool run_tools = !(argc > 1 && strcmp(argv[1], "--no-tools") == 0);
  mus_header_initialize();

  // One row for each valid code, so that a format added to the library cannot be left out here.
  int rows = 0;
  for (const Format &f : formats) rows += mus_is_header_type(f.type) ? 1 : 0;
  int codes = 0;
  for (int type = 0; type < MUS_NUM_HEADER_TYPES; type++) codes += mus_is_header_type(type) ? 1 : 0;
  if (rows != codes || rows != int(sizeof(formats) / sizeof(formats[0]))) {
    fprintf(stderr, "trivorn-format-table: %d rows for %d header types\n", rows, codes);
    return 1;
  }

  // Each written file's verdict, by the header type it is expected to have.
  std::map<int, std::vector<std::string>> verdicts;
  std::string dir;
  if (run_tools) {
    if (!toolfiles::have_tools()) {
      fprintf(stderr, "trivorn-format-table: sox, soxi, sndfile-convert or sndfile-info is missing\n");
      return 1;
    }
    dir = toolfiles::make_work_dir();
    if (dir.empty()) {
      fprintf(stderr, "trivorn-format-table: no work folder\n");
      return 1;
    }
    for (const toolfiles::ToolFile &f : toolfiles::files()) {
      toolfiles::Outcome o = toolfiles::check(f, dir);
      std::string writer = strncmp(f.command, "sox", 3) == 0 ? "sox" : "libsndfile";
      std::string verdict = f.label + std::string(" (") + writer + "): ";
      if (!o.ok()) verdict += "no: " + o.summary();
      else if (f.note) verdict += std::string("no: ") + f.note;
      else verdict += "yes";
      verdicts[f.header_type].push_back(verdict);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
  }

  printf("| Code | Header type | How it is read | File written by sox or sndfile-convert read correctly |\n");
  printf("|---:|---|---|---|\n");
  for (const Format &f : formats) {
    std::string how = reading_name(f.reading);
    if (f.note) how += std::string(" (") + f.note + ")";
    std::string tools;
    if (!run_tools) tools = "not checked";
    else if (verdicts[f.type].empty()) tools = "no tool writes it";
    else
      for (const std::string &v : verdicts[f.type]) tools += (tools.empty() ? "" : "<br>") + v;
    printf("| %d | %s | %s | %s |\n", f.type, cell(mus_header_type_name(f.type)).c_str(), cell(how).c_str(), cell(tools).c_str());
  }
  // Files that no row above claims: an Ogg stream of another codec is read with header type 0.
  if (run_tools && !verdicts[MUS_UNKNOWN_HEADER].empty()) {
    std::string tools;
    for (const std::string &v : verdicts[MUS_UNKNOWN_HEADER]) tools += (tools.empty() ? "" : "<br>") + v;
    printf("| 0 | %s | magic only (an Ogg stream of another codec) | %s |\n", mus_header_type_name(0), cell(tools).c_str());
  }
  return 0;
}
