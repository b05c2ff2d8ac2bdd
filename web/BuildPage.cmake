# Puts the web page together in OUT (run with cmake -P by the build; see WebPage.cmake):
# esbuild bundles the page's script and its worker (with the WebAssembly module's loader, the
# Access reader and the default dictionary), the static files are copied beside them, and the
# service worker gets the list of files and a hash of their content.
#
# Needs: SOURCE (web/src), PROJECT (the source tree), WASM (folder of teochew.js/.wasm),
# MODULES (a node_modules folder with esbuild, mdb-reader and buffer), OUT, CREDIT (Label1's
# text), NODE_PATH_DIRS (ignored when empty).
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${OUT})
set(esbuild ${MODULES}/.bin/esbuild)
set(common --bundle --platform=browser --target=es2020 --minify --legal-comments=none --log-level=warning)

# The page's scripts (start.js and main.js), the worker's, and the Access reader, which the worker
# loads only when an Access file is chosen; all ES modules, each bundled whole.
execute_process(
  COMMAND ${esbuild} ${SOURCE}/worker.js ${common} --format=esm --external:./access.js
    --loader:.tsv=binary --alias:teochew-module=${WASM}/teochew.js --outfile=${OUT}/worker.js
  WORKING_DIRECTORY ${OUT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "esbuild could not bundle web/src/worker.js")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${MODULES}
    ${esbuild} ${SOURCE}/access.js ${common} --format=esm
    --alias:browserify-aes=${SOURCE}/stubs/browserify-aes
    --alias:create-hash=${SOURCE}/stubs/create-hash/index.js
    --outfile=${OUT}/access.js
  WORKING_DIRECTORY ${OUT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "esbuild could not bundle web/src/access.js")
endif()
# start.js runs first, on its own, as soon as it arrives; the page's script imports the same
# module (the same file, so the same instance) rather than a copy of it.
foreach(name start main)
  execute_process(
    COMMAND ${esbuild} ${SOURCE}/${name}.js ${common} --format=esm --external:./start.js --outfile=${OUT}/${name}.js
    WORKING_DIRECTORY ${OUT}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "esbuild could not bundle web/src/${name}.js")
  endif()
endforeach()

# Label1's text goes into the page as HTML text.
string(REPLACE "&" "&amp;" credit "${CREDIT}")
string(REPLACE "<" "&lt;" credit "${credit}")
string(REPLACE ">" "&gt;" credit "${credit}")
file(READ ${SOURCE}/index.html page)
string(REPLACE "@CREDIT_LINE@" "${credit}" page "${page}")
file(WRITE ${OUT}/index.html.new "${page}")
file(COPY_FILE ${OUT}/index.html.new ${OUT}/index.html ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}/index.html.new)

foreach(name style.css manifest.webmanifest icon-192.png icon-512.png)
  file(COPY_FILE ${SOURCE}/${name} ${OUT}/${name} ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE ${PROJECT}/app/icon/teochew.svg ${OUT}/icon.svg ONLY_IF_DIFFERENT)
file(COPY_FILE ${WASM}/teochew.wasm ${OUT}/teochew.wasm ONLY_IF_DIFFERENT)

set(files index.html start.js main.js worker.js access.js teochew.wasm style.css manifest.webmanifest icon.svg icon-192.png icon-512.png)
set(all "")
set(list "\"./\"")
foreach(name IN LISTS files)
  file(SHA256 ${OUT}/${name} hash)
  string(APPEND all "${name} ${hash}\n")
  string(APPEND list ", \"${name}\"")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 version)
file(READ ${SOURCE}/sw.js sw)
string(REPLACE "__TEOCHEW_FILES__" "[${list}]" sw "${sw}")
string(REPLACE "__TEOCHEW_VERSION__" "\"${version}\"" sw "${sw}")
file(WRITE ${OUT}/sw.js "${sw}")
