// The drawing toolkit that every view inherits.
#pragma once

class OpenGL {
public:
  OpenGL() {}
};
