# The web build's libraries, under the same target names as the desktop's packages so that the
# rest of the build is shared. scripts/build-web-deps.sh puts them into SK_WEB_DEPS.
set(SK_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "WebAssembly builds of the game's libraries")
if(NOT EXISTS "${SK_WEB_DEPS}/lib/libLinearMath.a")
  message(FATAL_ERROR "No web libraries in ${SK_WEB_DEPS}: run scripts/build-web-deps.sh (make web-build does)")
endif()

# Exceptions are used by the game and the level reader: WebAssembly's own, which cost nothing
# until one is thrown (emscripten's script-side ones send every call that may throw out to the
# page's script and back). GoogleTest is built with the same flag (scripts/build-web-deps.sh).
# libc++ 13 lacks <coroutine> and the floating-point <charconv> conversions, which
# platform/web/compat supplies.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# Loops the compiler can run four lanes at a time: every browser engine the page is tested in
# (and node) has WebAssembly's 128-bit vectors, and lane-wise float arithmetic rounds as the
# scalar one does, so runs stay the same.
add_compile_options(-msimd128)
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/platform/web/compat)

function(sk_web_import name)
  cmake_parse_arguments(ARG "" "" "LIBS;INCLUDES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDES}"
                                           INTERFACE_LINK_LIBRARIES "${ARG_LIBS}"
                                           INTERFACE_LINK_OPTIONS "${ARG_OPTIONS}")
endfunction()

set(_inc ${SK_WEB_DEPS}/include)
set(_lib ${SK_WEB_DEPS}/lib)
sk_web_import(glm::glm INCLUDES ${_inc})
sk_web_import(nlohmann_json::nlohmann_json INCLUDES ${_inc})
sk_web_import(PkgConfig::BULLET INCLUDES ${_inc}/bullet
              LIBS "${_lib}/libBulletDynamics.a;${_lib}/libBulletCollision.a;${_lib}/libLinearMath.a")
sk_web_import(PkgConfig::OPENAL OPTIONS -lopenal)
# The page's canvas and WebGL2 take the place of SDL and the desktop GL loader.
sk_web_import(PkgConfig::SDL2)
sk_web_import(PkgConfig::EPOXY OPTIONS "-sMAX_WEBGL_VERSION=2;-sMIN_WEBGL_VERSION=2")
sk_web_import(GTest::gtest INCLUDES ${_inc} LIBS ${_lib}/libgtest.a)
sk_web_import(GTest::gmock INCLUDES ${_inc} LIBS ${_lib}/libgmock.a)
sk_web_import(GTest::gtest_main LIBS ${_lib}/libgtest_main.a)
# Debian's libstb is a host library: the two stb parts the renderer uses are compiled in.
add_library(stb STATIC ${CMAKE_SOURCE_DIR}/platform/web/stb/StbImplementation.cpp)
target_include_directories(stb SYSTEM PUBLIC ${_inc}/stb)

# Programs run under node read and write the real file system, like the native ones.
# Test programs skip the link's whole-program optimisation: ten times faster to link, the same
# compiled code.
set(SK_WEB_TEST_LINK -O1)
set(SK_WEB_NODE_SOURCES ${CMAKE_SOURCE_DIR}/platform/web/node/NodeProcess.cpp)
set(SK_WEB_NODE_LINK -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node
)
# Test discovery and ctest run the test programs under node (node 20's fetch breaks this
# emscripten's loader).
find_program(SK_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${SK_NODE};--no-experimental-fetch")
# Coroutines reach std through the compat header; the compiler names their old home.
add_compile_options(-Wno-deprecated-experimental-coroutine)
