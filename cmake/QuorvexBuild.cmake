# Shared build helpers: compiler settings, library and test targets.

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  # Precompiled headers are cacheable only with these settings; paths below
  # the source folder are hashed relative to it, so clones and work trees
  # share the cache.
  set(QV_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
  add_compile_options(-fpch-preprocess)
endif()

set(CMAKE_AUTOMOC ON)

option(QV_SHARED_LIBS "Link the project's code as shared libraries (fast links; see qv_add_library)" ON)
if(QV_SHARED_LIBS)
  # One code model for every target, so that the precompiled header fits the
  # libraries and the executables alike.
  add_compile_options(-fPIC)
  add_library(qv_outside_libs INTERFACE)
endif()
set(QV_UNITY_BUILD 0 CACHE STRING
  "Sources compiled together per unit in the libraries (0: one by one; ALL: one unit per folder group)")

# The fastest linker at hand: the default one links the large debug objects
# several times slower.
find_program(QV_MOLD mold)
find_program(QV_LLD ld.lld)
if(QV_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(QV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra)
add_compile_definitions(
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_CAST_TO_ASCII
  QT_DEPRECATED_WARNINGS
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00
)

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Call stacks need symbol names of our own functions.
add_link_options(-rdynamic)

# Qt headers every library uses, precompiled once per target.
set(QV_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
  <QtCore/QList> <QtCore/QMap> <QtCore/QHash> <QtCore/QVariant> <QtCore/QDebug>
  <QtCore/QMutex> <QtCore/QThread> <QtCore/QDateTime> <QtCore/QDataStream>
  <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QSharedPointer>)

# The test framework's umbrella header pulls in most of Qt: the tests share
# one precompiled copy of it.
set(QV_TEST_PCH_HEADERS ${QV_PCH_HEADERS}
  <QtTest> <QtTest/QSignalSpy> <QtSql/QSqlError> <QtSql/QSqlQuery> <memory> <functional>)

# One precompiled header shared by every library target (same flags
# everywhere), and one for the tests. Every test is compiled with the same Qt
# modules (qv_test_deps), so that their precompiled header fits them all.
function(qv_make_pch)
  file(WRITE ${CMAKE_BINARY_DIR}/qv_pch.cpp "// precompiled Qt headers\n")
  add_library(qv_pch STATIC ${CMAKE_BINARY_DIR}/qv_pch.cpp)
  target_link_libraries(qv_pch PUBLIC Qt5::Core)
  target_precompile_headers(qv_pch PRIVATE ${QV_PCH_HEADERS})

  add_library(qv_test_deps INTERFACE)
  target_link_libraries(qv_test_deps INTERFACE
    Qt5::Core Qt5::Test Qt5::Sql Qt5::Network Qt5::Xml Qt5::Gui Qt5::Widgets)
  if(QV_BUILD_TESTS)
    file(WRITE ${CMAKE_BINARY_DIR}/qv_test_pch.cpp "// precompiled test headers\n")
    add_library(qv_test_pch STATIC ${CMAKE_BINARY_DIR}/qv_test_pch.cpp)
    target_link_libraries(qv_test_pch PUBLIC qv_test_deps)
    target_precompile_headers(qv_test_pch PRIVATE ${QV_TEST_PCH_HEADERS})
  endif()
endfunction()

# qv_add_library(name [SOURCE_DIRS dir...] [LIBS lib...] [SOURCES file...] [EXCLUDE file...])
# Collects every .cpp/.h of the given folders (relative to the calling
# CMakeLists) into one library, less the EXCLUDE files (compiled into another
# library). The folder of the CMakeLists and src/ are include roots.
#
# With QV_SHARED_LIBS the folder group is compiled once as an object library
# (<name>_objects) and linked into one of two shared libraries by
# qv_finish_libraries(): qv_base (the groups listed in QV_BASE_GROUPS, which
# the daemon and the lower tests need) and qv_main (everything else). <name>
# then stands for that shared library, so a test or program links in
# milliseconds instead of copying the static archives into every executable.
# Without it every group is a static library that links the groups it uses.
set(QV_BASE_GROUPS qv_threading qv_interfaces qv_platform qv_inifile qv_cryptography qv_fsfilter qv_spacetypes
  qv_events qv_channel)

# qv_unity_build(target): the sources of a library target compiled QV_UNITY_BUILD
# at a time (see QV_UNITY_SKIP for those compiled on their own).
function(qv_unity_build target)
  if(NOT QV_UNITY_BUILD)
    return()
  endif()
  if(QV_UNITY_BUILD STREQUAL "ALL")
    set(batch 0)
  else()
    set(batch ${QV_UNITY_BUILD})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
endfunction()

function(qv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCE_DIRS;LIBS;SOURCES;EXCLUDE" ${ARGN})
  # The link table the layer check reads (qv_write_library_links).
  set_property(GLOBAL APPEND PROPERTY QV_LIBRARY_GROUPS ${name})
  set_property(GLOBAL PROPERTY QV_LIBRARY_LIBS_${name} "${A_LIBS}")
  if(NOT A_SOURCE_DIRS)
    set(A_SOURCE_DIRS .)
  endif()
  set(srcs ${A_SOURCES})
  foreach(d ${A_SOURCE_DIRS})
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.ui)
    list(APPEND srcs ${found})
  endforeach()
  foreach(x ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # A group of headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE Qt5::Core ${A_LIBS})
    return()
  endif()
  set(qrcs ${srcs})
  list(FILTER qrcs INCLUDE REGEX "\\.qrc$")
  # Designer forms: their generated classes are included as "ui_<form>.h".
  set(uis ${srcs})
  list(FILTER uis INCLUDE REGEX "\\.ui$")

  if(NOT QV_SHARED_LIBS)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Qt5::Core ${A_LIBS})
    target_precompile_headers(${name} REUSE_FROM qv_pch)
    qv_unity_build(${name})
    if(qrcs)
      set_target_properties(${name} PROPERTIES AUTORCC ON)
    endif()
    if(uis)
      # The dialogs' headers hold their generated forms: users of the library see them too.
      set_target_properties(${name} PROPERTIES AUTOUIC ON)
      target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
    endif()
    return()
  endif()

  if(name IN_LIST QV_BASE_GROUPS)
    set(shared qv_base)
  else()
    set(shared qv_main)
  endif()
  # The objects see the include roots and the outside libraries of every group
  # they name; the project's own groups are resolved inside the shared library.
  set(outside ${A_LIBS})
  list(FILTER outside EXCLUDE REGEX "^qv_")
  add_library(${name}_objects OBJECT ${srcs})
  target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_objects PUBLIC Qt5::Core ${outside} qv_outside_libs)
  target_precompile_headers(${name}_objects REUSE_FROM qv_pch)
  if(qrcs)
    set_target_properties(${name}_objects PROPERTIES AUTORCC ON)
  endif()
  if(uis)
    set_target_properties(${name}_objects PROPERTIES AUTOUIC ON)
    target_include_directories(${name}_objects PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${name}_objects_autogen/include)
    set_property(GLOBAL PROPERTY QV_UI_INCLUDE_${name} ${CMAKE_CURRENT_BINARY_DIR}/${name}_objects_autogen/include)
  endif()
  # A group whose headers hold forms of a group it names sees that group's generated headers,
  # and waits for them to be generated.
  foreach(lib ${A_LIBS})
    if(lib MATCHES "^qv_")
      get_property(ui_include GLOBAL PROPERTY QV_UI_INCLUDE_${lib})
      if(ui_include)
        target_include_directories(${name}_objects PUBLIC ${ui_include})
        add_dependencies(${name}_objects ${lib}_objects)
      endif()
    endif()
  endforeach()
  qv_unity_build(${name}_objects)
  set_property(GLOBAL APPEND PROPERTY QV_${shared}_GROUPS ${name})
  set_property(GLOBAL APPEND PROPERTY QV_OUTSIDE_LIBS ${outside})

  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${shared})
  if(uis)
    # Users reach the group through the shared library only: it carries the forms' folder.
    set_property(GLOBAL APPEND PROPERTY QV_${shared}_UI_INCLUDES ${CMAKE_CURRENT_BINARY_DIR}/${name}_objects_autogen/include)
    set_property(GLOBAL APPEND PROPERTY QV_${shared}_UI_GROUPS ${name})
  endif()
