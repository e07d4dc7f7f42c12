// Keeps the last message the sound file library raises on this thread while it lives, so that a
// failure can be told to the user in the library's own words. Messages still go on to the
// library's process-wide handler (standard error, by default); other threads' messages never
// reach the capture. Captures nest; each restores what was there before it.
#pragma once

#include <QString>

#include "mus.h"

class ErrorCapture {
public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;

  // The last message raised on this thread since the capture began; empty when none was.
  QString message() const { return last; }
  int code() const { return lastCode; }

private:
  static void capture(int code, char *message);

  mus_error_handler_t *previousHandler;
  ErrorCapture *outer;
  QString last;
  int lastCode = MUS_NO_ERROR;
};
