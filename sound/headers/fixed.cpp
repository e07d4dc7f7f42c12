/* Placeholder parsers: the format is recognised but not read yet. */
#include "../mus_private.h"

int read_sox_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_avr_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_matlab_5_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_smp_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_sndt_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_sd1_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_psion_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_gravis_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_goldwave_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_csre_adf_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_diamondware_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_srfs_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_midi_sample_dump_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_delusion_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_tx16w_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_farandole_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_sample_dump_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_sbstudio_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_sy85_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_midi_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_kurzweil_2000_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_korg_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_maui_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_impulsetracker_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_sdif_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_ultratracker_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_digiplayer_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_covox_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_paf_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_twinvq_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_sppack_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_adc_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_akai4_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_qt_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_omf_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_inrs_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_asf_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_ogg_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

