#include "ErrorCapture.h"

namespace {
thread_local ErrorCapture *active = nullptr;
}

ErrorCapture::ErrorCapture()
    : previousHandler(mus_error_set_thread_handler(&ErrorCapture::capture)), outer(active) {
  active = this;
}

ErrorCapture::~ErrorCapture() {
  active = outer;
  mus_error_set_thread_handler(previousHandler);
}

void ErrorCapture::capture(int code, char *message) {
  const QString text = QString::fromLocal8Bit(message ? message : "").trimmed();
  // Every capture of this thread sees it, innermost first, as nested handlers would.
  for (ErrorCapture *c = active; c; c = c->outer) {
    c->last = text;
    c->lastCode = code;
  }
  // Raised from inside a thread handler, the message takes the process-wide way.
  mus_error(code, "%s", message ? message : "");
}
