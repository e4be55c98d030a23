#include "platform/render/gl/GlProgram.h"

#include <cstring>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5_webgl.h>
#endif

#ifndef GL_COMPLETION_STATUS_KHR
#define GL_COMPLETION_STATUS_KHR 0x91B1
#endif

namespace sk {
namespace {

// The info log of a shader or a program (`getLog` says which), for an error message.
template <class GetLog>
std::string InfoLog(GLuint obj, GetLog getLog) {
    char log[2048];
    log[0] = '\0';
    getLog(obj, sizeof log, nullptr, log);
    return log[0] ? std::string(log) : std::string("(no log)\n");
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

bool ProgramReady(PendingProgram& p) {
    if (p.ready) return true;
    // Asked once per context's life: the extension lets the driver say it is done without waiting.
    // A browser's WebGL enables an extension only when asked for it by name (which also spares
    // the list of them all, a wait for the GPU process).
    static const bool canAsk =
#ifdef __EMSCRIPTEN__
        emscripten_webgl_enable_extension(emscripten_webgl_get_current_context(),
                                          "KHR_parallel_shader_compile");
#else
        [] {
            const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            return all && std::strstr(all, "KHR_parallel_shader_compile") != nullptr;
        }();
#endif
    GLint done = GL_TRUE;
    if (canAsk) glGetProgramiv(p.program, GL_COMPLETION_STATUS_KHR, &done);
    p.ready = done == GL_TRUE;
    return p.ready;
}

GLuint FinishProgram(const PendingProgram& p, std::string& err) {
    // Only the link is asked about: one wait for the driver. A shader that failed to compile
    // fails the link too, and then the shaders' own logs say more than the link's.
    GLint linked = GL_FALSE;
    glGetProgramiv(p.program, GL_LINK_STATUS, &linked);
    // The program keeps what it needs of its shaders. (Asked about after deletion, a browser's
    // shader would answer nothing.)
    if (linked) {
        glDeleteShader(p.vertex);
        glDeleteShader(p.fragment);
        return p.program;
    }
    bool shaderFailed = false;
    for (auto [shader, what] :
         {std::pair{p.vertex, "vertex shader"}, std::pair{p.fragment, "fragment shader"}}) {
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled) continue;
        shaderFailed = true;
        err += std::string(what) + ": " + InfoLog(shader, glGetShaderInfoLog);
    }
    if (!shaderFailed) err += "link: " + InfoLog(p.program, glGetProgramInfoLog);
    glDeleteShader(p.vertex);
    glDeleteShader(p.fragment);
    glDeleteProgram(p.program);
    return 0;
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
