# Installs the build into a fresh temporary prefix and checks what desktops and software
# centres read there: the desktop entry, the AppStream metadata and the icons, with the
# validators of freedesktop.org and AppStream.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DAPP_ID=... -DICON_SIZES=16;24;... -P InstallTest.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installing into ${PREFIX} failed: ${result}")
endif()

set(share "${PREFIX}/share")
set(desktop "${share}/applications/${APP_ID}.desktop")
set(metainfo "${share}/metainfo/${APP_ID}.metainfo.xml")
set(failures "")
foreach(file IN ITEMS "${desktop}" "${metainfo}" "${share}/icons/hicolor/scalable/apps/teochew.svg"
                      "${PREFIX}/bin/teochew" "${PREFIX}/lib/teochew/Data.mdb")
  if(NOT EXISTS "${file}")
    string(APPEND failures "missing: ${file}\n")
  endif()
endforeach()

# Each PNG is the size its folder says (the width and height in the PNG header).
foreach(size IN LISTS ICON_SIZES)
  set(png "${share}/icons/hicolor/${size}x${size}/apps/teochew.png")
  if(NOT EXISTS "${png}")
    string(APPEND failures "missing: ${png}\n")
    continue()
  endif()
  file(READ "${png}" header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${header}" 0 8 width)
  string(SUBSTRING "${header}" 8 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    string(APPEND failures "${png} is ${width} x ${height}\n")
  endif()
endforeach()

# One main category, so that menus list the program once.
file(STRINGS "${desktop}" categories REGEX "^Categories=")
string(REGEX REPLACE "^Categories=" "" categories "${categories}")
string(REGEX MATCHALL "[A-Za-z0-9-]+" categories "${categories}")
set(main 0)
foreach(category IN LISTS categories)
  if(category MATCHES "^(AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility)$")
    math(EXPR main "${main} + 1")
  endif()
endforeach()
if(NOT main EQUAL 1)
  string(APPEND failures "${desktop}: ${main} main categories in '${categories}'\n")
endif()

foreach(check IN ITEMS "desktop-file-validate;${desktop}"
                       "appstreamcli;validate;--no-net;--pedantic;${metainfo}")
  execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message(STATUS "${check}:\n${out}")
  if(NOT result EQUAL 0)
    string(APPEND failures "${check} failed (${result}):\n${out}\n")
  endif()
endforeach()

# The installed tools find their Chinese messages under the prefix.
foreach(language IN ITEMS zh_CN)
  if(NOT EXISTS "${share}/locale/${language}/LC_MESSAGES/teochew.mo")
    string(APPEND failures "missing: ${share}/locale/${language}/LC_MESSAGES/teochew.mo\n")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 LANGUAGE=zh_CN
                        "${PREFIX}/bin/teochew-dict" --bogus
                ERROR_VARIABLE said OUTPUT_QUIET)
if(NOT said MATCHES "不认识的选项")
  string(APPEND failures "the installed teochew-dict said, in Chinese: ${said}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
