# The Debian package (cpack -G DEB, or scripts/package.sh): what the install rules put under the
# prefix, plus the manual page, the copyright file and the Debian changelog, installed to /usr.

# The manual page carries the version and the built-in start address.
set(QUOVAN_MAN_PAGE ${CMAKE_BINARY_DIR}/package/quovan-hub.1)
set(VERSION ${PROJECT_VERSION})
set(HUB_URL ${QUOVAN_HUB_URL})
configure_file(package/quovan-hub.1 ${QUOVAN_MAN_PAGE} @ONLY)

# The latest changelog entry must name the version being packaged.
set(QUOVAN_PACKAGE_RELEASE 1)
file(STRINGS package/changelog QUOVAN_CHANGELOG_HEAD LIMIT_COUNT 1)
set(QUOVAN_PACKAGE_VERSION ${PROJECT_VERSION}-${QUOVAN_PACKAGE_RELEASE})
if(NOT QUOVAN_CHANGELOG_HEAD MATCHES "^quovan-hub \\(${QUOVAN_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "package/changelog: its latest entry is not for ${QUOVAN_PACKAGE_VERSION}: "
                      "add one (\"${QUOVAN_CHANGELOG_HEAD}\")")
endif()

# The AppStream metainfo, by which software centres list the app: its releases come from the
# changelog, its screenshot (docs/screenshots/, made by scripts/screenshot.sh) is named by the
# address where the project's site publishes that folder.
set(QUOVAN_SITE_URL "https://quovan.app/desktop/" CACHE STRING
    "The project's site, ending in /: the metainfo's home page; it serves docs/screenshots/ as screenshots/")
if(NOT QUOVAN_SITE_URL MATCHES "^https://[^/?#]+/(.*/)?$")
  message(FATAL_ERROR "QUOVAN_SITE_URL must be an https URL ending in /, not '${QUOVAN_SITE_URL}'")
endif()
if(QUOVAN_DESKTOP)
  set(QUOVAN_METAINFO ${CMAKE_BINARY_DIR}/share/metainfo/app.quovan.Hub.metainfo.xml)
  set(QUOVAN_METAINFO_TEMPLATE ${PROJECT_SOURCE_DIR}/platform/gtk/data/app.quovan.Hub.metainfo.xml.in)
  set(QUOVAN_SCREENSHOT ${PROJECT_SOURCE_DIR}/docs/screenshots/main-window.png)
  add_custom_command(OUTPUT ${QUOVAN_METAINFO}
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/package/changelog
            -DTEMPLATE=${QUOVAN_METAINFO_TEMPLATE} -DOUTPUT=${QUOVAN_METAINFO}
            -DQUOVAN_SITE_URL=${QUOVAN_SITE_URL} -DSCREENSHOT=${QUOVAN_SCREENSHOT}
            -P ${PROJECT_SOURCE_DIR}/package/metainfo.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog ${QUOVAN_METAINFO_TEMPLATE}
            ${QUOVAN_SCREENSHOT} ${PROJECT_SOURCE_DIR}/package/metainfo.cmake
    VERBATIM)
  add_custom_target(quovan-hub-metainfo ALL DEPENDS ${QUOVAN_METAINFO})
  install(FILES ${QUOVAN_METAINFO} DESTINATION share/metainfo)
endif()

# Compressed as Debian wants them: gzip -9, no name or time stamp inside (reproducible).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/quovan-hub.1.gz
  COMMAND gzip -9nc ${QUOVAN_MAN_PAGE} > ${CMAKE_BINARY_DIR}/package/quovan-hub.1.gz
  DEPENDS ${QUOVAN_MAN_PAGE} VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/package/changelog >
          ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog VERBATIM)
add_custom_target(quovan-hub-docs ALL DEPENDS ${CMAKE_BINARY_DIR}/package/quovan-hub.1.gz
                                              ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz)

install(FILES ${CMAKE_BINARY_DIR}/package/quovan-hub.1.gz DESTINATION share/man/man1)
# Tags that do not apply to a package built outside Debian's archive, each with its reason.
install(FILES package/lintian-overrides DESTINATION share/lintian/overrides RENAME quovan-hub)
install(FILES package/copyright ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
        DESTINATION share/doc/quovan-hub)

set(QUOVAN_PACKAGE_MAINTAINER "Quovan Hub developers <dev@quovan.app>" CACHE STRING
    "The Debian package's maintainer: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quovan-hub)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the install rules above and in launch/, platform/gtk/ and desktop/ are packaged: the test programs,
# benchmarks and fuzzers have none.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop app for the Quovan Hub")
# The long description; CPack puts the summary above it and formats it for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
The Quovan Hub in a window of its own (GTK 3 and WebKitGTK), with a status-area
button, the unread count on it and on the launcher icon, and a narrow panel at
the right edge of the screen.

The same program has command words for the hub's own scripts: a permission
report, the voice memo listing and copy, and a runner for the hub's scripts.]=])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUOVAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUOVAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture is left to CPack, which asks dpkg --print-architecture.
# Every library the program and its modules link comes from dpkg-shlibdeps, which reads all ELF
# files of the package, the dlopen'ed desktop module and the web-process extension included.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run-time only, which no ELF file shows: memos reads the recordings' titles by running
# /usr/bin/sqlite3.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sqlite3")
# A postrm that keeps a removed package listed until it is purged (see the script).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/package/postrm)
# The hub's own media (AAC voice memos, H.264 video) need FFmpeg's decoders in GStreamer, and its
# recordings (MediaRecorder) the transcoder and AAC encoder of plugins-bad; WebKitGTK only
# recommends both too, so an install without recommends plays and records neither. Recommends,
# not Depends: the app starts and shows the hub without them, and a user may leave them out.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, gstreamer1.0-plugins-bad")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_QUOVAN_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/package/remove-comments.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/package/drop-ldconfig.cmake)
include(CPack)
