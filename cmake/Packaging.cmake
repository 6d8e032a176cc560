# SPDX-License-Identifier: MIT
# Install rules and the Debian package.
#
# The programs install their own targets (cli/, app/), the help collection and
# the registry file come from help/ and platform/, and data/ installs the menu
# entry, the icons and the manual pages. This file turns that installed tree
# into a Debian package: `cpack -G DEB` in the build directory.

set(CPACK_PACKAGE_NAME tavren)
set(CPACK_PACKAGE_VENDOR "Tavren developers")
set(CPACK_PACKAGE_CONTACT "Tavren developers <tavren@localhost>")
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

set(CPACK_GENERATOR DEB)
include(CPack)
