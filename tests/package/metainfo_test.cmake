# The metainfo's releases as package/metainfo.cmake reads them from a Debian changelog: one per
# upstream version, newest first, dated by the version's first upload, with the items of all its
# uploads, continued lines joined and XML's special characters escaped; and the screenshot's size
# from its PNG.   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P tests/package/metainfo_test.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/changelog" [=[
quovan-hub (0.2.0-2) unstable; urgency=medium

  * Depends on sqlite3 <3.40 & later.

 -- A <a@example.org>  Mon, 4 Jan 2027 09:00:00 +0100

quovan-hub (0.2.0-1) unstable; urgency=medium

  * The window remembers its place.
  * A long item that goes on
    over two lines.

 -- A <a@example.org>  Fri, 01 Jan 2027 23:30:00 -0100

quovan-hub (0.1.0-1) unstable; urgency=medium

  * First Debian package.

 -- A <a@example.org>  Thu, 17 Dec 2026 01:38:00 +0000
]=])
file(WRITE "${WORK_DIR}/template" "@QUOVAN_SITE_URL@ @SCREENSHOT_WIDTH@x@SCREENSHOT_HEIGHT@\n@RELEASES@")
execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${WORK_DIR}/changelog
                        -DTEMPLATE=${WORK_DIR}/template -DOUTPUT=${WORK_DIR}/out
                        -DQUOVAN_SITE_URL=https://example.org/
                        -DSCREENSHOT=${SOURCE_DIR}/docs/screenshots/main-window.png
                        -P ${SOURCE_DIR}/package/metainfo.cmake
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "metainfo.cmake failed: ${status}")
endif()
file(READ "${WORK_DIR}/out" out)
file(READ "${SOURCE_DIR}/docs/screenshots/main-window.png" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 8 w)
string(SUBSTRING "${header}" 40 8 h)
math(EXPR w "0x${w}")
math(EXPR h "0x${h}")
set(want [=[https://example.org/ SIZE
    <release version="0.2.0" date="2027-01-01">
      <description>
        <ul>
          <li>Depends on sqlite3 &lt;3.40 &amp; later.</li>
          <li>The window remembers its place.</li>
          <li>A long item that goes on over two lines.</li>
        </ul>
      </description>
    </release>
    <release version="0.1.0" date="2026-12-17">
      <description>
        <ul>
          <li>First Debian package.</li>
        </ul>
      </description>
    </release>
]=])
string(REPLACE "SIZE" "${w}x${h}" want "${want}")
string(STRIP "${want}" want)
string(STRIP "${out}" out)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "got:\n${out}\nwanted:\n${want}")
endif()
message(STATUS "metainfo releases as expected (screenshot ${w}x${h})")
