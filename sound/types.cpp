/* Header and sample type codes: display names, short names, string names and sample sizes.
 *
 * The numbers are part of the library's interface (callers store and compare them), so each
 * table is indexed by the code and guarded by a static_assert on its length. Everything here
 * is a lookup: nothing allocates, fails or reports.
 */
#include "mus.h"

/* ---------------------------------------------------------------- header types */

static const char *const header_type_names[] = {
  "unknown",                 /* MUS_UNKNOWN_HEADER */
  "Sun/Next",                /* MUS_NEXT */
  "AIFC",                    /* MUS_AIFC */
  "RIFF",                    /* MUS_RIFF */
  "rf64",                    /* MUS_RF64 */
  "BICSF",                   /* MUS_BICSF */
  "NIST",                    /* MUS_NIST */
  "INRS",                    /* MUS_INRS */
  "ESPS",                    /* MUS_ESPS */
  "SVX8",                    /* MUS_SVX */
  "VOC",                     /* MUS_VOC */
  "SNDT",                    /* MUS_SNDT */
  "raw (no header)",         /* MUS_RAW */
  "SMP",                     /* MUS_SMP */
  "AVR",                     /* MUS_AVR */
  "IRCAM",                   /* MUS_IRCAM */
  "Sound Designer 1",        /* MUS_SOUND_DESIGNER_1 */
  "SPPACK",                  /* MUS_SPPACK */
  "Mus10",                   /* MUS_MUS10 */
  "HCOM",                    /* MUS_HCOM */
  "PSION",                   /* MUS_PSION */
  "MAUD",                    /* MUS_MAUD */
  "IEEE text",               /* MUS_IEEE_TEXT */
  "Matlab",                  /* MUS_MATLAB */
  "ADC/OGI",                 /* MUS_ADC_OGI */
  "MIDI",                    /* MUS_MIDI */
  "SoundFont",               /* MUS_SOUNDFONT */
  "Gravis Ultrasound patch", /* MUS_GRAVIS_ULTRASOUND_PATCH */
  "Comdisco SPW signal",     /* MUS_COMDISCO_SPW_SIGNAL */
  "Goldwave sample",         /* MUS_GOLDWAVE_SAMPLE */
  "SRFS",                    /* MUS_SRFS */
  "MIDI sample dump",        /* MUS_MIDI_SAMPLE_DUMP */
  "DiamondWare",             /* MUS_DIAMONDWARE */
  "CSRE adf",                /* MUS_CSRE_ADF */
  "SBStudioII",              /* MUS_SBSTUDIOII */
  "Delusion",                /* MUS_DELUSION */
  "Farandole",               /* MUS_FARANDOLE */
  "Sample dump",             /* MUS_SAMPLE_DUMP */
  "Ultratracker",            /* MUS_ULTRATRACKER */
  "Sy-85",                   /* MUS_SY_85 */
  "TX-16W",                  /* MUS_TX_16W */
  "Digiplayer ST3",          /* MUS_DIGIPLAYER_ST3 */
  "Covox V8",                /* MUS_COVOX_V8 */
  "AVI",                     /* MUS_AVI */
  "OMF",                     /* MUS_OMF */
  "Quicktime",               /* MUS_QUICKTIME */
  "asf",                     /* MUS_ASF */
  "Sy-99",                   /* MUS_SY_99 */
  "Kurzweil 2000",           /* MUS_KURZWEIL_2000 */
  "AIFF",                    /* MUS_AIFF */
  "Ensoniq Paris",           /* MUS_ENSONIQ_PARIS */
  "CSL",                     /* MUS_CSL */
  "snack SMP",               /* MUS_SNACK_SMP */
  "Portable Voice Format",   /* MUS_PORTABLE_VOICE_FORMAT */
  "SoundForge",              /* MUS_SOUNDFORGE */
  "TwinVQ",                  /* MUS_TWINVQ */
  "AKAI 4",                  /* MUS_AKAI_4 */
  "Impulse Tracker",         /* MUS_IMPULSE_TRACKER */
  "Korg",                    /* MUS_KORG */
  "unknown",                 /* MUS_RESERVED_HEADER: a name only, not a valid type */
  "caff",                    /* MUS_CAFF */
  "Turtle Beach",            /* MUS_TURTLE_BEACH */
  "IRCAM sdif",              /* MUS_IRCAM_SDIF */
  "Ogg Vorbis",              /* MUS_OGG_VORBIS */
  "Flac",                    /* MUS_FLAC */
  "Speex",                   /* MUS_SPEEX */
  "mpeg",                    /* MUS_MPEG */
  "shorten",                 /* MUS_SHORTEN */
  "tta",                     /* MUS_TTA */
  "wavpack",                 /* MUS_WAVPACK */
  "Sox",                     /* MUS_SOX */
};
static_assert(sizeof(header_type_names) / sizeof(header_type_names[0]) == MUS_NUM_HEADER_TYPES,
              "one display name per header type");
static_assert(MUS_NUM_HEADER_TYPES == 71 && MUS_RESERVED_HEADER == 59 && MUS_SOX == 70,
              "header type codes are stable");

bool mus_is_header_type(int n)
{
  return n > MUS_UNKNOWN_HEADER && n < MUS_NUM_HEADER_TYPES && n != MUS_RESERVED_HEADER;
}

const char *mus_header_type_name(int type)
{
  if (type >= 0 && type < MUS_NUM_HEADER_TYPES) return header_type_names[type];
  return "unknown";
}

