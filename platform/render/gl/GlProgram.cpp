#include "platform/render/gl/GlProgram.h"

#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5_webgl.h>
#endif

#ifndef GL_COMPLETION_STATUS_KHR
#define GL_COMPLETION_STATUS_KHR 0x91B1
#endif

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

GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

}  // namespace

PendingProgram StartProgram(const char* vs, const char* fs) {
    PendingProgram p;
    p.vertex = Compile(GL_VERTEX_SHADER, vs);
    p.fragment = Compile(GL_FRAGMENT_SHADER, fs);
    p.program = glCreateProgram();
    glAttachShader(p.program, p.vertex);
    glAttachShader(p.program, p.fragment);
    glLinkProgram(p.program);
    return p;
}

bool ProgramReady(const PendingProgram& p) {
    // Asked once per context's life: the extension lets the driver say it is done without waiting.
    // A browser's WebGL enables an extension only when asked for it by name (which also spares
    // the list of them all, a wait for the GPU process).
#ifdef __EMSCRIPTEN__
    static const bool canAsk = emscripten_webgl_enable_extension(emscripten_webgl_get_current_context(),
                                                                 "KHR_parallel_shader_compile");
#else
    static const bool canAsk = [] {
        const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return all && std::strstr(all, "KHR_parallel_shader_compile") != nullptr;
    }();
#endif
    if (!canAsk) return true;
    GLint done = GL_FALSE;
    glGetProgramiv(p.program, GL_COMPLETION_STATUS_KHR, &done);
    return done == GL_TRUE;
}

GLuint FinishProgram(const PendingProgram& p, std::string& err) {
    // The shaders' logs say more than the link's when one of them failed.
    GLuint v = Checked(p.vertex, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader, err);
    GLuint f = Checked(p.fragment, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader, err);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        glDeleteProgram(p.program);
        return 0;
    }
    glDeleteShader(v);
    glDeleteShader(f);
    return Checked(p.program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram, err);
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