endfunction()

# Called once after the last qv_add_library(): makes the shared libraries of
# the groups (QV_SHARED_LIBS only).
function(qv_finish_libraries)
  if(NOT QV_SHARED_LIBS)
    return()
  endif()
  get_property(outside GLOBAL PROPERTY QV_OUTSIDE_LIBS)
  list(REMOVE_DUPLICATES outside)
  target_link_libraries(qv_outside_libs INTERFACE Qt5::Core ${outside})
  foreach(shared qv_base qv_main)
    get_property(groups GLOBAL PROPERTY QV_${shared}_GROUPS)
    set(objects)
    foreach(g ${groups})
      list(APPEND objects $<TARGET_OBJECTS:${g}_objects>)
    endforeach()
    add_library(${shared} SHARED ${objects})
    set_target_properties(${shared} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${QV_OUTPUT_DIR}/lib
      LINKER_LANGUAGE CXX)
    target_include_directories(${shared} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    get_property(ui_includes GLOBAL PROPERTY QV_${shared}_UI_INCLUDES)
    if(ui_includes)
      target_include_directories(${shared} PUBLIC ${ui_includes})
    endif()
    # Every symbol must be found in this library or below it: the base never
    # reaches up into the modules.
    target_link_options(${shared} PRIVATE -Wl,--no-undefined)
    target_link_libraries(${shared} PUBLIC qv_outside_libs)
    foreach(g ${groups})
      add_dependencies(${shared} ${g}_objects)
    endforeach()
    # The other groups of the same library include the dialogs' headers, which hold their
    # generated forms: they see the forms' folders and wait until the forms are generated.
    get_property(ui_groups GLOBAL PROPERTY QV_${shared}_UI_GROUPS)
    if(ui_includes)
      foreach(g ${groups})
        target_include_directories(${g}_objects PRIVATE ${ui_includes})
        foreach(u ${ui_groups})
          if(NOT g STREQUAL u)
            add_dependencies(${g}_objects ${u}_objects_autogen)
          endif()
        endforeach()
      endforeach()
    endif()
  endforeach()
  target_link_libraries(qv_main PUBLIC qv_base)
endfunction()

# qv_write_library_links(file): writes what each folder group names, for the
# layer check (cmake/CheckLinkLayers.cmake): "<group>|<lib>,<lib>...".
function(qv_write_library_links file)
  get_property(groups GLOBAL PROPERTY QV_LIBRARY_GROUPS)
  set(text "")
  foreach(g ${groups})
    get_property(libs GLOBAL PROPERTY QV_LIBRARY_LIBS_${g})
    string(REPLACE ";" "," libs "${libs}")
    string(APPEND text "${g}|${libs}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# qv_static_archive(name): a static archive of a folder group for builds that
# need its code as objects (the fuzz targets, built by another compiler). In the
# static layout that is the group's own library.
function(qv_static_archive name out)
  if(NOT QV_SHARED_LIBS)
    get_target_property(t ${name} TYPE)
    if(t STREQUAL "STATIC_LIBRARY")
      set(${out} ${name} PARENT_SCOPE)
    else()
      set(${out} "" PARENT_SCOPE)
    endif()
    return()
  endif()
  if(NOT TARGET ${name}_objects)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${name}_archive)
    add_library(${name}_archive STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${name}_objects>)
    set_target_properties(${name}_archive PROPERTIES LINKER_LANGUAGE CXX OUTPUT_NAME ${name})
  endif()
  set(${out} ${name}_archive PARENT_SCOPE)
endfunction()

# qv_use_test_pch(target): a helper library of the tests compiled like the tests.
function(qv_use_test_pch target)
  target_link_libraries(${target} PUBLIC qv_test_deps)
  target_precompile_headers(${target} REUSE_FROM qv_test_pch)
endfunction()

# The bound of a test that waits TestSupport::cLoadedMachineMs (five minutes) for what only time
# can tell: twice that wait, so that a hang ends in the wait, whose failing check names its line,
# and not in CTest's time-out, which names none.
set(QV_LOADED_WAIT_TIMEOUT 600)

# A test never meets the session it was started from: the person's own Quorvex may run there, on
# the session's runtime folder, bus and display, and the person's language would decide what the
# windows say. Every test program starts as CI starts it: no runtime folder, session bus or display
# of a session (a test that needs one makes its own), the settings, data and cache folders below
# its own HOME, and the C.UTF-8 locale. Set on every test of a directory once the directory is read.
set(QV_TEST_SESSION_APART
  XDG_RUNTIME_DIR=unset: DBUS_SESSION_BUS_ADDRESS=unset: DISPLAY=unset: WAYLAND_DISPLAY=unset:
  XDG_CONFIG_HOME=unset: XDG_DATA_HOME=unset: XDG_CACHE_HOME=unset: XDG_STATE_HOME=unset:
  LANGUAGE=unset: LC_ALL=unset: LC_MESSAGES=unset: LC_NUMERIC=unset: LC_TIME=unset:
  LC_MONETARY=unset: LC_COLLATE=unset: LC_CTYPE=unset: LANG=set:C.UTF-8)
function(qv_keep_tests_apart)
  get_directory_property(tests TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT_MODIFICATION "${QV_TEST_SESSION_APART}")
  endif()
endfunction()
function(qv_defer_tests_apart)
  get_directory_property(deferred QV_TESTS_APART)
  if(NOT deferred)
    set_directory_properties(PROPERTIES QV_TESTS_APART TRUE)
    cmake_language(DEFER CALL qv_keep_tests_apart)
  endif()
endfunction()

# qv_add_test(name LABELS label... [LIBS lib...] [SOURCES extra...] [FIXTURES fixture...])
# Turns tst_<name>.cpp beside the calling CMakeLists into one QtTest executable
# and one CTest test.
function(qv_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS;LIBS;SOURCES;FIXTURES" ${ARGN})
  set(target tst_${name})
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/tst_${name}.cpp ${A_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_OUTPUT_DIR}/bin)
  target_link_libraries(${target} PRIVATE qv_test_deps qv_testsupport ${A_LIBS})
  target_precompile_headers(${target} REUSE_FROM qv_test_pch)
  # A test includes its own moc output, so the generated collection is nearly
  # empty: loading the precompiled header would cost more than compiling it.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  add_test(NAME ${name} COMMAND ${target})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # The sanitizer build records every allocation's whole stack (see the asan preset) and runs
  # several times slower: the bound that ends a hung program grows with it, or a loaded machine's
  # speed would decide the outcome.
  if(QV_SANITIZE)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 4")
  endif()
  # Each test program gets a home of its own in the build tree, so a test that does not use the
  # database fixture's homes never writes the user's (or another test's) ~/.qv2 and settings.
  set(home ${CMAKE_BINARY_DIR}/testhomes/${name})
  file(MAKE_DIRECTORY ${home})
  # One bound for a test program, CTest's: QtTest's own bound for one test function (five minutes)
  # would end a slow machine's long function first.
  math(EXPR function_timeout_ms "${A_TIMEOUT} * 1000")
  set_tests_properties(${name} PROPERTIES
    LABELS "${A_LABELS}"
    TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;HOME=${home};QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}")
  if(A_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${A_FIXTURES}")
  endif()
  qv_test_memory(${name} 100)
  qv_defer_tests_apart()
endfunction()

# qv_test_memory(test megabytes): what the test's programs hold at most in a plain build (the
# sanitizer build holds about three times as much), in tenths of a gigabyte of the "memory" resource
# scripts/test.sh hands CTest: on a machine with many cores and little memory, running a test per core
# would leave the device programs no memory at all (and no test would be decided by its code).
function(qv_test_memory name megabytes)
  if(QV_SANITIZE)
    math(EXPR megabytes "${megabytes} * 3")
  endif()
  math(EXPR units "(${megabytes} + 99) / 100")
  set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "memory:${units}")
endfunction()

# qv_add_test_area(label [FIXTURES f...] [TIMEOUT s] [INCLUDES dir...] LIBS l...): every
# tst_<name>.cpp of the calling folder becomes test <name> with the label; the folder's
# *Support.cpp/.h helpers are built once, as qv_<label>_testsupport, and linked into each
# of its tests. INCLUDES are further header folders (another area's helpers).
function(qv_add_test_area label)
  cmake_parse_arguments(A "" "TIMEOUT" "LIBS;FIXTURES;INCLUDES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Support.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*Support.h)
  set(libs ${A_LIBS})
  if(support)
    add_library(qv_${label}_testsupport STATIC ${support})
    target_link_libraries(qv_${label}_testsupport PUBLIC ${libs})
    target_include_directories(qv_${label}_testsupport PUBLIC ${A_INCLUDES})
    qv_use_test_pch(qv_${label}_testsupport)
    list(PREPEND libs qv_${label}_testsupport)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    string(REGEX REPLACE "^tst_" "" n ${n})
    qv_add_test(${n} LABELS ${label} FIXTURES ${A_FIXTURES} LIBS ${libs} TIMEOUT ${A_TIMEOUT})
    target_include_directories(tst_${n} PRIVATE ${A_INCLUDES})
  endforeach()
endfunction()
