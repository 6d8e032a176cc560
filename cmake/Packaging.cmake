# SPDX-License-Identifier: MIT
# Install rules and the Debian package.
#
# The programs install their own targets (cli/, app/), the help collection and
# the registry file come from help/ and platform/, and data/ installs the menu
# entry, the icons and the manual pages. This file turns that installed tree
# into a Debian package: `cpack -G DEB` in the build directory. It adds what
# Debian asks of every package: the copyright file in Debian's machine-readable
# form and the project's changelog, both in share/doc/tavren, and programs
# stripped as dh_strip leaves them.

# The one place that names the package's maintainer. The default is the
# project's own contact; a distributor sets its own:
#   cmake -DTAVREN_MAINTAINER="Jane Doe <jane@example.net>" ...
set(TAVREN_MAINTAINER "Tavren developers <developers@tavren.org>" CACHE STRING
    "Maintainer of the Debian package: name <address>")

set(tavren_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavren)

# copyright: the licence text of LICENSE below its copyright line, each line
# indented by one blank and empty lines written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" body_start)
if(body_start LESS 0)
    message(FATAL_ERROR "LICENSE does not hold the MIT licence text")
endif()
string(SUBSTRING "${licence}" ${body_start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " TAVREN_LICENCE_BODY " ${licence}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# changelog.gz: the project's CHANGELOG (Debian's changelog format, one entry
# per release), compressed as Debian keeps it.
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG > ${PROJECT_BINARY_DIR}/doc/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG
    COMMENT "Compressing CHANGELOG")
add_custom_target(tavren_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${tavren_docdir})

# `cmake --install --strip` and the package strip the programs, and then take
# out what a plain strip leaves and lintian calls unneeded (the compilers'
# .comment and the .note section), as dh_strip does. The programs are
# installed from their own folders, whose rules run before these.
set(tavren_programs tavren-convert)
if(TARGET tavren)
    list(APPEND tavren_programs tavren)
endif()
foreach(program ${tavren_programs})
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endforeach()

set(CPACK_PACKAGE_NAME tavren)
set(CPACK_PACKAGE_VENDOR "Tavren developers")
set(CPACK_PACKAGE_CONTACT "${TAVREN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shift-JIS CSV to XML converter with a Japanese interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavren turns a Shift-JIS CSV file into a Shift-JIS XML document. Its window,\n"
    "with a Japanese user interface, names the input and output files, the root\n"
    "and line element names, whether the first line names the columns, and an\n"
    "optional XSL stylesheet link. The command tavren-convert does the same\n"
    "conversion from scripts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps. The xcb platform plugin is
# loaded at run time, so shlibdeps cannot see it: it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The help viewer with the SQLite driver it reads its collections through, a
# Japanese font for the window's texts, and the toolkit's Japanese texts (the
# buttons of message boxes, the file dialog).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "assistant-qt6, libqt6sql6-sqlite, fonts-ipafont-gothic | fonts-noto-cjk, qt6-translations-l10n")

# The system information tool that the shipped registry file names for the
# About dialog's ｼｽﾃﾑ情報 button.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hardinfo")

set(CPACK_GENERATOR DEB)
include(CPack)
