# Included by the top-level CMakeLists.txt in the normal build: whenever emscripten, node and npm
# are installed, builds the web page into <build>/web. The translation code is compiled a second
# time with emscripten, in a build of its own under <build>/wasm (this source tree with
# -DTEOCHEW_BUILD_WASM=ON); npm ci installs the pinned JavaScript tools from web/package-lock.json
# into <build>/web-npm; web/BuildPage.cmake bundles and copies the rest.

option(TEOCHEW_BUILD_WEB "Build the web page (needs emscripten, node and npm)" ON)

if(NOT TEOCHEW_BUILD_WEB)
  return()
endif()
find_program(TEOCHEW_EMCMAKE emcmake)
find_program(TEOCHEW_NODE NAMES node nodejs)
find_program(TEOCHEW_NPM npm)
if(NOT TEOCHEW_EMCMAKE OR NOT TEOCHEW_NODE OR NOT TEOCHEW_NPM)
  message(STATUS "emscripten, node or npm not found (packages emscripten, nodejs, npm): the web page is left out")
  return()
endif()

# emcc's own JavaScript tools load acorn and the like from Debian's node module folder, which
# a node from elsewhere does not search by itself.
set(web_env ${CMAKE_COMMAND} -E env)
if(IS_DIRECTORY /usr/share/nodejs)
  list(APPEND web_env NODE_PATH=/usr/share/nodejs)
endif()

include(ExternalProject)
set(TEOCHEW_WASM_DIR ${CMAKE_BINARY_DIR}/wasm)
ExternalProject_Add(teochew_wasm_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TEOCHEW_WASM_DIR}
  CONFIGURE_COMMAND ${web_env} ${TEOCHEW_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
    -DCMAKE_BUILD_TYPE=Release
    -DTEOCHEW_BUILD_WASM=ON
    -DTEOCHEW_BUILD_APP=OFF
    -DTEOCHEW_BUILD_TESTS=OFF
    -DTEOCHEW_BUILD_BENCH=OFF
  BUILD_COMMAND ${web_env} ${CMAKE_COMMAND} --build <BINARY_DIR>
  INSTALL_COMMAND ""
  # The outer build cannot see which sources changed; the inner build decides, quickly.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${TEOCHEW_WASM_DIR}/out/teochew.js ${TEOCHEW_WASM_DIR}/out/teochew.wasm)

# The JavaScript tools, exactly as web/package-lock.json pins them, installed again whenever it
# changes.
set(TEOCHEW_WEB_MODULES ${CMAKE_BINARY_DIR}/web-npm/node_modules)
set(npm_stamp ${CMAKE_BINARY_DIR}/web-npm/installed.stamp)
add_custom_command(OUTPUT ${npm_stamp}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
          ${CMAKE_BINARY_DIR}/web-npm/
  COMMAND ${TEOCHEW_NPM} ci --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${npm_stamp}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/web-npm
  DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
  COMMENT "Installing the web page's JavaScript tools (npm ci)"
  VERBATIM)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/web-npm)

# Label1 shows the same credit line as the window: the site's host name in capitals and the maker.
string(REGEX REPLACE "^[a-zA-Z]+://" "" web_host "${TEOCHEW_SITE_URL}")
string(REGEX REPLACE "[/:?#].*$" "" web_host "${web_host}")
string(TOUPPER "${web_host}" web_host)
set(web_credit "网址:${web_host} BY:${TEOCHEW_MAKER_CREDIT} ")

set(TEOCHEW_WEB_DIR ${CMAKE_BINARY_DIR}/web)
file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/src/*)
set(page_stamp ${CMAKE_BINARY_DIR}/web-page.stamp)
add_custom_command(OUTPUT ${page_stamp}
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE=${PROJECT_SOURCE_DIR}/web/src
    -DPROJECT=${PROJECT_SOURCE_DIR}
    -DWASM=${TEOCHEW_WASM_DIR}/out
    -DMODULES=${TEOCHEW_WEB_MODULES}
    -DOUT=${TEOCHEW_WEB_DIR}
    -DCREDIT=${web_credit}
    -P ${PROJECT_SOURCE_DIR}/web/BuildPage.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
  DEPENDS ${web_sources} ${npm_stamp} ${PROJECT_SOURCE_DIR}/web/BuildPage.cmake
          ${PROJECT_SOURCE_DIR}/app/Data.tsv ${PROJECT_SOURCE_DIR}/app/icon/teochew.svg
          ${TEOCHEW_WASM_DIR}/out/teochew.js ${TEOCHEW_WASM_DIR}/out/teochew.wasm
  COMMENT "Putting the web page together in ${TEOCHEW_WEB_DIR}"
  VERBATIM)
add_custom_target(teochew_web_page ALL DEPENDS ${page_stamp})
add_dependencies(teochew_web_page teochew_wasm_build)
