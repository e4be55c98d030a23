#pragma once
#include <cstddef>
#include <string>

#include "platform/render/gl/GlApi.h"

namespace sk {

// Compiles and links a vertex and a fragment shader into a program; 0 with the info logs added
// to `err` when either fails. Needs a current GL context.
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string& err);

// A vertex array over a static buffer of 2D points (attribute 0), for full-screen triangles
// and unit quads.
void MakeStatic2d(const float* xy, size_t bytes, GLuint& vao, GLuint& vbo);

}  // namespace sk
