#pragma once
#include <cstddef>
#include <string>

#include "platform/render/gl/GlApi.h"

namespace sk {

// A program whose shaders are compiling and linking: the driver (the browser's GPU process on the
// web) works on it until FinishProgram asks how it went.
struct PendingProgram {
    GLuint program = 0, vertex = 0, fragment = 0;
    bool ready = false;  // the driver said it is done (ProgramReady asks no more)
};

// Starts compiling and linking a vertex and a fragment shader into a program, without waiting.
// Start every program first, then finish them: each question about a status waits for the
// driver, so asking once for all is much quicker than once per step. Needs a current GL context.
PendingProgram StartProgram(const char* vertexSource, const char* fragmentSource);
// True once the driver is done with the program, so that FinishProgram will not wait; always
// true where the driver cannot tell without waiting (no KHR_parallel_shader_compile). Once it
// said yes, it does not ask again.
bool ProgramReady(PendingProgram& pending);
// The linked program, or 0 when a shader or the link failed, with the failed shaders' info logs
// (each after "vertex shader: " or "fragment shader: "), or else the link's after "link: ",
// added to `err`. Waits for the driver once when the link succeeded (its status only).
GLuint FinishProgram(const PendingProgram& pending, std::string& err);

// A vertex array over a static buffer of 2D points (attribute 0), for full-screen triangles
// and unit quads.
void MakeStatic2d(const float* xy, size_t bytes, GLuint& vao, GLuint& vbo);

}  // namespace sk
