#include "platform/render/gl/GlProgram.h"

namespace sk {
namespace {

// The object itself when its status is good; otherwise its info log goes to `err`, it is
// deleted and 0 comes back. Serves shaders and programs alike.
template <class GetIv, class GetLog, class Delete>
GLuint Checked(GLuint obj, GLenum status, GetIv getIv, GetLog getLog, Delete del, std::string& err) {
    GLint ok = 0;
    getIv(obj, status, &ok);
    if (ok) return obj;
    char log[2048];
    getLog(obj, sizeof log, nullptr, log);
    err += log;
    del(obj);
    return 0;
}

GLuint Compile(GLenum type, const char* src, std::string& err) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return Checked(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader, err);
}

}  // namespace

GLuint LinkProgram(const char* vs, const char* fs, std::string& err) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, err);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, err);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    return Checked(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram, err);
}

void MakeStatic2d(const float* xy, size_t bytes, GLuint& vao, GLuint& vbo) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), xy, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
}

}  // namespace sk
