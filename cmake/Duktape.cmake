# The JavaScript engine, built here from the source that the Debian package
# duktape-dev ships: its prebuilt library has no execution time-out check,
# and a runaway script must not hang its caller. The packaged configuration
# is used as it is, with the interrupt counter and the time-out check
# switched on; the check asks ScriptEngine whether its time-out has passed.
find_path(DUKTAPE_SOURCE_DIR duktape.c PATHS /usr/share/duktape REQUIRED
          NO_DEFAULT_PATH)

set(_duk_dir ${CMAKE_BINARY_DIR}/duktape)
file(READ ${DUKTAPE_SOURCE_DIR}/duk_config.h _duk_config)
foreach(_duk_line "#undef DUK_USE_EXEC_TIMEOUT_CHECK"
                  "#undef DUK_USE_INTERRUPT_COUNTER")
  string(FIND "${_duk_config}" "${_duk_line}" _duk_at)
  if(_duk_at EQUAL -1)
    message(FATAL_ERROR "${DUKTAPE_SOURCE_DIR}/duk_config.h lacks '${_duk_line}'")
  endif()
endforeach()
string(REPLACE "#undef DUK_USE_EXEC_TIMEOUT_CHECK"
"#if defined(__cplusplus)
extern \"C\" int AmbertideScriptTimedOut(void *udata);
#else
extern int AmbertideScriptTimedOut(void *udata);
#endif
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) AmbertideScriptTimedOut((udata))"
  _duk_config "${_duk_config}")
string(REPLACE "#undef DUK_USE_INTERRUPT_COUNTER"
               "#define DUK_USE_INTERRUPT_COUNTER" _duk_config "${_duk_config}")
file(CONFIGURE OUTPUT ${_duk_dir}/duk_config.h CONTENT "${_duk_config}"
     @ONLY)
# Beside the configuration, so that their quoted includes find it first.
configure_file(${DUKTAPE_SOURCE_DIR}/duktape.h ${_duk_dir}/duktape.h COPYONLY)
configure_file(${DUKTAPE_SOURCE_DIR}/duktape.c ${_duk_dir}/duktape.c COPYONLY)

add_library(ambertide_duktape STATIC ${_duk_dir}/duktape.c)
target_include_directories(ambertide_duktape PUBLIC ${_duk_dir})
# Someone else's code: none of the project's warnings apply to it, and the
# sanitizer and fuzzing builds leave it uninstrumented, as the packaged
# library was.
target_compile_options(ambertide_duktape PRIVATE -w -fno-sanitize=all)
set_target_properties(ambertide_duktape PROPERTIES
  POSITION_INDEPENDENT_CODE ON C_STANDARD 99)
target_link_libraries(ambertide_duktape PRIVATE m)
