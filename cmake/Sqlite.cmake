# SQLite for the settings store, native and web alike: Debian's amalgamation compiled with the
# sqlite_dbpage table and the recovery extension (sqlite3_recover) that salvages every intact value
# of a damaged file. Debian's libsqlite3 lacks sqlite_dbpage, so it is not used. The sources come
# from Debian's source package through scripts/sqlite-source.sh, run here once per build folder.
set(SK_SQLITE_DIR "${CMAKE_BINARY_DIR}/sqlite" CACHE PATH "SQLite's amalgamation and recovery sources")
if(NOT EXISTS "${SK_SQLITE_DIR}/sqlite3.c" OR NOT EXISTS "${SK_SQLITE_DIR}/sqlite3recover.c"
   OR NOT EXISTS "${SK_SQLITE_DIR}/sqlite3ext.h")
  message(STATUS "Fetching SQLite's sources into ${SK_SQLITE_DIR}")
  execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/sqlite-source.sh" "${SK_SQLITE_DIR}"
                  RESULT_VARIABLE _sk_sqlite_rc)
  if(NOT _sk_sqlite_rc EQUAL 0)
    message(FATAL_ERROR "scripts/sqlite-source.sh failed: SQLite's sources are needed "
                        "(scripts/install-deps.sh installs what it uses)")
  endif()
endif()

enable_language(C)
add_library(sk_sqlite STATIC "${SK_SQLITE_DIR}/sqlite3.c" "${SK_SQLITE_DIR}/sqlite3recover.c"
                             "${SK_SQLITE_DIR}/dbdata.c")
target_include_directories(sk_sqlite SYSTEM PUBLIC "${SK_SQLITE_DIR}")
# SQLITE_CORE: the recovery files are compiled into the library, not loaded as an extension.
target_compile_definitions(sk_sqlite PUBLIC SQLITE_ENABLE_DBPAGE_VTAB SQLITE_OMIT_LOAD_EXTENSION
                           SQLITE_DEFAULT_FOREIGN_KEYS=0 PRIVATE SQLITE_CORE SQLITE_DQS=0)
# What the store never asks for is left out, natively as on the web, so that the tests run the
# SQLite the page ships: JSON, date and time functions, UTF-16 text, shared cache, tracing, the
# authorizer, progress callbacks, EXPLAIN, incremental blob I/O, the deprecated and the
# diagnostic interfaces (only options that SQLite's amalgamation builds with).
target_compile_definitions(
  sk_sqlite PRIVATE SQLITE_OMIT_JSON SQLITE_OMIT_DATETIME_FUNCS SQLITE_OMIT_LOCALTIME SQLITE_OMIT_UTF16
                    SQLITE_OMIT_SHARED_CACHE SQLITE_OMIT_TRACE SQLITE_OMIT_AUTHORIZATION
                    SQLITE_OMIT_PROGRESS_CALLBACK SQLITE_OMIT_EXPLAIN SQLITE_OMIT_INCRBLOB
                    SQLITE_OMIT_DEPRECATED SQLITE_OMIT_COMPLETE SQLITE_OMIT_GET_TABLE SQLITE_OMIT_TCL_VARIABLE
                    SQLITE_OMIT_INTROSPECTION_PRAGMAS SQLITE_OMIT_COMPILEOPTION_DIAGS
                    SQLITE_DEFAULT_MEMSTATUS=0)
# Not the game's code: its warnings are SQLite's to mend.
target_compile_options(sk_sqlite PRIVATE -w -O2)
if(EMSCRIPTEN)
  # A third of the program's code, and run only when the store opens, writes or salvages its
  # file: built for size, a tenth less to download on a first visit.
  target_compile_options(sk_sqlite PRIVATE -Oz)
  target_compile_definitions(sk_sqlite PUBLIC SQLITE_THREADSAFE=0)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(sk_sqlite PUBLIC Threads::Threads m)
endif()
add_library(SQLite::SQLite3 ALIAS sk_sqlite)