/* Only the formats that can be named in a setting or a script have a string name. */
const char *mus_header_type_to_string(int type)
{
  switch (type) {
  case MUS_NEXT: return "mus-next";
  case MUS_AIFC: return "mus-aifc";
  case MUS_RIFF: return "mus-riff";
  case MUS_RF64: return "mus-rf64";
  case MUS_BICSF: return "mus-bicsf";
  case MUS_NIST: return "mus-nist";
  case MUS_SVX: return "mus-svx";
  case MUS_VOC: return "mus-voc";
  case MUS_RAW: return "mus-raw";
  case MUS_IRCAM: return "mus-ircam";
  case MUS_SOUNDFONT: return "mus-soundfont";
  case MUS_AIFF: return "mus-aiff";
  case MUS_CAFF: return "mus-caff";
  default: return nullptr;
  }
}

/* ---------------------------------------------------------------- sample types */

struct sample_type_info {
  int bytes;
  const char *name;
  const char *short_name;
  const char *string_name; /* null for the unknown type */
};

static const sample_type_info sample_types[] = {
  {1, "unknown", "unknown", nullptr},                                                         /* MUS_UNKNOWN_SAMPLE */
  {2, "big endian short (16 bits)", "short int", "mus-bshort"},                               /* MUS_BSHORT */
  {1, "mulaw (8 bits)", "mulaw", "mus-mulaw"},                                                /* MUS_MULAW */
  {1, "signed byte (8 bits)", "signed byte", "mus-byte"},                                     /* MUS_BYTE */
  {4, "big endian float (32 bits)", "float", "mus-bfloat"},                                   /* MUS_BFLOAT */
  {4, "big endian int (32 bits)", "int", "mus-bint"},                                         /* MUS_BINT */
  {1, "alaw (8 bits)", "alaw", "mus-alaw"},                                                   /* MUS_ALAW */
  {1, "unsigned byte (8 bits)", "unsigned byte", "mus-ubyte"},                                /* MUS_UBYTE */
  {3, "big endian int (24 bits)", "24-bit int", "mus-b24int"},                                /* MUS_B24INT */
  {8, "big endian double (64 bits)", "double", "mus-bdouble"},                                /* MUS_BDOUBLE */
  {2, "little endian short (16 bits)", "short int", "mus-lshort"},                            /* MUS_LSHORT */
  {4, "little endian int (32 bits)", "int", "mus-lint"},                                      /* MUS_LINT */
  {4, "little endian float (32 bits)", "float", "mus-lfloat"},                                /* MUS_LFLOAT */
  {8, "little endian double (64 bits)", "double", "mus-ldouble"},                             /* MUS_LDOUBLE */
  {2, "unsigned big endian short (16 bits)", "unsigned short", "mus-ubshort"},                /* MUS_UBSHORT */
  {2, "unsigned little endian short (16 bits)", "unsigned short", "mus-ulshort"},             /* MUS_ULSHORT */
  {3, "little endian int (24 bits)", "24-bit int", "mus-l24int"},                             /* MUS_L24INT */
  {4, "normalized big endian int (32 bits)", "normalized int", "mus-bintn"},                  /* MUS_BINTN */
  {4, "normalized little endian int (32 bits)", "normalized int", "mus-lintn"},               /* MUS_LINTN */
  {4, "big endian float (32 bits, unscaled)", "float unscaled)", "mus-bfloat-unscaled"},      /* MUS_BFLOAT_UNSCALED */
  {4, "little endian float (32 bits, unscaled)", "float unscaled", "mus-lfloat-unscaled"},    /* MUS_LFLOAT_UNSCALED */
  {8, "big endian double (64 bits, unscaled)", "double unscaled", "mus-bdouble-unscaled"},    /* MUS_BDOUBLE_UNSCALED */
  {8, "little endian double (64 bits, unscaled)", "double unscaled", "mus-ldouble-unscaled"}, /* MUS_LDOUBLE_UNSCALED */
};
static_assert(sizeof(sample_types) / sizeof(sample_types[0]) == MUS_NUM_SAMPLES,
              "one row per sample type");
static_assert(MUS_NUM_SAMPLES == 23 && MUS_LDOUBLE_UNSCALED == 22, "sample type codes are stable");

bool mus_is_sample_type(int n) { return n > MUS_UNKNOWN_SAMPLE && n < MUS_NUM_SAMPLES; }

/* Row 0 answers for every code outside the table: "unknown", one byte, no string name. */
static const sample_type_info &sample_type_row(int samp_type)
{
  return sample_types[mus_is_sample_type(samp_type) ? samp_type : MUS_UNKNOWN_SAMPLE];
}

const char *mus_sample_type_name(int samp_type) { return sample_type_row(samp_type).name; }
const char *mus_sample_type_short_name(int samp_type) { return sample_type_row(samp_type).short_name; }
const char *mus_sample_type_to_string(int samp_type) { return sample_type_row(samp_type).string_name; }

/* Never 0, so that dividing by it is always safe. */
int mus_bytes_per_sample(int samp_type) { return sample_type_row(samp_type).bytes; }

mus_long_t mus_samples_to_bytes(int samp_type, mus_long_t size)
{
  /* a count no file can hold saturates instead of overflowing */
  mus_long_t bytes;
  if (__builtin_mul_overflow(size, (mus_long_t)mus_bytes_per_sample(samp_type), &bytes))
    return size < 0 ? INT64_MIN : INT64_MAX;
  return bytes;
}

mus_long_t mus_bytes_to_samples(int samp_type, mus_long_t size)
{
  return size / mus_bytes_per_sample(samp_type);
}
