#pragma once
// The one place the renderer gets its OpenGL ES 3.0 entry points from: libepoxy on the desktop,
// the browser's WebGL2 (through emscripten's GLES3 headers) on the web. Every file that calls GL
// includes this header, never a loader directly.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
