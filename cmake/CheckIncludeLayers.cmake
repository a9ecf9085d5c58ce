# Fails when a folder of the lower layers includes a header of a layer above
# it. Run as: cmake -DSOURCE_DIR=<src> -P CheckIncludeLayers.cmake
#
# For each folder (relative to SOURCE_DIR) the paths, relative to SOURCE_DIR,
# whose headers it may include besides its own. A path ending in "/" allows a
# folder and what lies below it; any other path one header. A "!" before a
# path forbids it even where a broader path allows it.
#
# The settings (IniFile) sit on the foundation, the platform and the
# cryptography; what they need of the application or the key store is handed
# to them at start-up. The cryptography needs nothing of the settings.
set(qv_layer_folders IniFile cryptography cryptography/keystore)
set(qv_layer_IniFile threading/ QV2Interfaces/ misc/ system/ fsapi/ cryptography/ !cryptography/keystore/
  fsFilter/CFSFilterTypes.h)
set(qv_layer_cryptography threading/ cryptography/)
set(qv_layer_cryptography_keystore threading/ cryptography/keystore/)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(qv_violations "")
foreach(folder ${qv_layer_folders})
  string(MAKE_C_IDENTIFIER "qv_layer_${folder}" rules)
  set(parts ${${rules}})
  set(allowed "")
  set(forbidden "")
  foreach(p ${parts})
    if(p MATCHES "^!(.*)")
      list(APPEND forbidden "${CMAKE_MATCH_1}")
    else()
      list(APPEND allowed "${p}")
    endif()
  endforeach()
  file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      # A header beside the file is the folder's own.
      if(EXISTS "${SOURCE_DIR}/${folder}/${header}")
        get_filename_component(resolved "${SOURCE_DIR}/${folder}/${header}" ABSOLUTE)
        file(RELATIVE_PATH header "${SOURCE_DIR}" "${resolved}")
      endif()
      get_filename_component(dir "${header}" DIRECTORY)
      set(ok FALSE)
      if(dir STREQUAL folder OR dir STREQUAL "")
        set(ok TRUE)
      endif()
      foreach(a ${allowed})
        if(a MATCHES "/$")
          string(FIND "${header}" "${a}" at)
          if(at EQUAL 0)
            set(ok TRUE)
          endif()
        elseif(header STREQUAL a)
          set(ok TRUE)
        endif()
      endforeach()
      foreach(x ${forbidden})
        string(FIND "${header}" "${x}" at)
        if(at EQUAL 0)
          set(ok FALSE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${f}")
        list(APPEND qv_violations "${shown} includes \"${header}\", which lies above ${folder}/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(qv_violations)
  list(LENGTH qv_violations count)
  string(REPLACE ";" "\n  " text "${qv_violations}")
  message(FATAL_ERROR "${count} include(s) reach up a layer:\n  ${text}")
endif()
message(STATUS "include layers kept")
