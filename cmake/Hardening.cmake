# SPDX-License-Identifier: MIT
# Debian's hardening flags for the optimised configurations (Release,
# RelWithDebInfo, MinSizeRel), the builds that are released and packaged:
# fortified functions, the strong stack protector, format checks, relro and
# bind-now, as dpkg-buildflags gives them with every hardening feature on (PIE
# is the compiler's own default on Debian). The configuration keeps its own
# optimisation level and debug information, so -O and -g are not taken; nor are
# the reproducibility options, which only rewrite the paths in debug
# information. A distributor's DEB_BUILD_MAINT_OPTIONS and DEB_*FLAGS_* in the
# environment at configure time are honoured. Debug builds get none of this:
# fortified functions need optimisation, and the sanitizers bring their own
# checks.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: optimised builds without Debian's hardening flags")
    return()
endif()

set(hardening_compile)
set(hardening_link)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all $ENV{DEB_BUILD_MAINT_OPTIONS}"
                ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
    if(kind STREQUAL "LDFLAGS")
        list(APPEND hardening_link ${flags})
    else()
        list(APPEND hardening_compile ${flags})
    endif()
endforeach()
message(STATUS "Hardening flags of optimised builds: ${hardening_compile} ${hardening_link}")

set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${optimised}:${hardening_compile}>")
add_link_options("$<${optimised}:${hardening_link}>")
