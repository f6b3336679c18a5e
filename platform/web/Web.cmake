# The browser build (emcmake cmake, see ./run.sh web): the web platform's layer and the page,
# build/web/index.html with index.js, index.wasm and index.data (the main menu's assets, at
# /assets, and the end-to-end scripts, at /scripts, preloaded), menus.data and levels.data (the
# other assets, fetched after the start), the manifest, the icons and the service worker.
# The assets come from a desktop build's assets folder (PLANECARE_WEB_ASSETS), so they are built
# once for both.
set(PLANECARE_WEB_ASSETS "${CMAKE_SOURCE_DIR}/build/assets" CACHE PATH
    "The built assets to preload (a desktop build's assets folder)")
if(NOT EXISTS "${PLANECARE_WEB_ASSETS}")
  message(FATAL_ERROR "no assets in ${PLANECARE_WEB_ASSETS}; build the desktop's assets target first")
endif()

planecare_layer(platform_web DIRS platform/web LINKS engine)

# The scripts the page can run (?script=NAME), without the rest of the tests' folder.
file(GLOB web_scripts CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/e2e/*.script")
set(web_scripts_dir "${CMAKE_BINARY_DIR}/scripts")
file(REMOVE_RECURSE "${web_scripts_dir}")
file(COPY ${web_scripts} DESTINATION "${web_scripts_dir}")
file(GLOB_RECURSE web_asset_files "${PLANECARE_WEB_ASSETS}/*")

# The main menu's assets are preloaded with the page (page-assets/, at /assets); level select's
# (menus.data) and then the rest (levels.data) follow in the background (tools/web_pack.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(web_page_assets "${CMAKE_BINARY_DIR}/page-assets")
set(web_lists "${CMAKE_SOURCE_DIR}/platform/web/assets-page.txt"
    "${CMAKE_SOURCE_DIR}/platform/web/assets-menus.txt")
set(web_packs "${CMAKE_BINARY_DIR}/menus.data" "${CMAKE_BINARY_DIR}/levels.data")
add_custom_command(
  OUTPUT ${web_packs} "${web_page_assets}/.packed"
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tools/web_pack.py" "${PLANECARE_WEB_ASSETS}"
          "${web_page_assets}" ${web_lists} ${web_packs}
  COMMAND ${CMAKE_COMMAND} -E touch "${web_page_assets}/.packed"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/web_pack.py" ${web_lists} ${web_asset_files}
  COMMENT "Splitting the assets: the main menu's with the page, the rest after")
add_custom_target(web_assets DEPENDS ${web_packs} "${web_page_assets}/.packed")

set(web_dir "${CMAKE_SOURCE_DIR}/platform/web")
add_executable(planecare web/main.cpp)
set_target_properties(planecare PROPERTIES OUTPUT_NAME index SUFFIX ".html")
target_compile_options(planecare PRIVATE ${PLANECARE_WARNINGS})
target_compile_definitions(planecare PRIVATE ${PLANECARE_OUTSIDE_ADDRESSES})
target_link_libraries(planecare PRIVATE harness platform_web)
target_link_options(planecare PRIVATE
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB
  -sEXPORTED_RUNTIME_METHODS=FS,ccall
  -sMINIFY_HTML=0
  "--js-library=${web_dir}/WebAudio.js"
  "--js-library=${web_dir}/LastingStorage.js"
  "--shell-file=${web_dir}/shell.html"
  "--preload-file=${web_page_assets}@/assets"
  "--preload-file=${web_scripts_dir}@/scripts"
  "--exclude-file=${web_page_assets}/.packed")
add_dependencies(planecare web_assets)
set_property(TARGET planecare APPEND PROPERTY LINK_DEPENDS
  "${web_dir}/WebAudio.js" "${web_dir}/LastingStorage.js" "${web_dir}/shell.html" ${web_scripts}
  "${web_page_assets}/.packed")

# The page's icons (the game's own), its manifest (an app to install: full screen, landscape),
# and last the service worker, which names every file above and the build's content hash.
set(web_icons "${PLANECARE_WEB_ASSETS}/icons")
add_custom_command(TARGET planecare POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${web_icons}/planecare-64.png"
          "${CMAKE_BINARY_DIR}/icon.png"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${web_icons}/planecare-192.png"
          "${CMAKE_BINARY_DIR}/icon-192.png"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${web_icons}/planecare-256.png"
          "${CMAKE_BINARY_DIR}/icon-256.png"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${web_icons}/planecare-512.png"
          "${CMAKE_BINARY_DIR}/icon-512.png"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${web_dir}/manifest.webmanifest"
          "${CMAKE_BINARY_DIR}/manifest.webmanifest"
  COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tools/web_worker.py" "${CMAKE_BINARY_DIR}")
set_property(TARGET planecare APPEND PROPERTY LINK_DEPENDS
  "${web_dir}/manifest.webmanifest" "${web_dir}/sw.js")
